// The agency page's messages. The web view hands over only objects posted by
// our own page's top frame; each "tipo" is one short handler that reads the
// keys it needs (a key of another JSON type counts as absent), ignores the
// message when one is missing, and acts.

#include <glib.h>

#include <algorithm>
#include <map>
#include <memory>

#include "comun/lectura_mensajes.h"
#include "cuenta/cuenta.h"
#include "navegacion/navegacion.h"
#include "pantallas/gui/agencia_modelo.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;
using Pantalla = Navegacion::Pantalla;
using Mensaje::texto;

std::string recortado(std::string t) {
    const auto dentro = [](char c) { return c != ' ' && c != '\t'; };
    t.erase(t.begin(), std::find_if(t.begin(), t.end(), dentro));
    // The reverse iterator's base() points just past the last kept character, so everything after
    // it is erased.
    t.erase(std::find_if(t.rbegin(), t.rend(), dentro).base(), t.end());
    return t;
}

// Digits of any script and "+", in the order written.
std::string soloNumero(const std::string& t) {
    std::string resultado;
    const char* p = t.c_str();
    // Text that is not valid UTF-8 gives an empty result rather than a partial number.
    if (!g_utf8_validate(p, -1, nullptr)) return resultado;
    for (; *p != '\0'; p = g_utf8_next_char(p)) {
        const gunichar c = g_utf8_get_char(p);
        const auto tipo = g_unichar_type(c);
        // Characters are compared as code points and each kept one is appended as its own bytes,
        // so digits of other scripts stay as written and are not converted. For example "+34 (600)
        // 11-22" gives "+346001122".
        if (c == '+' || tipo == G_UNICODE_DECIMAL_NUMBER || tipo == G_UNICODE_LETTER_NUMBER ||
            tipo == G_UNICODE_OTHER_NUMBER)
            resultado.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
    }
    return resultado;
}

}  // namespace

// Each message "tipo" is bound to one handler below. A "tipo" that is not registered here gets no
// handler.
AgenciaModelo::AgenciaModelo(FicheroAgencia fichero)
    : PaginaNativa({.nombre = "agencia", .archivo = std::filesystem::path("agencia") / "agencia.html"}),
      fichero_(std::move(fichero)) {
    manejar("listo", &AgenciaModelo::listo);
    manejar("volver", &AgenciaModelo::volver);
    manejar("guardar", &AgenciaModelo::guardar);
    manejar("subir", &AgenciaModelo::subir);
    manejar("abrirDiseno", &AgenciaModelo::abrirDiseno);
    manejar("nuevoDiseno", &AgenciaModelo::nuevoDiseno);
    manejar("correo", &AgenciaModelo::correo);
    manejar("llamar", &AgenciaModelo::llamar);
}

// The stored data goes to the page at once. The account refresh runs only while the account is
// still alive.
void AgenciaModelo::listo(const Json&) {
    enviarTodo();
    // The new design list reaches the page through the screen's hook.
    if (const auto cuenta = cuenta_.lock()) lanzar(cuenta->refrescar());
}

void AgenciaModelo::volver(const Json&) {
    if (const auto nav = nav_.lock()) nav->fijarPantalla(Pantalla::inicio());
}

// "datos" must be an object or nothing is saved and no reply is sent. "base" and "version" are
// optional and stay empty when absent. A "pendiente" that is absent or not a boolean counts as
// true.
void AgenciaModelo::guardar(const Json& m) {
    const Json* datos = Mensaje::objeto(m, "datos");
    if (datos == nullptr) return;
    std::optional<Json> base;
    if (const Json* b = Mensaje::objeto(m, "base")) base = *b;
    std::optional<std::int64_t> version;
    if (Mensaje::numero(m, "version")) version = Mensaje::entero(m, "version");
    const bool pendiente = Mensaje::booleano(m, "pendiente").value_or(true);
    const auto r = fichero_.guardarLocal(claveCuenta(), *datos, base, version, pendiente);
    // The page always gets a "guardado" reply, with the failure's message when the local save
    // failed.
    if (r) js("guardado", {{"ok", true}});
    else js("guardado", {{"ok", false}, {"error", r.fallo().mensaje}});
}

void AgenciaModelo::subir(const Json& m) {
    const Json* datos = Mensaje::objeto(m, "datos");
    // The upload is dropped silently, with no reply, when the data is missing, the version is not
    // a number, or the account is gone.
    if (datos == nullptr || !Mensaje::numero(m, "version") || cuenta_.expired()) return;
    empezarSubida(*datos, Mensaje::entero(m, "version"), claveCuenta());
}

void AgenciaModelo::abrirDiseno(const Json& m) {
    const auto id = texto(m, "id");
    const auto cuenta = cuenta_.lock();
    // The id must match one of the account's current designs. A missing id, a gone account and an
    // unknown id all lead to the same notice.
    const bool existe = id && cuenta &&
                        std::any_of(cuenta->disenos().begin(), cuenta->disenos().end(),
                                    [&](const DisenoResumen& d) { return d.id == *id; });
    if (!existe) {
        js("aviso", {{"texto", "Ese diseño ya no está en tu cuenta."}});
        return;
    }
    if (const auto nav = nav_.lock()) nav->fijarPantalla(Pantalla::editor(*id, std::nullopt));
}

void AgenciaModelo::nuevoDiseno(const Json&) {
    // A new design from this page always starts from the web template.
    if (const auto nav = nav_.lock()) nav->fijarPantalla(Pantalla::editor(std::nullopt, Plantilla::web()));
}

void AgenciaModelo::correo(const Json& m) {
    // A missing "valor" is passed on as an empty string.
    abrirContacto(Contacto::correo, recortado(texto(m, "valor").value_or("")));
}

void AgenciaModelo::llamar(const Json& m) {
    abrirContacto(Contacto::telefono, soloNumero(recortado(texto(m, "valor").value_or(""))));
}

}  // namespace sorvenia
