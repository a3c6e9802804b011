// Publishing's messages, and the page's "publicar": the design's pages as
// a website, either on one of the customer's hostings or as a temporary
// preview on the account. The page hears the outcome through
// "publicadoHosting" or "publicado".

#include <limits>

#include "comun/lectura_mensajes.h"
#include "cuenta/cuenta.h"
#include "editor/archivos_web.h"
#include "editor/gui/dominios_editor.h"
#include "editor/gui/exportar_video.h"
#include "editor/gui/marco_editor.h"
#include "editor/gui/publicacion_editor.h"
#include "editor/gui/tienda_editor.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

using Mensaje::texto;

// Rethrowing sorts the failure: an ErrorAPI gives its message and code, anything else only its
// description.
Json errorHosting(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ErrorAPI& e) {
        return {{"error", e.mensaje}, {"codigo", e.codigo}};
    } catch (...) {
        return {{"error", descripcionDe(error)}};
    }
}

}  // namespace

void PublicacionEditor::registrar(MensajesEditor& mensajes) {
    // Coroutine handlers are launched retained by the frame; the video ones act at once on the
    // export slot.
    mensajes.en("publicar", [this](const Json& m) { editor_.lanzarRetenida(publicar(m)); });
    mensajes.en("publicarVPS", [this](const Json& m) { editor_.lanzarRetenida(publicarVPS(m)); });
    mensajes.en("comprarPack", [this](const Json& m) { editor_.lanzarRetenida(comprarPack(m)); });
    mensajes.en("exportarVideo", [this](const Json& m) { exportarVideo(m); });
    mensajes.en("cancelarVideo", [this](const Json&) { cancelarVideo(); });
    // The domain search of the publish dialog; a missing "q" searches "".
    mensajes.en("dominios", [this](const Json& m) {
        // The search gets its own retained frame reference, as it outlives this handler call.
        lanzar(buscarDominios(editor_.retener(), editor_.diseno().cuenta, texto(m, "q").value_or("")));
    });
    // The account and store window at the page's section ("mio" when it
    // names none); a purchase there refreshes the page's destinations.
    mensajes.en("tienda", [this](const Json& m) {
        // Without a live account nothing opens and the page gets no answer.
        const auto cuenta = editor_.diseno().cuenta.lock();
        if (!cuenta) return;
        const std::weak_ptr<MarcoEditor> debil = editor_.retener();
        const bool abierta = abrirTienda(cuenta, texto(m, "seccion").value_or("mio"), std::nullopt, [debil] {
            if (const auto editor = debil.lock()) lanzar(refrescarDestinos(editor));
        });
        // abrirTienda returning false is the only case the page is told about.
        if (!abierta) editor_.js("aviso", {{"texto", "La tienda no se puede abrir ahora."}});
    });
}

// Rejects the whole message for a missing or empty "paginas" or any non-object entry: [{}, "x"]
// gives nothing.
std::optional<Json> PublicacionEditor::paginasDe(const Json& m) {
    const Json* paginas = Mensaje::lista(m, "paginas");
    if (!paginas || paginas->empty()) return std::nullopt;
    for (const Json& p : *paginas)
        if (!p.is_object()) return std::nullopt;
    return *paginas;
}

Tarea<void> PublicacionEditor::publicar(Json m) {
    const auto yo = editor_.retener();
    const auto paginas = paginasDe(m);
    // A missing account or bad pages end it silently; "destino" other than "hosting", or none,
    // publishes the temporary preview.
    if (!editor_.diseno().cuenta.lock() || !paginas) co_return;
    auto sitio = co_await sitioGuardado(*paginas, "publicado");
    if (!sitio) co_return;
    if (texto(m, "destino") == "hosting")
        co_await publicarEnHosting(m, sitio->cuenta, sitio->id, std::move(sitio->archivos));
    else co_await publicarPrevia(sitio->cuenta, sitio->id, std::move(sitio->archivos));
}

Tarea<std::optional<PublicacionEditor::SitioGuardado>> PublicacionEditor::sitioGuardado(Json paginas,
                                                                                        std::string funcion) {
    // The account is read after the save because it may have gone while saving; a save failure is
    // answered on `funcion`, the message the caller's page listens to.
    const auto guardado = co_await editor_.guardarAntesDePublicar();
    const auto cuenta = editor_.diseno().cuenta.lock();
    if (!cuenta) co_return std::nullopt;
    if (!guardado) {
        editor_.js(funcion, {{"error", guardado.fallo().mensaje}});
        co_return std::nullopt;
    }
    // Dereferenced only after a successful save, which is what guarantees the design has an id.
    std::string id = *editor_.diseno().id;
    // Scenes are uploaded before the file map is returned, so every publisher gets files that
    // already refer to them.
    auto archivos = co_await conEscenasSubidas(archivosWeb(paginas, editor_.diseno().nombre), cuenta, id);
    co_return SitioGuardado{cuenta, std::move(id), std::move(archivos)};
}

Tarea<void> PublicacionEditor::publicarEnHosting(Json m, std::shared_ptr<Cuenta> cuenta, std::string id,
                                                 std::map<std::string, std::string> archivos) {
    // Any 64-bit integer is accepted as the service number; without one it is 0.
    const std::int64_t numero = Mensaje::enteroEntre(m, "servicio", std::numeric_limits<std::int64_t>::min(),
                                                     std::numeric_limits<std::int64_t>::max())
                                    .value_or(0);
    const std::string carpeta = texto(m, "carpeta").value_or("");
    try {
        const auto p = co_await cuenta->publicarHosting(id, numero, carpeta, std::move(archivos));
        auto& destinos = editor_.diseno().destinos;
        // destinos is created on first use; `nueva` is true only when no hosting publication was
        // recorded before, so a first publish says true and a republish says false.
        if (!destinos) destinos.emplace();
        const bool nueva = !destinos->publicada;
        destinos->publicada = p;
        editor_.js("publicadoHosting", {{"url", p.url},
                                        {"dominio", p.dominio},
                                        {"carpeta", p.carpeta},
                                        {"servicio", p.servicio},
                                        {"paginas", p.paginas},
                                        {"nueva", nueva}});
    } catch (...) {
        // Every failure still answers on "publicadoHosting", so the page always hears an outcome.
        editor_.js("publicadoHosting", errorHosting(std::current_exception()));
    }
}

Tarea<void> PublicacionEditor::publicarPrevia(std::shared_ptr<Cuenta> cuenta, std::string id,
                                              std::map<std::string, std::string> archivos) {
    try {
        const auto p = co_await cuenta->previa(id, editor_.diseno().nombre, std::move(archivos));
        // Same rule for the preview: `nueva` is true only when the design had no preview before
        // this one.
        const bool nueva = !editor_.diseno().previa;
        editor_.diseno().previa = p;
        editor_.js("publicado", {{"url", p.url}, {"caduca", p.caduca}, {"paginas", p.paginas}, {"nueva", nueva}});
    } catch (...) {
        editor_.js("publicado", {{"error", descripcionDe(std::current_exception())}});
    }
}

// The export slot lives with publishing: one export at a time per editor.
void PublicacionEditor::exportarVideo(nlohmann::json mensaje) {
    // A slot never used or already finished is simply replaced by the new export.
    if (exportacionVideo_.valida() && !exportacionVideo_.terminada()) {
        editor_.js("aviso", {{"texto", "Ya estoy grabando un vídeo: espera a que termine o cancélalo."}});
        return;
    }
    exportacionVideo_ = lanzar(sorvenia::exportarVideo(editor_.retener(), std::move(mensaje)));
}

void PublicacionEditor::cancelarVideo() {
    // Only a running export is cancelled; otherwise the message does nothing.
    if (exportacionVideo_.valida() && !exportacionVideo_.terminada()) exportacionVideo_.cancelar();
}

}  // namespace sorvenia
