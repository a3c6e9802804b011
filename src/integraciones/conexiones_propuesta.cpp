// A connection proposed by an agent: built from the tool's arguments, shown
// to the user, saved only when the user says so.
#include "comun/item_texto.h"
#include "cuenta/llavero.h"
#include "integraciones/conexiones.h"

namespace sorvenia::Conexiones {
namespace {

using Json = nlohmann::json;

Json item(const std::string& t, bool error) { return Json::array({error ? itemTexto(t, true) : itemTexto(t)}); }

}  // namespace

Json guardarPropuesta(const Propuesta& p) {
    if (p.error) return noValida(*p.error);
    if (auto error = guardar(p.conexion, p.secreto)) return noValida(*error);
    const auto& antes = p.sustituye;
    // The variable as stored, its default filled in. A new variable is a
    // new place too: the old secret, checked for the old variable, would
    // reach the new one unchecked (a key read as an address).
    Conexion guardada = p.conexion;
    (void)validar(guardada, p.secreto);
    const bool otroSitio = antes && (antes->tipo != p.conexion.tipo || antes->url != p.conexion.url ||
                                     antes->orden != p.conexion.orden || antes->variable != guardada.variable);
    const bool sinSecretoPropio = !p.secreto || p.secreto->find_first_not_of(" \t\r\n") == std::string::npos;
    if (otroSitio && sinSecretoPropio) Llavero::borrar("conexion:" + antes->id);
    return item("Guardada «" + p.conexion.nombre +
                    "». Estará disponible desde el PRÓXIMO encargo (en este todavía no: díselo al usuario).",
                false);
}

Json noValida(const std::string& motivo) { return item("No se ha guardado: " + motivo, true); }

Json rechazada() { return item("El usuario NO ha querido guardar esta conexión. No insistas; sigue sin ella.", false); }

}  // namespace sorvenia::Conexiones
