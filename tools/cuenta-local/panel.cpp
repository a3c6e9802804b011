#include "panel.h"

#include "acciones.h"
#include "paginas.h"
#include "utiles.h"

namespace sorvenia::cuenta_local {
namespace {

using nlohmann::json;

constexpr const char* gracias = "/panel/gracias.php";

// A panel page: never kept by a cache, since it carries its session's token.
Respuesta paginaPropia(const std::string& titulo, const std::string& cuerpo) {
    auto r = respuestaHTML(documento(titulo, cuerpo));
    r.cabeceras.emplace_back("Cache-Control", "no-store");
    return r;
}

// Who the session signed in, as every panel page shows it.
std::string quienEntro(const Estado& e, const SesionDePanel* sesion) {
    const auto cliente = sesion ? e.almacen.cliente(sesion->cliente) : std::nullopt;
    if (!cliente) return "<p class=\"sesion\">No has entrado en tu cuenta.</p>";
    return "<p class=\"sesion\">Has entrado como " + escaparHTML(cliente->value("nombre", "")) + ".</p>";
}

// A checkout's form: the session's token, what is bought (`campo`, when
// given), and the two decisions. Without a session there is nothing to pay
// with.
std::string formularioDePago(const SesionDePanel* sesion, const std::string& campo, const std::string& valor) {
    if (!sesion) return "<p>Abre el panel desde Sorvenia Code para pagar.</p>";
    std::string html = "<form method=\"post\" action=\"" + std::string(rutaPagar) +
                       "\">\n<input type=\"hidden\" name=\"ficha\" value=\"" + escaparHTML(sesion->ficha) + "\">\n";
    if (!campo.empty()) html += "<input type=\"hidden\" name=\"" + campo + "\" value=\"" + escaparHTML(valor) + "\">\n";
    return html +
           "<button name=\"decision\" value=\"pagar\">Pagar</button>\n"
           "<button name=\"decision\" value=\"cancelar\">Cancelar</button>\n</form>";
}

// The answer to the form: the thank-you page's address, fetched with a GET.
Respuesta verGracias(const std::string& consulta) {
    return {303, "", "text/plain", {{"Location", gracias + consulta}}};
}

}  // namespace

const SesionDePanel* sesionDelPanel(const Estado& e, const Peticion& p) {
    const auto cookie = p.cookies.find("panel");
    if (cookie == p.cookies.end()) return nullptr;
    const auto it = e.paneles.find(cookie->second);
    return it == e.paneles.end() ? nullptr : &it->second;
}

bool fichaDelPanel(const SesionDePanel& sesion, const Peticion& p) {
    const std::string ficha = itemDe(p.formulario, "ficha");
    return !ficha.empty() && igualesSinFugas(ficha, sesion.ficha);
}

Respuesta entrarEnPanel(Estado& e, const Peticion& p) {
    const auto it = e.sesiones.find(itemDe(p.consulta, "token"));
    if (it == e.sesiones.end() || it->second.caduca < ahora()) return redireccion("/login/");
    const EnlaceDePanel enlace = it->second;
    e.sesiones.erase(it);  // a link signs in once
    const std::string cookie = azarUrl(24);
    e.paneles[cookie] = {enlace.cliente, azarUrl(32)};
    // The panel's page comes from here, not by a redirect: the cookie is
    // sent on a navigation this page starts (see panel.h).
    const std::string ir = escaparHTML(enlace.ir);
    auto r = respuestaHTML(
        "<!doctype html><html lang=\"es\"><meta charset=\"utf-8\">"
        "<meta http-equiv=\"refresh\" content=\"0; url=" +
        ir + "\"><title>Entrando en tu cuenta</title>\n<p><a href=\"" + ir +
        "\">Entrar en tu cuenta</a></p>\n</html>\n");
    r.cabeceras = {{"Set-Cookie", "panel=" + cookie + "; Path=/panel/; HttpOnly; SameSite=Strict"},
                   {"Cache-Control", "no-store"},
                   // The next page is not told this address, whose token is spent anyway.
                   {"Referrer-Policy", "no-referrer"}};
    return r;
}

Respuesta paginaDelPanel(Estado& e, const Peticion& p) {
    const SesionDePanel* sesion = sesionDelPanel(e, p);
    const std::string quien = quienEntro(e, sesion);
    if (p.ruta == "/panel/checkout.php") {
        // The pack: a hosting for the domain.
        const std::string dominio = itemDe(p.consulta, "pack_dominio");
        return paginaPropia("Dominio y hosting", quien + "<p>Dominio: " + escaparHTML(dominio) + "</p>\n" +
                                                     formularioDePago(sesion, "pack_dominio", dominio));
    }
    if (p.ruta == "/panel/comprar.php") {
        const std::string producto = itemDe(p.consulta, "producto");
        return paginaPropia("Comprar", quien + "<p>Producto: " + escaparHTML(producto) + "</p>\n" +
                                           formularioDePago(sesion, "producto", producto));
    }
    if (p.ruta == gracias) {
        if (itemDe(p.consulta, "cancelado") == "1")
            return paginaPropia("Pago cancelado", quien + "<p>No se ha cobrado nada.</p>");
        return paginaPropia("Gracias por tu compra", quien + "<p>Ya puedes volver a Sorvenia Code.</p>");
    }
    return paginaPropia("Panel de tu cuenta", quien + "<p>" + escaparHTML(p.ruta) + "</p>");
}

Respuesta pagarEnPanel(Estado& e, const Peticion& p, const json& cliente) {
    if (itemDe(p.formulario, "decision") != "pagar") return verGracias("?cancelado=1");
    const std::string dominio = itemDe(p.formulario, "pack_dominio");
    if (dominio.empty()) return verGracias("");
    if (!e.almacen.anadirHosting(idDe(cliente), dominio))
        return respuestaError(500, "almacen", "No se ha podido guardar la compra.");
    return verGracias("?pack_dominio=" + codificarURL(dominio, true));
}

}  // namespace sorvenia::cuenta_local
