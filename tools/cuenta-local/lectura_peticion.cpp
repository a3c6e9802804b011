/*
 * Turns the raw header block into a Peticion. The request target is split at the first '?', and
 * the path and the query are decoded separately. A form body is parsed when the Content-Type
 * starts with the urlencoded type. The Bearer key, the cookies and the other headers are taken
 * from the first value of each; the header lookups come from marco_http's lineaDePeticion and
 * valoresCabecera.
 */
#include "lectura_peticion.h"

#include <algorithm>
#include <optional>

#include "comun/servidor_http/marco_http.h"
#include "comun/texto.h"

namespace sorvenia::cuenta_local {
namespace {

// "%XX" decoded, and "+" as a space where `mas` says so (a query, a form);
// anything else as it is.
std::string decodificar(std::string_view texto, bool mas) {
    std::string salida;
    // "a%2Fb" becomes "a/b". A '%' not followed by two hex digits ("%4", "%zz") is kept literally,
    // and a decoded byte may have any value, NUL included.
    for (std::size_t i = 0; i < texto.size(); ++i) {
        // '+' becomes a space only in queries and forms; a path keeps its '+'.
        if (mas && texto[i] == '+') {
            salida.push_back(' ');
        } else if (texto[i] == '%' && i + 2 < texto.size() && valorHex(texto[i + 1]) >= 0 &&
                   valorHex(texto[i + 2]) >= 0) {
            salida.push_back(static_cast<char>(valorHex(texto[i + 1]) * 16 + valorHex(texto[i + 2])));
            i += 2;
        } else {
            salida.push_back(texto[i]);
        }
    }
    return salida;
}

// "a=1&b=2" decoded; the first item of each name counts.
std::map<std::string, std::string> decodificarConsulta(std::string_view texto) {
    std::map<std::string, std::string> items;
    while (!texto.empty()) {
        // With no '&' left, find gives npos and the min makes the rest of the text the last pair.
        const auto fin = std::min(texto.find('&'), texto.size());
        const auto par = texto.substr(0, fin);
        if (!par.empty()) {
            // A pair with no '=' becomes a name with an empty value: "a&b=2" gives {a:"", b:"2"}.
            const auto igual = std::min(par.find('='), par.size());
            // emplace never overwrites, so "a=1&a=2" keeps a=1.
            items.emplace(decodificar(par.substr(0, igual), true),
                          igual < par.size() ? decodificar(par.substr(igual + 1), true) : "");
        }
        // Drops the pair and its '&'; the min stops at the end of the text.
        texto.remove_prefix(std::min(fin + 1, texto.size()));
    }
    return items;
}

// "a=1; b=2"
std::map<std::string, std::string> decodificarCookies(std::string_view texto) {
    std::map<std::string, std::string> cookies;
    for (const auto pieza : piezasNoVacias(texto, ';')) {
        // Leading spaces are stripped from each piece; the value is kept as sent.
        const std::string_view par = pieza.substr(std::min(pieza.find_first_not_of(' '), pieza.size()));
        if (const auto igual = par.find('='); igual != std::string_view::npos)
            cookies[std::string(par.substr(0, igual))] = std::string(par.substr(igual + 1));
    }
    return cookies;
}

std::vector<std::string> copias(const std::vector<std::string_view>& valores) {
    return {valores.begin(), valores.end()};
}

// The first line's value of a header, or nothing when it was not sent.
std::optional<std::string> unValor(std::string_view cabecera, std::string_view nombre) {
    const auto valores = valoresCabecera(cabecera, nombre);
    // Unlike primerValor, this tells a header that was not sent from one sent empty.
    return valores.empty() ? std::nullopt : std::optional<std::string>(valores.front());
}

}  // namespace

std::string primerValor(std::string_view cabecera, std::string_view nombre) {
    const auto valores = valoresCabecera(cabecera, nombre);
    return valores.empty() ? std::string() : std::string(valores.front());
}

Peticion peticionDe(std::string_view cabecera, std::string cuerpo) {
    const LineaPeticion linea = lineaDePeticion(cabecera);
    Peticion p;
    p.metodo = linea.metodo;
    const std::string_view destino = linea.destino;
    const std::size_t q = std::min(destino.find('?'), destino.size());
    // The path is split off before decoding, so "%3F" stays in the path as a '?'.
    p.ruta = decodificar(destino.substr(0, q), false);
    if (q < destino.size()) p.consulta = decodificarConsulta(destino.substr(q + 1));
    p.cuerpo = std::move(cuerpo);
    p.tipo = primerValor(cabecera, "content-type");
    // A prefix test, so "application/x-www-form-urlencoded; charset=utf-8" also counts.
    if (p.tipo.rfind("application/x-www-form-urlencoded", 0) == 0) p.formulario = decodificarConsulta(p.cuerpo);
    // The scheme must be exactly "Bearer " (case and single space included); the key is the rest,
    // verbatim.
    if (const std::string autorizacion = primerValor(cabecera, "authorization"); autorizacion.rfind("Bearer ", 0) == 0)
        p.clave = autorizacion.substr(7);
    p.host = primerValor(cabecera, "host");
    // Built from the Host as sent; miniaturas.cpp builds thumbnail links on it.
    p.base = "http://" + p.host;
    p.prefiere = primerValor(cabecera, "prefer");
    // A missing Cookie header gives "" and so no cookies.
    p.cookies = decodificarCookies(primerValor(cabecera, "cookie"));
    p.origen = unValor(cabecera, "origin");
    p.sitio = unValor(cabecera, "sec-fetch-site");
    return p;
}

EnvioDelCuerpo envioDe(std::string_view cabecera) {
    return {std::string(lineaDePeticion(cabecera).metodo), copias(valoresCabecera(cabecera, "content-encoding")),
            copias(valoresCabecera(cabecera, "transfer-encoding")),
            copias(valoresCabecera(cabecera, "content-length"))};
}

std::map<std::string, std::string> cabecerasParaRegistro(std::string_view cabecera) {
    std::map<std::string, std::string> c;
    for (const auto& [nombre, clave] :
         {std::pair{"Authorization", "authorization"}, std::pair{"Content-Type", "content-type"},
          std::pair{"User-Agent", "user-agent"}, std::pair{"Prefer", "prefer"}}) {
        const auto valores = valoresCabecera(cabecera, clave);
        // Only the first value of each header is logged, under its capitalised name.
        if (!valores.empty()) c[nombre] = valores.front();
    }
    return c;
}

}  // namespace sorvenia::cuenta_local
