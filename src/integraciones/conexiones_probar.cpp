// The test of one stored connection, and the search for its logo.
#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "cuenta/direccion_cuenta.h"
#include "cuenta/llavero.h"
#include "ias/deteccion.h"
#include "integraciones/conexiones.h"
#include "integraciones/texto_integraciones.h"
#include "plataforma/http.h"

namespace sorvenia::Conexiones {
namespace {

// Lowers ASCII letters only; any other byte, including each byte of a multibyte UTF-8 character,
// is kept unchanged.
std::string minusculas(std::string t) {
    for (char& c : t)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return t;
}

// The MCP revision the application's own server announces.
constexpr const char* revisionMCP = "2025-06-18";

// Sends MCP's initialize request as a JSON-RPC POST to the stored address, with the keychain
// secret as a header if there is one. It succeeds only on a 2xx answer whose text names serverInfo
// or protocolVersion.
Tarea<Prueba> probarHTTP(Conexion c) {
    // Rejecting an address without a host here lets the no-answer message below dereference
    // direccion::host(c.url) directly.
    if (!direccion::esURL(c.url) || !direccion::host(c.url)) co_return Prueba{false, "Dirección no válida."};
    PeticionHTTP p;
    p.metodo = "POST";
    p.url = c.url;
    p.tiempoLimite = 12;
    p.tiempoTotal = 12;
    // 1024 × 1024 = 1,048,576 bytes is the most of the answer that is read.
    p.limiteBytes = 1024u * 1024u;
    // The server may answer initialize as plain JSON or as an event stream; the substring check
    // below works on either.
    p.cabeceras = {{"Content-Type", "application/json"}, {"Accept", "application/json, text/event-stream"}};
    // The keychain is read off the calling thread, and only the id is captured.
    const auto secreto = co_await enSegundoPlano([id = c.id] { return Llavero::leer("conexion:" + id); });
    if (secreto && !secreto->empty()) {
        // For example, header "Authorization" with secret "abc" sends "Bearer abc", while "Bearer
        // abc" is sent as it is. Any other header name, such as "X-Api-Key", gets the secret
        // unchanged. For a secret shorter than 7 bytes, substr yields the whole secret.
        const bool anteponer =
            minusculas(c.cabecera) == "authorization" && minusculas(secreto->substr(0, 7)) != "bearer ";
        p.cabeceras.emplace_back(c.cabecera, anteponer ? "Bearer " + *secreto : *secreto);
    }
    p.cuerpo = nlohmann::json{{"jsonrpc", "2.0"},
                              {"id", 1},
                              {"method", "initialize"},
                              {"params",
                               {{"protocolVersion", revisionMCP},
                                {"capabilities", nlohmann::json::object()},
                                {"clientInfo", {{"name", "sorvenia-code"}, {"version", "1.0"}}}}}}
                   .dump();
    const auto r = co_await pedirAsync(std::move(p));
    // What was tried, what failed and what the user can check.
    if (!r)
        co_return Prueba{false, "Sin respuesta de " + *direccion::host(c.url) +
                                    " al saludo de MCP (initialize por POST a la dirección guardada). " +
                                    r.fallo().mensaje + " Revisa la dirección y que el servidor esté en marcha."};
    const std::string status = std::to_string(r->status);
    // 401 and 403 are told apart from other errors because they mean the server answered but
    // refused the credentials.
    if (r->status == 401 || r->status == 403)
        co_return Prueba{false, "Responde, pero rechaza el token (" + status + ")."};
    if (r->status < 200 || r->status > 299) co_return Prueba{false, "Responde con error " + status + "."};
    // Only the first 4000 bytes, cut as UTF-8, are searched. It is a substring match, not a parse
    // of the JSON-RPC result.
    const std::string texto = TextoIntegraciones::extractoUtf8(r->cuerpo, 4000);
    if (texto.find("serverInfo") != std::string::npos || texto.find("protocolVersion") != std::string::npos)
        co_return Prueba{true, "Funciona: es un servidor MCP y acepta la conexión."};
    co_return Prueba{false, "Responde (no he podido confirmar que sea MCP)."};
}

// Checks whether the command of a "mcp-orden" connection can be run on this computer.
bool instalada(const std::string& orden) {
    // A command given by its path is that file; only a bare name is looked
    // up in the search path.
    if (orden.find('/') != std::string::npos) {
        std::error_code ec;
        // The error_code keeps the filesystem call from throwing. access with X_OK requires the
        // file to be executable by this process.
        return std::filesystem::is_regular_file(orden, ec) && ::access(orden.c_str(), X_OK) == 0;
    }
    return IAsLocales::buscar(orden).has_value();
}

// The kind of picture the bytes hold, as the logo's extension.
std::optional<std::string> extensionImagen(const std::string& b) {
    if (b.starts_with("\x89PNG\r\n\x1a\n")) return "png";
    // The 4-byte header of an ICO file, and more than those 4 bytes.
    if (b.size() > 4 && b.compare(0, 4, std::string("\0\0\1\0", 4)) == 0) return "ico";
    // An SVG is recognised case-insensitively by "<svg" anywhere in its first 256 bytes.
    const std::string inicio = minusculas(b.substr(0, 256));
    if (inicio.find("<svg") != std::string::npos) return "svg";
    return std::nullopt;
}

}  // namespace

// Loads the list off-thread, finds the connection by id and tests it by its type. Any type other
// than the two MCP ones is judged only by whether a non-empty secret is stored.
Tarea<Prueba> probar(std::string id) {
    const auto todas = co_await enSegundoPlano([] { return lista(); });
    const auto it = std::find_if(todas.begin(), todas.end(), [&](const Conexion& c) { return c.id == id; });
    if (it == todas.end()) co_return Prueba{false, "No existe."};
    const Conexion c = *it;
    if (c.tipo == "mcp-http") co_return co_await probarHTTP(c);
    if (c.tipo == "mcp-orden") {
        const bool hay = co_await enSegundoPlano([orden = c.orden] { return instalada(orden); });
        if (hay) co_return Prueba{true, "La orden «" + c.orden + "» está instalada en este ordenador."};
        co_return Prueba{false, "No encuentro «" + c.orden + "» en este ordenador (¿está instalado?)."};
    }
    const auto secreto = co_await enSegundoPlano([id] { return Llavero::leer("conexion:" + id); });
    if (secreto && !secreto->empty()) co_return Prueba{true, "Clave guardada en el llavero."};
    co_return Prueba{false, "No hay clave guardada."};
}

Tarea<void> buscarLogo(Conexion c) {
    // The site's own icon: the favicon at the root of the server's host.
    if (c.tipo != "mcp-http" || !direccion::host(c.url)) co_return;
    const auto host = *direccion::host(c.url);
    const auto desdeHost = c.url.find(host);
    const auto finHost = c.url.find('/', desdeHost + host.size());
    PeticionHTTP p;
    p.url = c.url.substr(0, finHost) + "/favicon.ico";
    p.tiempoLimite = 5;
    p.tiempoTotal = 8;
    p.limiteBytes = 256u * 1024u;
    p.seguirRedirecciones = true;
    const auto r = co_await pedirAsync(std::move(p));
    // Every failure ends quietly, and no logo file is written.
    if (!r || r->status < 200 || r->status > 299) co_return;
    const auto extension = extensionImagen(r->cuerpo);
    if (!extension) co_return;
    // The bytes are copied into the task and written as carpetaLogos()/<id>.<ext>.
    co_await enSegundoPlano([id = c.id, ext = *extension, bytes = r->cuerpo] {
        std::ofstream(carpetaLogos() / (id + "." + ext), std::ios::binary) << bytes;
    });
}

}  // namespace sorvenia::Conexiones
