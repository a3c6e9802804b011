/*
 * Decodes each account action's answer with the campos helpers and the record readers. It also
 * turns the agency save's answer into a new version number or an exception.
 * versionDeGuardadoAgencia parses the body loosely, then checks in fixed order: a conflict, a
 * too-large save, any other failed status, and finally the version of a success.
 */
#include "cuenta/respuestas.h"

namespace sorvenia {

using campos::opcional;
using campos::requerido;

bool leer(const nlohmann::json& v, RespuestaCanjear& d) {
    // Both members are required; the redeem fails if either one is missing.
    return requerido(v, "clave", d.clave) && requerido(v, "cliente", d.cliente);
}

bool leer(const nlohmann::json& v, RespuestaInvitacion& d) {
    // An empty invitacion is refused as well as a missing one, so a blank one-time secret never
    // reaches the caller.
    return requerido(v, "invitacion", d.invitacion) && !d.invitacion.empty();
}

bool leer(const nlohmann::json& v, RespuestaRefrescar& d) {
    return requerido(v, "yo", d.yo) && requerido(v, "disenos", d.disenos);
}

bool leer(const nlohmann::json& v, RespuestaAbrir& d) {
    // Only diseno is required. previa and publicada stay unset when absent. hostings and vps fall
    // back to the empty list given as their default.
    return requerido(v, "diseno", d.diseno) && opcional(v, "previa", d.previa) &&
           opcional(v, "publicada", d.publicada) && opcional(v, "hostings", d.hostings, {}) &&
           opcional(v, "vps", d.vps, {});
}

bool leer(const nlohmann::json& v, RespuestaAgencia& d) {
    // Both members are optional, so an empty object {} decodes to a null datos and version 0.
    return opcional(v, "datos", d.datos, JSONValor()) && opcional(v, "version", d.version, std::int64_t{0});
}

bool leer(const nlohmann::json& v, RespuestaDominios& d) {
    return requerido(v, "dominios", d.dominios) && requerido(v, "pack", d.pack);
}

bool leer(const nlohmann::json& v, RespuestaTienda& d) {
    // Every member must be a JSON value we can hold, not only "tienda".
    JSONValor todo;
    // The whole answer is read as one JSONValor first, so a member anywhere that JSONValor cannot
    // hold fails the decode.
    if (!campos::leer(v, todo) || todo.comoObjeto() == nullptr) return false;
    const auto& objeto = *todo.comoObjeto();
    const auto it = objeto.find("tienda");
    // tienda is null when the answer has no such member.
    d.tienda = it == objeto.end() ? JSONValor() : it->second;
    return true;
}

bool leer(const nlohmann::json& v, RespuestaSesion& d) { return requerido(v, "url", d.url); }

bool leer(const nlohmann::json& v, RespuestaRecursos& d) { return requerido(v, "recursos", d.recursos); }

bool leer(const nlohmann::json& v, RespuestaRecurso& d) {
    // ruta sits one level down. With no recurso member, campos::miembro gives null and the answer
    // fails.
    const auto* recurso = campos::miembro(v, "recurso");
    return recurso != nullptr && requerido(*recurso, "ruta", d.ruta);
}

// An answer with no vps member decodes as an empty list.
bool leer(const nlohmann::json& v, RespuestaVPS& d) { return opcional(v, "vps", d.vps, {}); }

bool leer(const nlohmann::json& v, RespuestaHosting& d) { return requerido(v, "publicada", d.publicada); }

bool leer(const nlohmann::json& v, RespuestaPrevia& d) { return requerido(v, "previa", d.previa); }

bool leer(const nlohmann::json& v, RespuestaGuardar& d) { return requerido(v, "diseno", d.diseno); }

// ok must be present with its type; true and false both pass.
bool leer(const nlohmann::json& v, RespuestaBorrar& d) { return requerido(v, "ok", d.ok); }

bool leer(const nlohmann::json& v, RespuestaFotos& d) { return requerido(v, "html", d.html); }

namespace {

// The error code of a loosely read answer: "error"."code" when "error" is an
// object, "error" itself when it is a text.
std::optional<std::string> codigoDeError(const nlohmann::json& objeto) {
    const auto error = objeto.find("error");
    if (error == objeto.end()) return std::nullopt;
    // Example: {"error":"conflicto"} gives "conflicto", and {"error":{"code":"conflicto"}} gives
    // the same. Any other shape gives nothing.
    if (error->is_string()) return error->get<std::string>();
    if (error->is_object()) {
        const auto codigo = error->find("code");
        if (codigo != error->end() && codigo->is_string()) return codigo->get<std::string>();
    }
    return std::nullopt;
}

// The account's state inside a conflict answer: "servidor" of the answer,
// or, when the answer has none, "servidor" of its "error" object.
const nlohmann::json* estadoDelServidor(const nlohmann::json& objeto) {
    // A top-level servidor wins over error.servidor even when it is not an object; the caller then
    // treats it as unreadable.
    if (const auto it = objeto.find("servidor"); it != objeto.end()) return &*it;
    const auto error = objeto.find("error");
    if (error == objeto.end() || !error->is_object()) return nullptr;
    const auto it = error->find("servidor");
    return it == error->end() ? nullptr : &*it;
}

[[noreturn]] void lanzarConflicto(const nlohmann::json& objeto) {
    const auto* servidor = objeto.is_object() ? estadoDelServidor(objeto) : nullptr;
    std::int64_t version = 0;
    // Without an integer version inside an object, a plain ErrorAPI with status 409 is thrown
    // instead of ErrorAgencia.
    if (servidor == nullptr || !servidor->is_object() || !requerido(*servidor, "version", version))
        throw ErrorAPI("conflicto", "Otro equipo ha guardado a la vez y no se ha podido leer su versión.", 409);
    JSONValor datos;
    // A missing datos, or one JSONValor::desde cannot take, becomes null; the version alone is
    // enough to throw ErrorAgencia.
    if (const auto it = servidor->find("datos"); it != servidor->end())
        datos = JSONValor::desde(*it).value_or(JSONValor());
    throw ErrorAgencia::conflicto(std::move(datos), version);
}

}  // namespace

std::int64_t versionDeGuardadoAgencia(std::string_view cuerpo, int status) {
    // Any JSON at the top is parsed; only an object is used.
    auto raiz = nlohmann::json::parse(cuerpo, nullptr, false);
    // A root that is discarded, an array or a scalar becomes null, so later steps see only an
    // object or null.
    if (!raiz.is_object()) raiz = nlohmann::json();
    const auto codigo = raiz.is_object() ? codigoDeError(raiz) : std::nullopt;

    // This runs before the status checks: status 200 with {"error":"conflicto"} still goes to the
    // conflict path.
    if (status == 409 || codigo == "conflicto") lanzarConflicto(raiz);
    if (status == 413)
        throw ErrorAPI("demasiado_grande", "Hay demasiados datos de agencia para guardarlos en tu cuenta.", 413);
    // Status 0 (an answer that was not HTTP) passes this test and goes on to the version read.
    if (status >= 300) throw errorDe(cuerpo, status);
    std::int64_t version = 0;
    // A success body must be an object with an integer version: {"version":7} returns 7.
    if (!raiz.is_object() || !requerido(raiz, "version", version)) throw ErrorAPI::respuestaRara();
    return version;
}

}  // namespace sorvenia
