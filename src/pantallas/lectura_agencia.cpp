/*
 * Parses the agency file's text within the record bounds and judges it as unreadable, newer than
 * this build, or valid, and only a valid root yields an account's entry. The functions ending in
 * DeRaiz take a root that is already parsed; the text versions parse first and give ilegible or an
 * empty entry when parsing fails. entradaDeRaiz runs the state check itself, so callers need not
 * check first.
 */
#include "pantallas/lectura_agencia.h"

#include "comun/json_acotado.h"
#include "comun/lectura_mensajes.h"

namespace sorvenia::LecturaAgencia {
namespace {

using Json = nlohmann::json;

// A layout number that says a newer build wrote it.
bool esPosterior(const Json& objeto, const char* clave) { return Mensaje::entero(objeto, clave) > formato; }

// A missing list and an empty one both give false.
bool listaNoVacia(const Json& objeto, const char* clave) {
    const Json* lista = Mensaje::lista(objeto, clave);
    return lista != nullptr && !lista->empty();
}

std::optional<Json> analizar(std::string_view texto) { return JsonAcotado::analizar(texto, limites); }

}  // namespace

Estado estadoDeRaiz(const Json& raiz, const std::string& clave) {
    if (!raiz.is_object()) return Estado::ilegible;
    // Checked before "cuentas", so a newer root counts as posterior even when its "cuentas" has
    // another shape.
    if (esPosterior(raiz, "version")) return Estado::posterior;
    const auto cuentas = raiz.find("cuentas");
    // A root with no "cuentas" is a valid file with no entries, and entradaDeRaiz then returns an
    // empty entry.
    if (cuentas == raiz.end()) return Estado::valido;
    if (!cuentas->is_object()) return Estado::ilegible;
    const auto* entrada = Mensaje::objeto(*cuentas, clave.c_str());
    // A missing entry leaves the state valido; only the entry's own "formato" above 2 makes it
    // posterior.
    if (entrada != nullptr && esPosterior(*entrada, "formato")) return Estado::posterior;
    return Estado::valido;
}

Estado estadoDe(std::string_view texto, const std::string& clave) {
    const auto raiz = analizar(texto);
    return raiz ? estadoDeRaiz(*raiz, clave) : Estado::ilegible;
}

EntradaAgencia entradaDeRaiz(const Json& raiz, const std::string& clave) {
    if (estadoDeRaiz(raiz, clave) != Estado::valido) return {};
    const Json* cuentas = Mensaje::objeto(raiz, "cuentas");
    const Json* objeto = cuentas != nullptr ? Mensaje::objeto(*cuentas, clave.c_str()) : nullptr;
    if (objeto == nullptr) return {};
    EntradaAgencia e;
    if (!objeto->contains("formato")) {
        // The earlier layout: the entry is the data itself, never uploaded.
        e.datos = *objeto;
        // The old layout kept no upload flag, so data holding any client or project counts as not
        // yet uploaded.
        e.pendiente = listaNoVacia(*objeto, "clientes") || listaNoVacia(*objeto, "proyectos");
        return e;
    }
    if (const Json* datos = Mensaje::objeto(*objeto, "datos")) e.datos = *datos;
    if (const Json* base = Mensaje::objeto(*objeto, "base")) e.base = *base;
    // The version is read only when it is a number; otherwise it stays 0.
    if (Mensaje::numero(*objeto, "version")) e.version = Mensaje::entero(*objeto, "version");
    e.pendiente = Mensaje::verdadero(*objeto, "pendiente");
    return e;
}

EntradaAgencia entradaDe(std::string_view texto, const std::string& clave) {
    const auto raiz = analizar(texto);
    return raiz ? entradaDeRaiz(*raiz, clave) : EntradaAgencia{};
}

}  // namespace sorvenia::LecturaAgencia
