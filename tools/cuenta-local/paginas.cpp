/*
 * Builds the account site's HTML pages and serves files from the data folder. documento frames
 * every page, and noEncontrada is its 404. The three file routes split the path with partir, check
 * each piece with rutaRelativaSegura, and hand the folder and the rest to fichero, which streams
 * the file with a type chosen by its extension.
 */
#include "paginas.h"

#include <array>

#include "comun/servidor_http/cuerpo_http.h"
#include "utiles.h"

namespace sorvenia::cuenta_local {

// The title is escaped in both places, but cuerpo goes in as given, so callers pass HTML they
// built and escaped themselves.
std::string documento(const std::string& titulo, const std::string& cuerpo) {
    return "<!doctype html><html lang=\"es\"><meta charset=\"utf-8\"><title>" + escaparHTML(titulo) + "</title>\n<h1>" +
           escaparHTML(titulo) + "</h1>\n" + cuerpo + "\n</html>\n";
}

namespace {

std::string tipoDe(const std::filesystem::path& ruta) {
    // The path's extension is compared exactly as written against each entry in turn, so ".jpeg"
    // matches nothing here.
    static const std::array<std::pair<const char*, const char*>, 10> tipos{{
        {".html", "text/html; charset=utf-8"}, {".css", "text/css"},       {".js", "text/javascript"},
        {".json", "application/json"},         {".svg", "image/svg+xml"}, {".png", "image/png"},
        {".jpg", "image/jpeg"},                {".webp", "image/webp"},   {".mp4", "video/mp4"},
        {".txt", "text/plain; charset=utf-8"},
    }};
    for (const auto& [extension, tipo] : tipos)
        if (ruta.extension() == extension) return tipo;
    // A file with no listed extension, or none at all, goes out as opaque bytes.
    return "application/octet-stream";
}

// A file under `carpeta` named by the rest of the path ("" or ".../" is the
// folder's index.html), sent as it is from the disk as the client takes it:
// a download of many megabytes costs the service no memory.
Respuesta fichero(const std::filesystem::path& carpeta, std::string resto) {
    // The index name is added before the check, so it is checked too: "docs/" becomes
    // "docs/index.html".
    if (resto.empty() || resto.back() == '/') resto += "index.html";
    if (!rutaRelativaSegura(resto)) return noEncontrada();
    auto cuerpo = cuerpoDeFichero(carpeta / resto);
    // When cuerpoDeFichero gives no source, the answer is the same 404 as for a refused path.
    if (!cuerpo) return noEncontrada();
    // The type comes from resto's extension, and cuerpo stays empty because the body travels in
    // r.fichero.
    Respuesta r{200, "", tipoDe(resto), {}};
    r.fichero = std::move(cuerpo);
    return r;
}

// "/prefijo/<a>/<resto>": the segment <a> and the rest, or nothing.
std::optional<std::pair<std::string, std::string>> partir(const std::string& ruta, const std::string& prefijo) {
    // The rfind at 0 tests for the prefix. For example, "/p/abc/img/a.png" with "/p/" gives
    // {"abc", "img/a.png"}, while "/p/abc" with no later slash gives nothing, so the file routes
    // answer 404.
    if (ruta.rfind(prefijo, 0) != 0) return std::nullopt;
    const auto barra = ruta.find('/', prefijo.size());
    if (barra == std::string::npos) return std::nullopt;
    return std::make_pair(ruta.substr(prefijo.size(), barra - prefijo.size()), ruta.substr(barra + 1));
}

}  // namespace

Respuesta noEncontrada() { return respuestaHTML(documento("No encontrado", "<p>Aquí no hay nada.</p>"), 404); }

Respuesta paginaDeInicio(Estado&, const Peticion&) {
    return respuestaHTML(
        documento("Cuenta local de Sorvenia",
                  "<p>Servicio de cuenta local para Sorvenia Code. <a href=\"/panel/\">Panel</a></p>"));
}

Respuesta paginaDeEntrada(Estado&, const Peticion&) {
    return respuestaHTML(documento("Inicia sesión", "<p>Entra desde Sorvenia Code.</p>"));
}

Respuesta foto(Estado&, const Peticion& p) {
    // Without q, the word "foto" is drawn.
    const auto q = p.consulta.count("q") ? p.consulta.at("q") : std::string("foto");
    // The hue is the hash of the words modulo 360, so the same words give the same colour while
    // the process runs.
    const std::string tono = std::to_string(std::hash<std::string>{}(q) % 360);
    return {200,
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1200\" height=\"800\" viewBox=\"0 0 1200 800\">"
            "<rect width=\"1200\" height=\"800\" fill=\"hsl(" + tono + ",45%,55%)\"/>"
            "<text x=\"600\" y=\"410\" font-family=\"sans-serif\" font-size=\"48\" text-anchor=\"middle\" fill=\"#fff\">" +
                escaparHTML(q) + "</text></svg>",
            "image/svg+xml",
            {}};
}

Respuesta ficheroDePrevia(Estado& e, const Peticion& p) {
    const auto previa = partir(p.ruta, "/p/");
    // An empty slug, as in "/p//x", or one the check refuses, gets 404 before any folder is looked
    // up.
    if (!previa || previa->first.empty() || !rutaRelativaSegura(previa->first)) return noEncontrada();
    return fichero(e.almacen.carpetaPrevia(previa->first), previa->second);
}

Respuesta ficheroDeSitio(Estado& e, const Peticion& p) {
    const auto sitio = partir(p.ruta, "/sitios/");
    if (!sitio || sitio->first.empty() || !rutaRelativaSegura(sitio->first)) return noEncontrada();
    return fichero(e.almacen.carpeta() / "sitios" / sitio->first, sitio->second);
}

// The application's builds and their update feeds, as dropped in the data folder.
Respuesta descarga(Estado& e, const Peticion& p) {
    // The prefix is cut by its length, so a bare "/descargas/" leaves an empty rest and serves
    // index.html.
    return fichero(e.almacen.carpeta() / "descargas", p.ruta.substr(std::string_view("/descargas/").size()));
}

}  // namespace sorvenia::cuenta_local
