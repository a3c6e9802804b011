// The editor page's "publicarVPS": the design as a static website on one of
// the customer's VPS servers. The application prepares ssh access with its
// own key, uploads the pages to the server's upload folder and hands the
// rest (moving them into place, the web server, the certificate) to the
// user's claude working on that server through the launcher. The page hears
// every phase through "vps".

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <set>

#include "comun/texto.h"
#include "cuenta/cuenta.h"
#include "editor/archivos_web.h"
#include "editor/escenas.h"
#include "editor/gui/ia_editor.h"
#include "editor/gui/marco_editor.h"
#include "editor/gui/publicacion_editor.h"
#include "editor/publicacion_vps.h"
#include "editor/responde.h"
#include "plataforma/ajustes.h"
#include "plataforma/modo_prueba.h"
#include "plataforma/preferencias.h"
#include "servidores/acceso_vps.h"
#include "servidores/identidad_ssh.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;
namespace P = PublicacionVPS;

bool claudeConectado(const std::vector<IA>& ias) {
    return std::ranges::any_of(ias, [](const IA& ia) { return ia.tipo == IA::Tipo::claude && ia.sesion && ia.ruta; });
}

// The site's files with every scene as its poster: scene videos are not
// carried to a VPS.
std::vector<std::pair<std::string, std::string>> archivosEstaticos(const Json& paginas, const std::string& nombre) {
    auto archivos = archivosWeb(paginas, nombre);
    for (auto& [archivo, html] : archivos) html = Escenas::conPoster(html, Escenas::usadas(html));
    return archivos;
}

// The servers a publication is under way on (main thread only): each has
// one upload folder, which a second upload would empty under the agent.
std::set<std::int64_t>& enCurso() {
    static std::set<std::int64_t> servicios;
    return servicios;
}

struct Reserva {
    explicit Reserva(std::int64_t s) : servicio(s) {}
    std::int64_t servicio;
    Reserva(const Reserva&) = delete;
    Reserva& operator=(const Reserva&) = delete;
    ~Reserva() { enCurso().erase(servicio); }
};

}  // namespace

Tarea<void> PublicacionEditor::publicarVPS(Json m) {
    const auto yo = editor_.retener();
    auto pedido = P::leerPedido(m);
    if (!pedido) co_return;
    const auto responder = [this](Json estado) { editor_.js("vps", std::move(estado)); };
    const auto error = [&](const std::string& texto) { responder({{"estado", "error"}, {"texto", texto}}); };

    const std::string dominio = P::limpiarDominio(pedido->dominio);
    if (!dominio.empty() && !P::dominioValido(dominio)) co_return error(P::textoDominioNoValido);
    if (!claudeConectado(co_await editor_.iasEncontradas())) co_return error(P::textoSinClaude);
    const auto servicio = pedido->servicio;
    if (enCurso().contains(servicio)) co_return error(P::textoEnCurso);
    enCurso().insert(servicio);
    const Reserva reserva(servicio);
    responder({{"estado", "acceso"}});

    const auto acceso = co_await AccesoVPS::asegurar(servicio, pedido->ip, pedido->password);
    if (acceso.estado == AccesoVPS::Acceso::Estado::pidePass) co_return responder({{"estado", "pidePass"}});
    if (acceso.estado == AccesoVPS::Acceso::Estado::fallo) co_return error(P::prefijoNoPreparada + acceso.motivo);

    // The server needs no id of the account: the files go up even when the
    // design could not be saved, and the user learns why it was not.
    if (const auto guardado = co_await editor_.guardarAntesDePublicar(); !guardado)
        editor_.js("aviso", {{"texto", guardado.fallo().mensaje}, {"error", true}});
    auto archivos = archivosEstaticos(pedido->paginas, editor_.diseno().nombre);
    const std::size_t paginas = archivos.size();
    auto carpeta = co_await enSegundoPlano([doc = editor_.diseno().id.value_or(""), archivos = std::move(archivos)] {
        return AccesoVPS::dejarArchivos(doc, archivos);
    });
    if (!carpeta) co_return error(P::prefijoNoPreparada + carpeta.fallo().mensaje);
    if (auto subida = co_await AccesoVPS::subir(servicio, *carpeta); !subida)
        co_return error(P::prefijoNoPreparada + subida.fallo().mensaje);

    responder({{"estado", "trabajando"},
               {"texto", "Web subida a tu VPS. Claude la está poniendo en marcha: sigue sus pasos en el chat."}});
    const auto cuenta = editor_.diseno().cuenta.lock();
    const std::string correo = cuenta && cuenta->cliente() ? cuenta->cliente()->email : "";
    const std::string alias = IdentidadSSH::alias(servicio);
    const Json peticion = {{"ia", "claude"},
                           {"chat", P::textoChat(pedido->ip, dominio)},
                           {"peticion", P::encargo(IdentidadSSH::rutaConfiguracion().string(), alias, pedido->ip,
                                                   paginas, dominio, correo)},
                           {"grande", true}};
    const auto codigo = co_await editor_.correrAgente(peticion, Agente::DestinoVPS{alias, *carpeta});

    // Done only when the run started, ended well and the site answers.
    const std::string url = P::direccion(pedido->ip, dominio, ModoPrueba::puertoWebVps());
    if (codigo != std::optional<std::int32_t>(0) || !co_await urlResponde(url)) co_return error(P::textoNoPublicada);
    if (editor_.diseno().id) {
        auto& preferencias = Preferencias::estandar();
        Json publicados = preferencias.leer(Ajustes::vpsPublicado);
        publicados[*editor_.diseno().id] = P::registro(servicio, dominio, fechaISO(std::chrono::system_clock::now()));
        preferencias.fijar(Ajustes::vpsPublicado, publicados);
    }
    responder({{"estado", "hecho"}, {"url", url}});
}

}  // namespace sorvenia
