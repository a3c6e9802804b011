#pragma once
// For the account tests: the local account service in-process on a free
// port with a data folder of its own, and a keychain stand-in.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "cuenta/llavero.h"
#include "plataforma/http.h"

namespace sorvenia::cuenta_local {
class CuentaLocal;
}

namespace sorvenia::prueba {

// A private temporary folder, removed with its contents at the end.
class CarpetaTemporal {
public:
    CarpetaTemporal();
    ~CarpetaTemporal();
    CarpetaTemporal(const CarpetaTemporal&) = delete;
    CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;
    const std::filesystem::path& ruta() const { return ruta_; }

private:
    std::filesystem::path ruta_;
};

// What a test may change of the service it runs.
struct AjustesServicioPrueba {
    // The server's idle limit instead of the service's own (none: its own).
    std::optional<std::chrono::milliseconds> inactividad;
};

class ServicioLocalPrueba {
public:
    // Customer 1 "Ana Pérez" (key "clave-ana", hosting 7 on ana.example, VPS
    // 3 and 4) and customer 2 "Otro Cliente" (key "clave-otro", nothing).
    explicit ServicioLocalPrueba(AjustesServicioPrueba ajustes = {});
    ~ServicioLocalPrueba();

    std::string base() const;  // "http://127.0.0.1:<port>"
    std::uint16_t puerto() const { return puerto_; }
    const std::filesystem::path& datos() const { return carpeta_.ruta(); }

    // What the service received, oldest first, read from its request log's
    // files (a line that is not one entry throws); only the given action's.
    std::vector<nlohmann::json> registro() const;
    std::vector<nlohmann::json> registroDe(const std::string& accion) const;

    // How many requests of that action (named as in the log) the service
    // has answered, the HEADs the log leaves out included.
    std::size_t respondidas(const std::string& accion) const;

    // Replaces "interruptores.json".
    void interruptores(const nlohmann::json& valor);
    // How many requests a switch is stalling right now.
    int colgadas() const;
    // From now on the answers to that action (named as in the log) drip,
    // a byte at a time, `pausa` apart (cuerpo_goteado.h); zero: no longer.
    void gotear(const std::string& accion, std::chrono::milliseconds pausa);
    // The bytes its server holds for requests and answers, by its own
    // count, now and at most.
    std::size_t retenidos() const;
    std::size_t maximoRetenido() const;

    // A request of the test's own, with customer 1's key.
    RespuestaHTTP pedirComoAna(const std::string& metodo, const std::string& consulta, const std::string& cuerpo = "");

private:
    CarpetaTemporal carpeta_;
    std::unique_ptr<cuenta_local::CuentaLocal> servicio_;
    std::uint16_t puerto_ = 0;
    std::thread hilo_;
    // Per action, the pause of its dripping answers and how many were
    // answered, kept on the service's workers.
    struct PorAccion {
        std::mutex mutex;
        std::map<std::string, std::chrono::milliseconds> pausas;
        std::map<std::string, std::size_t> respondidas;
    };
    std::shared_ptr<PorAccion> porAccion_ = std::make_shared<PorAccion>();
};

// A GET of the test's own (redirects not followed).
RespuestaHTTP obtener(const std::string& url);

// The lines of the request log in the data folder `datos`, oldest first:
// the rotated ".2" and ".1", then "registro.jsonl". A last line the service
// is still writing (no line break yet) is left out.
std::vector<std::string> lineasDelRegistro(const std::filesystem::path& datos);
// Those lines read as JSON; a line that is not JSON is a discarded value.
std::vector<nlohmann::json> entradasDelRegistro(const std::filesystem::path& datos);

// The keychain in memory. Writes can be made to fail, for a reason given
// or a general one, and reads for a reason given (a keyring that went
// locked or stopped answering).
class LlaveroEnMemoria final : public Llavero::Almacen {
public:
    std::optional<std::string> leer(const std::string& servicio, const std::string& cuenta) override;
    Resultado<std::optional<std::string>> leerComprobando(const std::string& servicio,
                                                          const std::string& cuenta) override;
    bool guardar(const std::string& servicio, const std::string& cuenta, const std::string& valor) override;
    Hecho guardarComprobando(const std::string& servicio, const std::string& cuenta, const std::string& valor) override;
    void borrar(const std::string& servicio, const std::string& cuenta) override;

    void rechazarEscrituras(bool si, std::optional<Fallo> porque = std::nullopt);
    void fallarLecturas(std::optional<Fallo> porque);
    std::map<std::pair<std::string, std::string>, std::string> contenido() const;

private:
    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string> items_;
    bool rechazar_ = false;
    std::optional<Fallo> porque_;
    std::optional<Fallo> falloLectura_;
};

}  // namespace sorvenia::prueba
