// The editor page's "comprarPack": the domain-and-hosting pack. The pages
// are published as a preview first, then the store window opens at the
// pack's checkout; when the purchase ends, the pages are published on the
// hosting of the bought domain as soon as the account lists it.

#include <algorithm>

#include "comun/lectura_mensajes.h"
#include "cuenta/cuenta.h"
#include "cuenta/enlace_conexion.h"
#include "editor/archivos_web.h"
#include "editor/gui/marco_editor.h"
#include "editor/gui/publicacion_editor.h"
#include "editor/gui/tienda_editor.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

// The account panel's checkout of the pack for `dominio` and the design `id`.
std::string checkout(const std::string& dominio, const std::string& id) {
    return "/panel/checkout.php?pack=tarvel&pack_dominio=" + codificarConsulta(dominio) +
           "&pack_doc=" + codificarConsulta(id);
}

}  // namespace

Tarea<void> PublicacionEditor::comprarPack(Json m) {
    const auto yo = editor_.retener();
    const auto dominio = Mensaje::texto(m, "dominio");
    const auto paginas = paginasDe(m);
    if (!editor_.diseno().cuenta.lock() || !dominio || !paginas) co_return;
    auto sitio = co_await sitioGuardado(*paginas, "pack");
    if (!sitio) co_return;
    const auto& cuenta = sitio->cuenta;
    const std::string& id = sitio->id;
    const auto& archivos = sitio->archivos;
    try {
        const auto p = co_await cuenta->previa(id, editor_.diseno().nombre, archivos);
        editor_.diseno().previa = p;
        editor_.js("publicado", {{"url", p.url}, {"caduca", p.caduca}, {"paginas", p.paginas}});
        const std::weak_ptr<MarcoEditor> debil = yo;
        const std::weak_ptr<Cuenta> cuentaDebil = cuenta;
        const bool abierta = abrirTienda(cuenta, "hosting", checkout(*dominio, id),
                                         [this, debil, cuentaDebil, id, d = *dominio, archivos] {
                                             const auto editor = debil.lock();
                                             const auto c = cuentaDebil.lock();
                                             if (editor && c)
                                                 lanzar(publicarTrasCompra(editor, *this, c, id, d, archivos));
                                         });
        if (!abierta) throw std::runtime_error("La tienda no se puede abrir ahora.");
        editor_.js("pack", {{"dominio", *dominio}, {"abierto", true}});
    } catch (...) {
        editor_.js("pack", {{"error", descripcionDe(std::current_exception())}});
    }
}

Tarea<void> PublicacionEditor::publicarTrasCompra(std::shared_ptr<MarcoEditor> editor, PublicacionEditor& publicacion,
                                                  std::shared_ptr<Cuenta> cuenta, std::string id, std::string dominio,
                                                  std::map<std::string, std::string> archivos) {
    for (const double espera : {primeraEsperaDestinos, segundaEsperaDestinos}) {
        try {
            co_await dormir(espera);
        } catch (...) {
            // A cut-short wait still makes its pass.
        }
        std::optional<RegistrosCuenta::Destinos> destinos;
        try {
            destinos = std::get<2>(co_await cuenta->abrir(id));
        } catch (...) {
            continue;  // the next pass tries again
        }
        const auto hosting = std::find_if(destinos->hostings.begin(), destinos->hostings.end(),
                                          [&](const RegistrosCuenta::Hosting& h) { return h.dominio == dominio; });
        if (hosting == destinos->hostings.end()) {
            editor->js("destinos", destinosJS(*destinos));
            continue;
        }
        Json mensaje{{"servicio", hosting->id}, {"carpeta", ""}};
        co_await publicacion.publicarEnHosting(std::move(mensaje), cuenta, id, std::move(archivos));
        if (auto& propios = editor->diseno().destinos) {
            propios->hostings = destinos->hostings;
            propios->vps = destinos->vps;
            editor->js("destinos", destinosJS(*propios));
        }
        co_return;
    }
}

}  // namespace sorvenia
