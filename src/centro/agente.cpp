// One agent run: a private work folder (the run's own, gone afterwards, or
// its conversation's, kept), the command, the child process with its output
// lines turned into events, and why it failed when it did.
#include "centro/agente.h"

#include <chrono>
#include <system_error>

#include "centro/agente_lineas.h"
#include "centro/agente_orden.h"
#include "ias/preparar_carpeta.h"
#include "plataforma/carpetas.h"
#include "plataforma/cripto.h"
#include "plataforma/ejecutar_por_lineas.h"

namespace sorvenia::Agente {
namespace {

namespace fs = std::filesystem;

struct Preparado {
    // The run's own folder, removed afterwards: its work folder, or when it
    // works in its conversation's folder (which stays), the folder of its
    // MCP configuration, which names the hub's token.
    std::shared_ptr<CarpetaTemporal> carpeta;
    OrdenAgente orden;
};

// Conversation folders untouched for this long are removed.
constexpr auto edadMaximaConversacion = std::chrono::hours(24 * 30);

// Removes the conversation folders no run has used for a month; errors
// leave a folder for next time.
void podarConversaciones(const fs::path& carpeta, const fs::path& enUso) {
    std::error_code ec;
    const auto limite = fs::file_time_type::clock::now() - edadMaximaConversacion;
    for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec)) {
        std::error_code propio;
        if (it->path() == enUso || !it->is_directory(propio) || it->is_symlink(propio)) continue;
        if (fs::last_write_time(it->path(), propio) < limite && !propio) fs::remove_all(it->path(), propio);
    }
}

Resultado<Alrededor> alrededorDe(const PeticionAgente& peticion, std::shared_ptr<CarpetaTemporal>& propia) {
    if (peticion.conversacion && !peticion.app) {
        const fs::path ruta = carpetaDeConversacion(peticion.ia.tipo, *peticion.conversacion);
        auto estable = IAsLocales::prepararCarpetaEstable(ruta);
        if (!estable) return estable.fallo();
        podarConversaciones(ruta.parent_path(), ruta);
        auto suya = CarpetaTemporal::crear("tarvel-mcp-");
        if (!suya) return suya.fallo();
        propia = std::make_shared<CarpetaTemporal>(std::move(*suya));
        Alrededor a = alrededorReal(*estable);
        a.propia = propia->ruta();
        return a;
    }
    auto carpeta = IAsLocales::prepararCarpeta();
    if (!carpeta) return carpeta.fallo();
    propia = std::make_shared<CarpetaTemporal>(std::move(*carpeta));
    return alrededorReal(propia->ruta());
}

Resultado<Preparado> preparar(const PeticionAgente& peticion) {
    std::shared_ptr<CarpetaTemporal> propia;
    auto alrededor = alrededorDe(peticion, propia);
    if (!alrededor) return alrededor.fallo();
    if (peticion.ia.tipo == IA::Tipo::codex) return Preparado{propia, ordenCodex(peticion, *alrededor)};
    auto orden = ordenClaude(peticion, *alrededor);
    if (!orden) return orden.fallo();
    return Preparado{propia, std::move(*orden)};
}

// Removing a tree is file work: off the main thread.
Tarea<void> borrar(std::shared_ptr<CarpetaTemporal> carpeta) {
    co_await enSegundoPlano([carpeta = std::move(carpeta)]() mutable { carpeta.reset(); });
}

}  // namespace

fs::path carpetaDeConversacion(IA::Tipo tipo, const std::string& conversacion) {
    const std::string huella = hex(sha256(conversacion)).substr(0, 32);
    return Carpetas::cache() / "conversaciones" / (std::string(IA::texto(tipo)) + "-" + huella);
}

Tarea<Resultado<std::int32_t>> lanzar(PeticionAgente peticion, std::function<void(std::shared_ptr<Proceso>)> proceso,
                                      EventosAgente eventos) {
    if (!peticion.ia.ruta) co_return Fallo{"Esta IA no está instalada.", "sin_ruta"};
    if (peticion.ia.tipo != IA::Tipo::claude && peticion.ia.tipo != IA::Tipo::codex)
        co_return Fallo{peticion.ia.nombre + " aún no puede trabajar en el tarvel.", "no_agente"};

    if (!eventos) eventos = [](EventoAgente) {};
    auto preparado = co_await enSegundoPlano([peticion] { return preparar(peticion); });
    if (!preparado) co_return preparado.fallo();
    auto carpeta = std::move(preparado->carpeta);
    OrdenAgente& orden = preparado->orden;

    const bool codex = peticion.ia.tipo == IA::Tipo::codex;
    const auto lector = codex ? &leerLineaCodex : &leerLineaClaude;
    auto fin = co_await Hijos::ejecutarPorLineas(
        *peticion.ia.ruta, std::move(orden.argumentos), std::move(orden.entrada), orden.carpeta, orden.limite,
        std::move(proceso), std::move(orden.entorno), [lector, eventos](std::string linea) { lector(linea, eventos); });
    // Codex never reports the end of its turn: the process's end is it.
    if (fin && codex) eventos(EventoAgente{EventoAgente::Fin{}});
    if (fin && fin->estado != 0)
        eventos(EventoAgente{salidaAgente(peticion.ia.nombre, fin->estado, fin->errores, peticion.sesion.has_value())});
    co_await borrar(std::move(carpeta));
    if (!fin) co_return fin.fallo();
    co_return fin->estado;
}

}  // namespace sorvenia::Agente
