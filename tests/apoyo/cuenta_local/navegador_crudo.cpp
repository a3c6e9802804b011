/*
 * Sends hand-written HTTP requests through preguntar and parses the raw bytes back into a
 * RespuestaCruda: the status from the first line, each header line into a multimap with
 * lower-cased names, and the body after the blank line. The panel helpers chain these calls: they
 * get a session link from the API, open it for the cookie, then use the cookie to fetch a checkout
 * page and pull its form token.
 */
#include "navegador_crudo.h"

#include <algorithm>
#include <cctype>
#include <fstream>

#include <nlohmann/json.hpp>

#include "cliente_tcp.h"
#include "comun/texto.h"
#include "patrones.h"
#include "servicio_local_prueba.h"

namespace sorvenia::prueba {
namespace {

// The cast to unsigned char is needed because passing tolower a negative char (a byte above 127)
// is undefined.
std::string minusculas(std::string texto) {
    std::transform(texto.begin(), texto.end(), texto.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texto;
}

RespuestaCruda leerCruda(const std::string& crudo) {
    RespuestaCruda r;
    // With no blank line, fin is npos: the whole text becomes the head and the body stays empty.
    const auto fin = crudo.find("\r\n\r\n");
    const std::string cabeza = crudo.substr(0, fin);
    // status stays 0 when there is no HTTP/1.1 status line, for example when the reply is empty
    // because the connection closed.
    if (const auto m = buscar(cabeza, "^HTTP/1\\.1 ([0-9]{3})")) r.status = std::stoi((*m)[1]);
    // Each match starts at a CRLF, so the status line is never taken as a header. The space after
    // the colon is optional.
    for (const auto& linea : buscarTodas(cabeza, "\r\n([^:\r\n]+): ?([^\r\n]*)"))
        r.cabeceras.emplace(minusculas(linea[1]), linea[2]);
    if (fin != std::string::npos) r.cuerpo = crudo.substr(fin + 4);
    return r;
}

}  // namespace

std::string RespuestaCruda::cabecera(const std::string& nombre) const {
    const auto it = cabeceras.find(minusculas(nombre));
    return it == cabeceras.end() ? "" : it->second;
}

std::vector<std::string> RespuestaCruda::todas(const std::string& nombre) const {
    std::vector<std::string> valores;
    // Lines with the same name keep their arrival order, because the multimap inserts equal keys
    // at the end of their range.
    const auto [desde, hasta] = cabeceras.equal_range(minusculas(nombre));
    for (auto it = desde; it != hasta; ++it) valores.push_back(it->second);
    return valores;
}

std::string RespuestaCruda::codigo() const {
    // With exceptions off, bad JSON gives a discarded value that is not an object, so the result
    // is "". A missing path gives the default "".
    const auto j = nlohmann::json::parse(cuerpo, nullptr, false);
    return j.is_object() ? j.value("/error/code"_json_pointer, std::string()) : "";
}

RespuestaCruda pedirCrudo(std::uint16_t puerto, const std::string& metodo, const std::string& ruta,
                          std::vector<std::string> cabeceras, const std::string& cuerpo) {
    // The name must be followed directly by a colon, ignoring case, so a "Hostname:" line does not
    // count as a Host line.
    const auto tiene = [&](const std::string& nombre) {
        return std::any_of(cabeceras.begin(), cabeceras.end(),
                           [&](const std::string& c) { return minusculas(c).starts_with(nombre + ":"); });
    };
    // Host is put first, where a browser writes it.
    if (!tiene("host")) cabeceras.insert(cabeceras.begin(), "Host: 127.0.0.1:" + std::to_string(puerto));
    // One request a connection: the answer is read to the connection's end.
    if (!tiene("connection")) cabeceras.push_back("Connection: close");
    return leerCruda(preguntar(puerto, peticionHTTP(metodo, ruta, cuerpo, cabeceras)));
}

std::string entrarEnElPanelComoAna(ServicioLocalPrueba& servicio, const std::string& ir) {
    const auto sesion = servicio.pedirComoAna("POST", "accion=sesion", nlohmann::json{{"ir", ir}}.dump());
    const auto url = nlohmann::json::parse(sesion.cuerpo, nullptr, false).value("url", std::string());
    // A link that is not on this service's base returns "" without opening anything.
    if (!url.starts_with(servicio.base())) return "";
    // Only the path after the base is requested, with the Sec-Fetch values of a URL opened
    // directly in the browser.
    const auto entrada = pedirCrudo(servicio.puerto(), "GET", url.substr(servicio.base().size()),
                                    {"Sec-Fetch-Site: none", "Sec-Fetch-Mode: navigate", "Sec-Fetch-Dest: document"});
    // Keeps only the panel= pair before the first ';', dropping the cookie's attributes.
    const auto galleta = buscar(entrada.cabecera("Set-Cookie"), "^(panel=[^;]*)");
    return galleta ? (*galleta)[1] : "";
}

std::string fichaDelPanel(const ServicioLocalPrueba& servicio, const std::string& cookie) {
    const auto pagina = pedirCrudo(servicio.puerto(), "GET", "/panel/checkout.php?pack=tarvel&pack_dominio=x.example",
                                   {"Cookie: " + cookie, "Sec-Fetch-Site: same-origin"});
    const auto ficha = buscar(pagina.cuerpo, "name=\"ficha\" value=\"([^\"]*)\"");
    return ficha ? (*ficha)[1] : "";
}

std::vector<std::string> dominiosDeAna(const ServicioLocalPrueba& servicio) {
    std::vector<std::string> dominios;
    // A missing or malformed file parses to a non-object, which gives an empty list.
    const auto cuentas = nlohmann::json::parse(std::ifstream(servicio.datos() / "cuentas.json"), nullptr, false);
    if (!cuentas.is_object()) return dominios;
    // Only customer id 1 is read; a customer without hostings adds nothing.
    for (const auto& c : cuentas.value("clientes", nlohmann::json::array()))
        if (c.value("id", 0) == 1)
            for (const auto& h : c.value("hostings", nlohmann::json::array()))
                dominios.push_back(h.value("dominio", ""));
    return dominios;
}

}  // namespace sorvenia::prueba
