/*
 * Backs Llavero::Almacen with the platform's secret calls. Reads pass the stored value through a
 * UTF-8 check, so a value that is not valid text answers like a missing item. Saves hand back the
 * platform's own result. Removal discards its outcome. almacenDelSistema makes a new store on each
 * call.
 */
#include "cuenta/llavero_sistema.h"

#include "comun/utf8.h"
#include "plataforma/secretos.h"

namespace sorvenia {
namespace {

// Walks the text one encoded sequence at a time. A length of 0 marks a bad sequence, and returning
// there also stops the index from never advancing. An empty text counts as valid.
bool esUtf8(const std::string& texto) {
    for (std::size_t i = 0; i < texto.size();) {
        const auto largo = longitudSecuencia(std::string_view(texto).substr(i));
        if (largo == 0) return false;
        i += largo;
    }
    return true;
}

class AlmacenSecretService final : public Llavero::Almacen {
public:
    std::optional<std::string> leer(const std::string& servicio, const std::string& cuenta) override {
        auto r = leerSecreto(servicio, cuenta);
        if (!r || !*r || !esUtf8(**r)) return std::nullopt;
        return **r;
    }
    Resultado<std::optional<std::string>> leerComprobando(const std::string& servicio,
                                                          const std::string& cuenta) override {
        auto r = leerSecreto(servicio, cuenta);
        // A failed read keeps its Fallo. A value that is present but not UTF-8 becomes an empty
        // optional, which is the same answer as no item.
        if (!r) return r.fallo();
        if (!*r || !esUtf8(**r)) return std::optional<std::string>();
        return r;
    }
    bool guardar(const std::string& servicio, const std::string& cuenta, const std::string& valor) override {
        return guardarSecreto(servicio, cuenta, valor).ok();
    }
    Hecho guardarComprobando(const std::string& servicio, const std::string& cuenta,
                             const std::string& valor) override {
        return guardarSecreto(servicio, cuenta, valor);
    }
    // The result of borrarSecreto is thrown away, so a removal that fails is silent.
    void borrar(const std::string& servicio, const std::string& cuenta) override {
        (void)borrarSecreto(servicio, cuenta);
    }
};

}  // namespace

std::shared_ptr<Llavero::Almacen> almacenDelSistema() { return std::make_shared<AlmacenSecretService>(); }

}  // namespace sorvenia
