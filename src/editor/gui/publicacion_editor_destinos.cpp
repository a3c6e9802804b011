// Publishing's share of opening a design: the preview and destinations the
// account gave with it, or the destinations read when a design opens
// without them (and again when a new design's first upload gives it an id),
// and the VPS the design was last published on.

#include "cuenta/cuenta.h"
#include "editor/gui/marco_editor.h"
#include "editor/gui/publicacion_editor.h"
#include "plataforma/ajustes.h"
#include "plataforma/preferencias.h"

namespace sorvenia {

using Json = nlohmann::json;

void PublicacionEditor::alCargar() {
    const auto& diseno = editor_.diseno();
    if (const auto& previa = diseno.previa)
        editor_.js(
            "publicado",
            {{"url", previa->url}, {"caduca", previa->caduca}, {"paginas", previa->paginas}, {"recordada", true}});
    // A design the account did not open here (a new one, or unsent changes
    // of one never uploaded) has no destinations yet: the publish menu
    // still lists the account's servers at once.
    if (diseno.destinos) editor_.js("destinos", destinosJS(*diseno.destinos));
    else editor_.lanzarRetenida(leerDestinos());
    if (diseno.id) {
        const auto publicados = Preferencias::estandar().leer(Ajustes::vpsPublicado);
        if (const auto it = publicados.find(*diseno.id); it != publicados.end()) editor_.js("vpsPublicado", *it);
    }
}

Tarea<void> PublicacionEditor::leerDestinos() {
    const auto yo = editor_.retener();
    const auto cuenta = editor_.diseno().cuenta.lock();
    if (!cuenta) co_return;
    const std::optional<std::string> id = editor_.diseno().id;
    RegistrosCuenta::Destinos leidos;
    try {
        if (id) leidos = std::get<2>(co_await cuenta->abrir(*id));
        else leidos.vps = co_await cuenta->listarVPS();
    } catch (...) {
        co_return;  // the page keeps what it has
    }
    // The design changed its id meanwhile: what was read is not its own.
    if (editor_.cerrado() || editor_.diseno().id != id) co_return;
    auto& destinos = editor_.diseno().destinos;
    if (!id && destinos) leidos.hostings = destinos->hostings;
    destinos = std::move(leidos);
    editor_.js("destinos", destinosJS(*destinos));
}

nlohmann::json PublicacionEditor::destinosJS(const RegistrosCuenta::Destinos& destinos) {
    Json hostings = Json::array();
    for (const auto& h : destinos.hostings)
        hostings.push_back({{"id", h.id}, {"dominio", h.dominio}, {"plan", h.plan}, {"wordpress", h.wordpress}});
    Json vps = Json::array();
    for (const auto& v : destinos.vps) vps.push_back({{"id", v.id}, {"nombre", v.nombre}, {"ip", v.ip}, {"so", v.so}});
    Json r = {{"hostings", std::move(hostings)}, {"vps", std::move(vps)}};
    if (const auto& p = destinos.publicada)
        r["publicada"] = {{"url", p->url},           {"dominio", p->dominio}, {"carpeta", p->carpeta},
                          {"servicio", p->servicio}, {"paginas", p->paginas}, {"fecha", p->fecha}};
    return r;
}

}  // namespace sorvenia
