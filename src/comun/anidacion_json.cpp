#include "comun/anidacion_json.h"

namespace sorvenia {
namespace {

// Hands `f` each byte of `texto` outside strings (a string's opening quote
// included), until `f` answers true; whether it did.
template <class F>
bool algunoFuera(std::string_view texto, F&& f) {
    bool enCadena = false, escapada = false;
    for (char c : texto) {
        if (!enCadena) {
            enCadena = c == '"';
            if (f(c)) return true;
        } else if (escapada) {
            escapada = false;
        } else if (c == '\\') {
            escapada = true;
        } else if (c == '"') {
            enCadena = false;
        }
    }
    return false;
}

bool esBlanco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

bool anidacionExcede(std::string_view texto, std::size_t maximo) {
    std::size_t nivel = 0;
    return algunoFuera(texto, [&](char c) {
        if (c == '[' || c == '{') return ++nivel > maximo;
        if ((c == ']' || c == '}') && nivel > 0) --nivel;
        return false;
    });
}

bool valoresExceden(std::string_view texto, std::size_t maximo) {
    std::size_t valores = 1;
    bool recienAbierto = false;  // the last byte that is not blank opened an array or object
    return algunoFuera(texto, [&](char c) {
        if (esBlanco(c)) return false;
        if (recienAbierto && c != ']' && c != '}') ++valores;
        recienAbierto = c == '[' || c == '{';
        if (c == ',') ++valores;
        return valores > maximo;
    });
}

}  // namespace sorvenia
