/*
 * Plays the browser's part of a sign-in against the account site. parrafosDe pulls the visible
 * text of each paragraph, invitacionPara asks the service for a one-time secret the way the
 * application does, and enlaceDeConexion builds the link from that secret. decidirEnElSitio then
 * opens the link, reads the page's form and posts it back, returning what came back at each step.
 */
#include "sitio_conexion.h"

#include <nlohmann/json.hpp>

#include "comun/texto.h"
#include "patrones.h"
#include "plataforma/http.h"

namespace sorvenia::prueba {
namespace {

// An attribute's value as the browser reads it: the page's escapes undone.
std::string sinEscapes(std::string texto) {
    // "&amp;" is undone last, so "&amp;lt;" ends as "&lt;" instead of turning all the way into
    // "<".
    for (const auto& [escape, caracter] : {std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"}, std::pair{"&quot;", "\""},
                                           std::pair{"&#39;", "'"}, std::pair{"&amp;", "&"}})
        texto = sustituir(texto, literal(escape), caracter);
    return texto;
}

// "scheme://host:port" of a URL.
std::string origenDe(const std::string& url) {
    const auto m = buscar(url, "^([a-z]+://[^/?#]+)");
    return m ? (*m)[1] : url;
}

}  // namespace

std::vector<std::string> parrafosDe(const std::string& html) {
    std::vector<std::string> parrafos;
    // "(?s)" lets a paragraph span lines, and the lazy group stops at the first "</p>". Inner tags
    // are stripped before entities are undone, so escaped text such as "&lt;b&gt;" survives as
    // "<b>" instead of being removed.
    for (const auto& p : buscarTodas(html, "(?s)<p>(.*?)</p>"))
        parrafos.push_back(sinEscapes(sustituir(p[1], "<[^>]*>", "")));
    return parrafos;
}

std::string invitacionPara(const std::string& base, const std::string& reto) {
    PeticionHTTP p;
    p.metodo = "POST";
    p.url = base + "/api/v1/tarvel?accion=invitacion";
    p.cabeceras = {{"Content-Type", "application/json"}};
    p.cuerpo = nlohmann::json{{"reto", reto}}.dump();
    p.tiempoLimite = 10;
    const auto r = pedir(p);
    // Several cases all give "": no answer, a status other than 200, a body that is not JSON
    // (parsing without exceptions yields a discarded value, which is not an object), or
    // "invitacion" missing or not a string.
    if (!r || r->status != 200) return "";
    const auto j = nlohmann::json::parse(r->cuerpo, nullptr, false);
    return j.is_object() && j.contains("invitacion") && j["invitacion"].is_string() ? j["invitacion"].get<std::string>()
                                                                                    : "";
}

std::string enlaceDeConexion(const std::string& base, const std::string& state, const std::string& reto,
                             const std::string& invitacion) {
    // Each value is URL-encoded; the app name and "equipo=PC" are fixed.
    return base + "/conectar-app/?app=tarvel&state=" + codificarURL(state) + "&challenge=" + codificarURL(reto) +
           "&equipo=PC&invitacion=" + codificarURL(invitacion);
}

DecisionEnElSitio decidirEnElSitio(const std::string& enlace, const std::string& decision,
                                   const std::optional<std::string>& cliente) {
    DecisionEnElSitio d;
    PeticionHTTP abrir;
    abrir.url = enlace;
    abrir.tiempoLimite = 10;
    const auto pagina = pedir(abrir);
    // With no answer the result keeps page and status 0.
    if (!pagina) return d;
    d.pagina = static_cast<int>(pagina->status);
    d.parrafos = parrafosDe(pagina->cuerpo);
    // The greedy group runs to the last "</form>" on the page. Group 1 is the action and group 2
    // is the form's inner markup.
    const auto formulario = buscar(pagina->cuerpo, "(?s)<form method=\"post\" action=\"([^\"]*)\">(.*)</form>");
    if (!formulario) return d;
    std::string campos;
    for (const auto& oculto :
         buscarTodas((*formulario)[2], "<input type=\"hidden\" name=\"([^\"]*)\" value=\"([^\"]*)\""))
        campos += codificarURL(sinEscapes(oculto[1])) + "=" + codificarURL(sinEscapes(oculto[2])) + "&";
    const auto marcado = buscar((*formulario)[2], "name=\"cliente\" value=\"([^\"]*)\" checked");
    // The customer comes from the caller first, then from the radio button the page checked, and
    // otherwise is left empty.
    campos += "cliente=" + codificarURL(cliente.value_or(marcado ? sinEscapes((*marcado)[1]) : "")) +
              "&decision=" + codificarURL(decision);

    PeticionHTTP decidir;
    decidir.metodo = "POST";
    // The action is a path, resolved against the origin of the link that was opened.
    decidir.url = origenDe(enlace) + sinEscapes((*formulario)[1]);
    decidir.cabeceras = {{"Content-Type", "application/x-www-form-urlencoded"}};
    decidir.cuerpo = campos;
    decidir.tiempoLimite = 10;
    const auto vuelta = pedir(decidir);
    if (!vuelta) return d;
    d.status = static_cast<int>(vuelta->status);
    // An answer without Location leaves destino empty.
    d.destino = vuelta->cabecera("Location").value_or("");
    return d;
}

}  // namespace sorvenia::prueba
