#include "conexion.h"

#include <algorithm>
#include <string_view>

#include "acciones.h"
#include "paginas.h"
#include "procedencia.h"
#include "utiles.h"

namespace sorvenia::cuenta_local {
namespace {

using nlohmann::json;

constexpr std::int64_t vidaCodigo = 600;

bool esReto(const std::string& reto) {
    return reto.size() == 43 && std::all_of(reto.begin(), reto.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
           });
}

std::string opcionesDeClientes(const Almacen& almacen) {
    std::string html;
    bool primero = true;
    for (const auto& c : almacen.clientes()) {
        html += "<label><input type=\"radio\" name=\"cliente\" value=\"" + std::to_string(idDe(c)) + "\"" +
                (primero ? " checked" : "") + "> " + escaparHTML(c.value("nombre", "")) + " &lt;" +
                escaparHTML(c.value("email", "")) + "&gt;</label><br>\n";
        primero = false;
    }
    return html;
}

std::string vuelta(const std::string& state, const std::string& resto) {
    return "sorvenia-tarvel://conectar?state=" + codificarURL(state) + "&" + resto;
}

// The page for a link the service does not know, or no longer: spent by an
// earlier decision (a second press of «Permitir» while the browser has yet
// to hand the first one over), expired, dropped for newer ones, or handed
// out before the service restarted (the secrets live in its memory). It
// names nobody, and tells the user the way out: the answer already given,
// or a new link, which only the application can ask for.
Respuesta enlaceNoValido() {
    return respuestaHTML(
        documento("Conectar Sorvenia Code",
                  "<p>Este enlace de conexión no es válido.</p>\n"
                  "<p>Puede que ya se haya usado, que haya caducado o que el servicio de cuenta se haya reiniciado "
                  "después de abrirlo.</p>\n"
                  "<p>Si ya pulsaste «Permitir», acepta abrir Sorvenia Code cuando tu navegador lo pregunte.</p>\n"
                  "<p>Si no, vuelve a Sorvenia Code y abre un enlace nuevo: pulsa «Conectar» o, si la aplicación "
                  "sigue esperando, «Abrir el navegador otra vez».</p>"),
        400);
}

// "application/json", parameters aside: a type a page in the browser cannot
// send to another origin without asking first (a preflight, which this
// service never grants).
bool esTipoJSON(std::string_view tipo) {
    return igualSinMayusculas(sinBlancosAlBorde(tipo.substr(0, std::min(tipo.find(';'), tipo.size()))),
                              "application/json");
}

}  // namespace

Respuesta invitacion(Estado& e, const Peticion& p) {
    if (!hostDeEsteOrdenador(p.host, e.puerto.load()))
        return respuestaError(403, "host_no_admitido",
                              "Esta acción solo se pide desde este ordenador, a su dirección local.");
    if (!esTipoJSON(p.tipo))
        return respuestaError(415, "tipo_no_admitido", "Esta acción solo acepta un cuerpo JSON (application/json).");
    const auto cuerpo = objetoDelCuerpo(p);
    if (!cuerpo || !cuerpo->contains("reto") || !(*cuerpo)["reto"].is_string() || !esReto((*cuerpo)["reto"]))
        return cuerpoNoValido();
    return respuestaJSON({{"invitacion", e.invitaciones.emitir((*cuerpo)["reto"], ahora())}});
}

Respuesta paginaConectar(Estado& e, const Peticion& p) {
    const std::string state = itemDe(p.consulta, "state");
    const std::string reto = itemDe(p.consulta, "challenge");
    const std::string secreto = itemDe(p.consulta, "invitacion");
    if (itemDe(p.consulta, "app") != "tarvel" || state.empty() || !esReto(reto)) return enlaceNoValido();
    // Only the link the application opened names a customer.
    if (!e.invitaciones.vale(secreto, reto, ahora())) return enlaceNoValido();
    const std::string equipo = itemDe(p.consulta, "equipo");
    return respuestaHTML(
        "<!doctype html><html lang=\"es\"><meta charset=\"utf-8\"><title>Conectar Sorvenia Code</title>\n"
        "<h1>Conectar Sorvenia Code</h1>\n<p>El equipo «" + escaparHTML(equipo) +
        "» pide acceso a tu cuenta.</p>\n<form method=\"post\" action=\"/conectar-app/\">\n"
        "<input type=\"hidden\" name=\"state\" value=\"" + escaparHTML(state) + "\">\n"
        "<input type=\"hidden\" name=\"challenge\" value=\"" + escaparHTML(reto) + "\">\n"
        "<input type=\"hidden\" name=\"invitacion\" value=\"" + escaparHTML(secreto) + "\">\n" +
        opcionesDeClientes(e.almacen) +
        "<button name=\"decision\" value=\"permitir\">Permitir</button>\n"
        "<button name=\"decision\" value=\"denegar\">Cancelar</button>\n</form></html>\n");
}

Respuesta decidirConexion(Estado& e, const Peticion& p) {
    const std::string state = itemDe(p.formulario, "state");
    const std::string reto = itemDe(p.formulario, "challenge");
    if (state.empty() || !esReto(reto)) return enlaceNoValido();
    // Spent by any decision: the form is posted once.
    if (!e.invitaciones.gastar(itemDe(p.formulario, "invitacion"), reto, ahora())) return enlaceNoValido();
    if (itemDe(p.formulario, "decision") != "permitir") return redireccion(vuelta(state, "error=denegado"));
    std::int64_t cliente = 0;
    try {
        cliente = std::stoll(itemDe(p.formulario, "cliente"));
    } catch (const std::exception&) {
        return enlaceNoValido();
    }
    if (!e.almacen.cliente(cliente)) return enlaceNoValido();
    const std::string codigo = azarUrl(24);
    e.codigos[codigo] = {cliente, reto, ahora() + vidaCodigo};
    return redireccion(vuelta(state, "code=" + codigo));
}

Respuesta canjear(Estado& e, const Peticion& p) {
    const auto cuerpo = objetoDelCuerpo(p);
    const auto texto = [&](const char* clave) {
        return cuerpo && cuerpo->contains(clave) && cuerpo->at(clave).is_string();
    };
    if (!texto("code") || !texto("verificador")) return cuerpoNoValido();
    const auto it = e.codigos.find(cuerpo->at("code").get<std::string>());
    const auto rechazo = respuestaError(400, "codigo_invalido", "El código de conexión no vale o ha caducado.");
    if (it == e.codigos.end()) return rechazo;
    const CodigoConexion codigo = it->second;
    e.codigos.erase(it);  // one try: a wrong verifier spends the code too
    if (codigo.caduca < ahora() || retoDe(cuerpo->at("verificador").get<std::string>()) != codigo.reto) return rechazo;
    const auto cliente = e.almacen.cliente(codigo.cliente);
    const auto clave = cliente ? e.almacen.nuevaClave(codigo.cliente) : std::nullopt;
    if (!clave) return respuestaError(500, "almacen", "No se ha podido crear la clave.");
    return respuestaJSON({{"clave", *clave},
                          {"cliente", {{"id", codigo.cliente}, {"nombre", cliente->value("nombre", "")}, {"email", cliente->value("email", "")}}}});
}

}  // namespace sorvenia::cuenta_local
