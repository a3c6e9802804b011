/*
 * Byte-wise text helpers that test bytes against ASCII ranges themselves and call no ctype
 * function, so bytes above 0x7F, UTF-8 included, pass through them untouched.
 */
#include "comun/texto.h"

#include <algorithm>
#include <ctime>

namespace sorvenia {

std::string codificarURL(std::string_view texto, bool dejarBarras) {
    static constexpr char digitos[] = "0123456789ABCDEF";
    std::string salida;
    salida.reserve(texto.size());
    for (const char c : texto) {
        // Taking the byte as unsigned char keeps a byte above 0x7F from indexing digitos with a
        // negative value. For example, "é" in UTF-8 becomes "%C3%A9" and a space becomes "%20".
        const auto u = static_cast<unsigned char>(c);
        const bool libre = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || (dejarBarras && c == '/');
        if (libre) {
            salida.push_back(c);
        } else {
            salida.push_back('%');
            salida.push_back(digitos[u >> 4]);
            salida.push_back(digitos[u & 0xF]);
        }
    }
    return salida;
}

int valorHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string enMinusculas(std::string_view texto) {
    std::string r(texto);
    for (char& c : r)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return r;
}

bool contiene(std::string_view texto, std::string_view parte) { return texto.find(parte) != std::string_view::npos; }

bool igualSinMayusculas(std::string_view a, std::string_view b) {
    const auto menor = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Texts of different lengths differ at once; otherwise the bytes are compared pairwise after
    // lowering.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (menor(a[i]) != menor(b[i])) return false;
    return true;
}

std::string_view sinBlancosAlBorde(std::string_view texto) {
    while (!texto.empty() && (texto.front() == ' ' || texto.front() == '\t')) texto.remove_prefix(1);
    while (!texto.empty() && (texto.back() == ' ' || texto.back() == '\t')) texto.remove_suffix(1);
    return texto;
}

std::string fechaISO(std::chrono::system_clock::time_point instante) {
    const std::time_t segundos = std::chrono::system_clock::to_time_t(instante);
    std::tm utc{};
    gmtime_r(&segundos, &utc);
    char texto[32];
    // strftime returns how many bytes it wrote, and the string takes exactly those. The 32-byte
    // buffer has room for the 20 bytes a four-digit year gives.
    return {texto, std::strftime(texto, sizeof texto, "%Y-%m-%dT%H:%M:%SZ", &utc)};
}

std::vector<std::string_view> piezasNoVacias(std::string_view texto, char separador) {
    std::vector<std::string_view> piezas;
    std::size_t inicio = 0;
    // The `<=` lets a last piece with no separator after it be taken, and pieces between adjacent
    // separators are skipped. For example, "a::b:" split at ':' gives "a" and "b", and an empty
    // text gives none.
    while (inicio <= texto.size()) {
        const auto fin = std::min(texto.find(separador, inicio), texto.size());
        if (fin > inicio) piezas.push_back(texto.substr(inicio, fin - inicio));
        inicio = fin + 1;
    }
    return piezas;
}

}  // namespace sorvenia
