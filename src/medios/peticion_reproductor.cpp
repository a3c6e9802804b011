/*
 * Decides, from a client's first bytes, whether the player's door refuses, redirects or forwards a
 * request. vetar waits for the blank line that ends the head and checks the request line and each
 * header line strictly. It then looks for the secret in the path, or failing that in a Referer. A
 * forwarded head is rebuilt without the secret and, unless it asks for an upgrade, with its
 * connection headers replaced by "Connection: close". The helpers only view the received bytes, so
 * every field points into vetar's input.
 */
#include "medios/peticion_reproductor.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <optional>
#include <vector>

namespace sorvenia::PeticionReproductor {
namespace {

using Tipo = Veredicto::Tipo;

// The blank line that ends the head; its four bytes count toward the head's length and toward
// consumidos.
constexpr std::string_view finCabecera = "\r\n\r\n";

Veredicto responder(std::string cabecera) { return {Tipo::responder, std::move(cabecera), 0}; }

Veredicto prohibido() {
    return responder("HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

// Compares without stopping at the first difference, so the time taken
// tells nothing of how much of a guess was right.
bool iguales(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    unsigned char diferencia = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        diferencia |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diferencia == 0;
}

bool igualSinMayusculas(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool contieneSinMayusculas(std::string_view texto, std::string_view palabra) {
    std::string t(texto);
    std::string p(palabra);
    for (auto& c : t) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (auto& c : p) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return t.find(p) != std::string::npos;
}

// A token of HTTP (a method, a header name).
bool esToken(std::string_view t) {
    if (t.empty()) return false;
    return std::all_of(t.begin(), t.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isalnum(u) || std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

// A request target in origin form: "/" then visible ASCII only.
bool esRuta(std::string_view t) {
    if (t.empty() || t.front() != '/') return false;
    return std::all_of(t.begin(), t.end(), [](char c) { return c > 0x20 && c < 0x7f; });
}

// The rest of `ruta` after "/<secreto>" when it is under the secret (then
// empty, or starting with "/" or "?"); nothing otherwise.
std::optional<std::string_view> bajoSecreto(std::string_view ruta, std::string_view secreto) {
    // With secret "k": "/k/a" gives "/a", "/k?x" gives "?x" and "/k" gives "". "/kx" and "/j/a"
    // give nothing. A path shorter than "/" plus the secret is refused before any comparison.
    if (ruta.size() < 1 + secreto.size() || ruta.front() != '/') return std::nullopt;
    if (!iguales(ruta.substr(1, secreto.size()), secreto)) return std::nullopt;
    const auto resto = ruta.substr(1 + secreto.size());
    if (!resto.empty() && resto.front() != '/' && resto.front() != '?') return std::nullopt;
    return resto;
}

// A header line split at its first colon: nombre and the trimmed valor are used for matching, and
// linea is the whole line, forwarded unchanged.
struct Campo {
    std::string_view nombre;
    std::string_view valor;
    std::string_view linea;
};

std::string_view recortar(std::string_view v) {
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    return v;
}

// The path of an absolute http URL ("http://host:port/a/b?c" → "/a/b?c").
std::optional<std::string_view> rutaDeURL(std::string_view url) {
    constexpr std::string_view esquema = "http://";
    if (url.size() < esquema.size() || !igualSinMayusculas(url.substr(0, esquema.size()), esquema))
        return std::nullopt;
    const auto resto = url.substr(esquema.size());
    const auto barra = resto.find('/');
    if (barra == std::string_view::npos) return std::nullopt;
    return resto.substr(barra);
}

}  // namespace

Veredicto vetar(std::string_view recibido, std::string_view secreto) {
    const auto fin = recibido.find(finCabecera);
    if (fin == std::string_view::npos)
        return recibido.size() >= cabeceraMaxima ? prohibido() : Veredicto{};
    if (secreto.empty() || fin + finCabecera.size() > cabeceraMaxima) return prohibido();
    // Keeping the last line's CRLF lets the loop below split every line at its own CRLF, so corte
    // is never npos there.
    const auto cabecera = recibido.substr(0, fin + 2);  // every line with its CRLF

    // The request line: METHOD SP target SP HTTP/1.x
    const auto finLinea = cabecera.find("\r\n");
    const auto linea = cabecera.substr(0, finLinea);
    const auto e1 = linea.find(' ');
    const auto e2 = e1 == std::string_view::npos ? e1 : linea.find(' ', e1 + 1);
    // Exactly two spaces: "GET /k/a HTTP/1.1" splits into method, target and version. A line with
    // one space, or with three, is refused.
    if (e2 == std::string_view::npos || linea.find(' ', e2 + 1) != std::string_view::npos) return prohibido();
    const auto metodo = linea.substr(0, e1);
    const auto ruta = linea.substr(e1 + 1, e2 - e1 - 1);
    const auto version = linea.substr(e2 + 1);
    if (!esToken(metodo) || !esRuta(ruta) || (version != "HTTP/1.1" && version != "HTTP/1.0")) return prohibido();

    std::vector<Campo> campos;
    for (auto resto = cabecera.substr(finLinea + 2); !resto.empty();) {
        const auto corte = resto.find("\r\n");
        const auto l = resto.substr(0, corte);
        resto.remove_prefix(corte + 2);
        const auto dos = l.find(':');
        // A folded line or one without a name reads differently to others.
        if (dos == std::string_view::npos || !esToken(l.substr(0, dos))) return prohibido();
        const auto valor = recortar(l.substr(dos + 1));
        if (std::any_of(valor.begin(), valor.end(), [](char c) { return c == '\r' || c == '\n' || c == '\0'; }))
            return prohibido();
        campos.push_back({l.substr(0, dos), valor, l});
    }

    const auto resto = bajoSecreto(ruta, secreto);
    if (!resto) {
        // A file the player's own pages name by its absolute path.
        for (const auto& c : campos) {
            if (!igualSinMayusculas(c.nombre, "Referer")) continue;
            const auto de = rutaDeURL(c.valor);
            // A Referer whose path is under the secret sends a request for "/player.js" to
            // "/k/player.js"; 307 keeps the method. The same request without such a Referer gets
            // 403.
            if (de && bajoSecreto(*de, secreto))
                return responder("HTTP/1.1 307 Temporary Redirect\r\nLocation: /" + std::string(secreto) +
                                 std::string(ruta) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }
        return prohibido();
    }
    // "/k" alone is redirected to "/k/", so that the page's relative addresses resolve under the
    // secret.
    if (resto->empty())
        return responder("HTTP/1.1 301 Moved Permanently\r\nLocation: /" + std::string(secreto) +
                         "/\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");

    bool mejora = false;
    for (const auto& c : campos)
        if (igualSinMayusculas(c.nombre, "Connection") && contieneSinMayusculas(c.valor, "upgrade")) mejora = true;
    // The secret leaves the path: "/k/a?b" goes on as "/a?b", and "/k?x" as "/?x".
    std::string nueva = std::string(metodo) + " " + (resto->front() == '?' ? "/" : "") + std::string(*resto) + " " +
                        std::string(version) + "\r\n";
    // Without an upgrade, the hop headers are dropped and "Connection: close" is added below, so
    // the player ends the connection after one answer. With an upgrade, every header goes on as it
    // was sent.
    for (const auto& c : campos) {
        if (!mejora && (igualSinMayusculas(c.nombre, "Connection") || igualSinMayusculas(c.nombre, "Keep-Alive") ||
                        igualSinMayusculas(c.nombre, "Proxy-Connection")))
            continue;
        nueva.append(c.linea).append("\r\n");
    }
    if (!mejora) nueva += "Connection: close\r\n";
    nueva += "\r\n";
    // consumidos covers the head and its blank line, so the caller can forward whatever followed
    // them byte for byte.
    return {Tipo::reenviar, std::move(nueva), fin + finCabecera.size()};
}

}  // namespace sorvenia::PeticionReproductor
