// The editor page's "publicar": the design's pages as a website, either on
// one of the customer's hostings or as a temporary preview on the account.
// The page hears the outcome through "publicadoHosting" or "publicado".

#include "comun/lectura_mensajes.h"
#include "cuenta/cuenta.h"
#include "editor/archivos_web.h"
#include "editor/gui/autoguardado_editor.h"
#include "editor/gui/marco_editor.h"
#include "editor/gui/publicacion_editor.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

using Mensaje::texto;

// The page list when it is a non-empty list of objects.
std::optional<Json> paginasDe(const Json& m) {
    // Gives a copy of the list only when "paginas" is an array with at least one element and every
    // element is an object; a missing key, a non-array, an empty list or even one non-object
    // element gives nothing, and the caller then drops the whole message.
    const auto it = m.find("paginas");
    if (it == m.end() || !it->is_array() || it->empty()) return std::nullopt;
    for (const Json& p : *it)
        if (!p.is_object()) return std::nullopt;
    return *it;
}

// Rethrows the captured error to sort it. An ErrorAPI reaches the page with both its message and
// its code; any other error reaches it only as its description.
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

Tarea<void> PublicacionEditor::publicar(Json m) {
    const auto yo = editor_.retener();
    const auto paginas = paginasDe(m);
    // The account is checked before saving so that a design without one is never saved for a
    // publication that cannot happen.
    if (!editor_.diseno().cuenta.lock() || !paginas) co_return;
    const auto guardado = co_await editor_.autoguardado().guardarAntesDePublicar();
    // The account is locked again after the awaited save: it may have gone away meanwhile, and
    // then nothing at all is sent.
    const auto cuenta = editor_.diseno().cuenta.lock();
    if (!cuenta) co_return;
    if (!guardado) {
        editor_.js("publicado", {{"error", guardado.fallo().mensaje}});
        co_return;
    }
    // A successful save leaves the design with an id (one never uploaded gets it from that save),
    // so this read relies on the failure check just above.
    const std::string id = *editor_.diseno().id;
    // The files are those of the pages the page sent, not of the saved
    // document: the page flushed its latest state into them.
    auto archivos = co_await conEscenasSubidas(archivosWeb(*paginas, editor_.diseno().nombre), cuenta, id);
    // Any other "destino", a missing one included, goes to the temporary preview.
    if (texto(m, "destino") == "hosting")
        co_await publicarEnHosting(m, cuenta, id, std::move(archivos));
    else
        co_await publicarPrevia(cuenta, id, std::move(archivos));
}

Tarea<void> PublicacionEditor::publicarEnHosting(Json m, std::shared_ptr<Cuenta> cuenta, std::string id,
                                                 std::map<std::string, std::string> archivos) {
    const auto servicio = m.find("servicio");
    // A missing or non-integer "servicio" becomes 0 and is passed to the account as it is; for
    // example, {"servicio": "12"} gives 0.
    const std::int64_t numero =
        servicio != m.end() && servicio->is_number_integer() ? servicio->get<std::int64_t>() : 0;
    const std::string carpeta = texto(m, "carpeta").value_or("");
    try {
        const auto p = co_await cuenta->publicarHosting(id, numero, carpeta, std::move(archivos));
        if (!destinos) destinos.emplace();
        // "nueva" is true only when no publication was recorded before this one replaced it.
        const bool nueva = !destinos->publicada;
        destinos->publicada = p;
        editor_.js("publicadoHosting", {{"url", p.url},
                                        {"dominio", p.dominio},
                                        {"carpeta", p.carpeta},
                                        {"servicio", p.servicio},
                                        {"paginas", p.paginas},
                                        {"nueva", nueva}});
    } catch (...) {
        // Every failure ends as a "publicadoHosting" carrying "error" instead of leaving the task.
        editor_.js("publicadoHosting", errorHosting(std::current_exception()));
    }
}

Tarea<void> PublicacionEditor::publicarPrevia(std::shared_ptr<Cuenta> cuenta, std::string id,
                                              std::map<std::string, std::string> archivos) {
    try {
        const auto p = co_await cuenta->previa(id, editor_.diseno().nombre, std::move(archivos));
        const bool nueva = !previa;
        previa = p;
        editor_.js("publicado", {{"url", p.url}, {"caduca", p.caduca}, {"paginas", p.paginas}, {"nueva", nueva}});
    } catch (...) {
        // As with hostings, any failure becomes the page's "error" and the previous preview stays
        // recorded.
        editor_.js("publicado", {{"error", descripcionDe(std::current_exception())}});
    }
}

// Both arrays are always present, even empty; "publicada" is added only when the destinations
// carry a last publication.
nlohmann::json PublicacionEditor::destinosJS(const RegistrosCuenta::Destinos& destinos) {
    Json hostings = Json::array();
    for (const auto& h : destinos.hostings)
        hostings.push_back({{"id", h.id}, {"dominio", h.dominio}, {"plan", h.plan}, {"wordpress", h.wordpress}});
    Json vps = Json::array();
    for (const auto& v : destinos.vps) vps.push_back({{"id", v.id}, {"nombre", v.nombre}, {"ip", v.ip}, {"so", v.so}});
    Json r = {{"hostings", std::move(hostings)}, {"vps", std::move(vps)}};
    if (const auto& p = destinos.publicada)
        r["publicada"] = {{"url", p->url},         {"dominio", p->dominio}, {"carpeta", p->carpeta},
                          {"servicio", p->servicio}, {"paginas", p->paginas}, {"fecha", p->fecha}};
    return r;
}

}  // namespace sorvenia
