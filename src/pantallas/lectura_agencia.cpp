#include "pantallas/lectura_agencia.h"

#include "comun/lectura_mensajes.h"

namespace sorvenia::LecturaAgencia {
namespace {

using Json = nlohmann::json;

// A layout number that says a newer build wrote it.
bool esPosterior(const Json& objeto, const char* clave) { return Mensaje::entero(objeto, clave) > formato; }

Json raizDe(std::string_view texto) {
    auto raiz = Json::parse(texto, nullptr, false);
    return raiz.is_object() ? raiz : Json::object();
}

bool listaNoVacia(const Json& objeto, const char* clave) {
    const Json* lista = Mensaje::lista(objeto, clave);
    return lista != nullptr && !lista->empty();
}

}  // namespace

Estado estadoDe(std::string_view texto, const std::string& clave) {
    const auto raiz = Json::parse(texto, nullptr, false);
    if (!raiz.is_object()) return Estado::ilegible;
    if (esPosterior(raiz, "version")) return Estado::posterior;
    const auto cuentas = raiz.find("cuentas");
    if (cuentas == raiz.end()) return Estado::valido;
    if (!cuentas->is_object()) return Estado::ilegible;
    const auto* entrada = Mensaje::objeto(*cuentas, clave.c_str());
    if (entrada != nullptr && esPosterior(*entrada, "formato")) return Estado::posterior;
    return Estado::valido;
}

EntradaAgencia entradaDe(std::string_view texto, const std::string& clave) {
    if (estadoDe(texto, clave) != Estado::valido) return {};
    const Json raiz = raizDe(texto);
    const Json* cuentas = Mensaje::objeto(raiz, "cuentas");
    const Json* objeto = cuentas != nullptr ? Mensaje::objeto(*cuentas, clave.c_str()) : nullptr;
    if (objeto == nullptr) return {};
    EntradaAgencia e;
    if (!objeto->contains("formato")) {
        // The earlier layout: the entry is the data itself, never uploaded.
        e.datos = *objeto;
        e.pendiente = listaNoVacia(*objeto, "clientes") || listaNoVacia(*objeto, "proyectos");
        return e;
    }
    if (const Json* datos = Mensaje::objeto(*objeto, "datos")) e.datos = *datos;
    if (const Json* base = Mensaje::objeto(*objeto, "base")) e.base = *base;
    if (Mensaje::numero(*objeto, "version")) e.version = Mensaje::entero(*objeto, "version");
    e.pendiente = Mensaje::verdadero(*objeto, "pendiente");
    return e;
}

}  // namespace sorvenia::LecturaAgencia
