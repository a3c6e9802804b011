// Designs: open, save with version checks, delete, photos, previews, scene
// files and publication to a hosting service.
#include <re2/re2.h>

#include "acciones.h"
#include "comun/codigos_cuenta.h"
#include "comun/coincidencias.h"
#include "utiles.h"

namespace sorvenia::cuenta_local {
namespace {

using nlohmann::json;

// 4 MiB on the raw body; larger saves get a bare 413 before parsing.
constexpr std::size_t disenoMaximo = 4u * 1024u * 1024u;
// 7 * 24 * 3600 = 604800, handed to fechaTexto for the preview's expiry text.
constexpr std::int64_t vidaPrevia = 7 * 24 * 3600;

// The design named by the body's "id", or nothing.
std::optional<json> disenoDelCuerpo(Estado& e, const json& cuerpo, const json& cliente) {
    if (!cuerpo.contains("id") || !cuerpo["id"].is_string()) return std::nullopt;
    return e.almacen.diseno(idDe(cliente), cuerpo["id"]);
}

// Linear scan; the first design whose "cliente_ref" equals ref wins.
std::optional<json> porReferencia(Estado& e, const json& cliente, const std::string& ref) {
    for (auto& d : e.almacen.disenos(idDe(cliente)))
        if (d.value("cliente_ref", "") == ref) return d;
    return std::nullopt;
}

// Shape of a save body: "nombre" a string, "doc" present with any type, "id", "miniatura" and
// "cliente_ref" absent, null or string, and "version" absent or an integer.
bool tiposDeGuardado(const json& c) {
    const auto textoOpcional = [&](const char* k) { return !c.contains(k) || c[k].is_string() || c[k].is_null(); };
    return c.contains("nombre") && c["nombre"].is_string() && c.contains("doc") && textoOpcional("id") &&
           textoOpcional("miniatura") && textoOpcional("cliente_ref") &&
           (!c.contains("version") || c["version"].is_number_integer());
}

// Version 0 so that guardar's increment stores the first version as 1; guardar fills nombre, doc
// and modificado afterwards.
json disenoNuevo(const json& cuerpo, const std::string& fecha) {
    json d{{"id", azarHex(8)}, {"version", 0}, {"creado", fecha}};
    if (cuerpo.contains("cliente_ref") && cuerpo["cliente_ref"].is_string()) d["cliente_ref"] = cuerpo["cliente_ref"];
    return d;
}

// How many designs the customer's plan holds ("max_disenos"); none: no limit.
std::optional<std::size_t> limiteDeDisenos(const json& cliente) {
    const auto it = cliente.find("max_disenos");
    if (it == cliente.end() || !it->is_number_unsigned()) return std::nullopt;
    return it->get<std::size_t>();
}

// Counts paths ending in ".html" and longer than that suffix: {"index.html", "a/b.html", "x.css"}
// gives 2.
std::int64_t paginasEn(const std::map<std::string, std::string>& archivos) {
    std::int64_t n = 0;
    for (const auto& [ruta, texto] : archivos)
        if (ruta.size() > 5 && ruta.compare(ruta.size() - 5, 5, ".html") == 0) ++n;
    return n;
}

// The folder is wiped first so files from an earlier write do not survive; a removal error is
// ignored. Writing stops at the first failure and returns false, leaving the files written so far.
bool escribirArchivos(const std::filesystem::path& carpeta, const std::map<std::string, std::string>& archivos) {
    std::error_code error;
    std::filesystem::remove_all(carpeta, error);
    for (const auto& [ruta, texto] : archivos)
        if (!escribirFichero(carpeta / ruta, texto)) return false;
    return true;
}

// servicio must be a JSON integer; the first hosting whose "id" equals it is returned.
std::optional<json> hostingDe(const json& cliente, const json& servicio) {
    if (!servicio.is_number_integer()) return std::nullopt;
    for (const auto& h : cliente.value("hostings", json::array()))
        if (h.value("id", std::int64_t{-1}) == servicio.get<std::int64_t>()) return h;
    return std::nullopt;
}

}  // namespace

Respuesta abrir(Estado& e, const Peticion& p, const json& cliente) {
    // consulta.at requires an "id" in the query.
    const auto d = e.almacen.diseno(idDe(cliente), p.consulta.at("id"));
    if (!d) return disenoNoExiste();
    json r{{"diseno", {{"id", (*d)["id"]}, {"nombre", (*d)["nombre"]}, {"version", (*d)["version"]}, {"doc", d->value("doc", json())}}},
           {"hostings", cliente.value("hostings", json::array())},
           {"vps", cliente.value("vps", json::array())}};
    if (d->contains("publicada")) r["publicada"] = (*d)["publicada"];
    // The preview is shown only while its "caduca" text compares above the current fechaTexto(); a
    // missing caduca reads as "" and never does.
    if (d->contains("previa") && (*d)["previa"].value("caduca", "") > fechaTexto()) r["previa"] = (*d)["previa"];
    return respuestaJSON(r);
}

// Save flow: an "id" must name an existing design and, when "version" is sent, match its stored
// version; without "id", a "cliente_ref" may find the design an earlier attempt created; otherwise
// a new design is made if the plan's limit allows. The stored version then rises by one.
Respuesta guardar(Estado& e, const Peticion& p, const json& cliente) {
    if (p.cuerpo.size() > disenoMaximo) return {413, "", "text/plain", {}};
    const auto cuerpo = objetoDelCuerpo(p);
    if (!cuerpo || !tiposDeGuardado(*cuerpo)) return cuerpoNoValido();
    std::optional<json> d;
    if (cuerpo->contains("id") && (*cuerpo)["id"].is_string()) {
        d = e.almacen.diseno(idDe(cliente), (*cuerpo)["id"]);
        if (!d) return disenoNoExiste();
        // Without "version" in the body no check is made, so the body's content simply replaces
        // the stored one.
        if (cuerpo->contains("version") && (*cuerpo)["version"] != (*d)["version"])
            return respuestaError(409, "conflicto", "Este diseño se ha cambiado en otro equipo.");
    } else if (cuerpo->contains("cliente_ref") && (*cuerpo)["cliente_ref"].is_string()) {
        d = porReferencia(e, cliente, (*cuerpo)["cliente_ref"]);  // a retry whose answer was lost
    }
    // One clock reading per save: a new design's "creado" and "modificado" must agree even when the
    // save straddles a second boundary.
    const std::string ahora = fechaTexto();
    if (!d) {
        // The limit applies only to new designs: with max_disenos 3 and three stored, a fourth is
        // refused with 403, while edits continue.
        if (const auto limite = limiteDeDisenos(cliente); limite && e.almacen.disenos(idDe(cliente)).size() >= *limite)
            return respuestaError(403, std::string(CodigosCuenta::limiteDisenos),
                                  "Has llegado al máximo de diseños de tu plan (" + std::to_string(*limite) +
                                      "): borra alguno o amplía el plan en tu panel.");
        d = disenoNuevo(*cuerpo, ahora);
    }
    (*d)["nombre"] = (*cuerpo)["nombre"];
    (*d)["doc"] = (*cuerpo)["doc"];
    // A body without a miniatura keeps the one already stored.
    if (cuerpo->contains("miniatura") && (*cuerpo)["miniatura"].is_string()) (*d)["miniatura"] = (*cuerpo)["miniatura"];
    (*d)["version"] = d->value("version", std::int64_t{0}) + 1;
    (*d)["modificado"] = ahora;
    if (!e.almacen.guardarDiseno(idDe(cliente), *d)) return respuestaError(500, "almacen", "No se ha podido guardar.");
    return respuestaJSON({{"diseno", resumenDeDiseno(*d)}});
}

Respuesta borrar(Estado& e, const Peticion& p, const json& cliente) {
    const auto cuerpo = objetoDelCuerpo(p);
    if (!cuerpo || !cuerpo->contains("id") || !(*cuerpo)["id"].is_string()) return cuerpoNoValido();
    // ok carries the store's result; a design that does not exist gives ok:false, not 404.
    return respuestaJSON({{"ok", e.almacen.borrarDiseno(idDe(cliente), (*cuerpo)["id"])}});
}

// Rewrites every src="foto:…" or src="photo:…" (any case) in the given HTML to a numbered SVG URL
// under p.base.
Respuesta fotos(Estado&, const Peticion& p, const json&) {
    const auto cuerpo = objetoDelCuerpo(p);
    if (!cuerpo || !cuerpo->contains("html") || !(*cuerpo)["html"].is_string()) return cuerpoNoValido();
    // Latin-1: the description's limit counts bytes, whatever the text holds.
    static const RE2 marcador(R"re((?i)src\s*=\s*"(?:foto:|photo:)\s*([^"]{2,120})")re", RE2::Latin1);
    const std::string html = (*cuerpo)["html"];
    std::string salida;
    int n = 0;
    std::size_t copiado = 0;
    // Text between matches is copied unchanged: copiado marks the end of the last match. Example:
    // src="foto: playa" becomes src="<base>/fotos/1.svg?q=" followed by the encoded "playa", since
    // \s* consumes the space after the colon; later matches get 2, 3 and so on.
    for (const auto& c : coincidencias(marcador, html)) {
        salida.append(html, copiado, c.inicio - copiado);
        salida +=
            "src=\"" + p.base + "/fotos/" + std::to_string(++n) + ".svg?q=" + codificarURL(std::string(c.grupo)) + "\"";
        copiado = c.fin();
    }
    // The tail after the last match, or the whole HTML when there is none.
    salida.append(html, copiado);
    return respuestaJSON({{"html", salida}});
}

// Replaces the design's preview: the old slug's folder is removed ("x" stands in when no slug is
// stored), the files are written under a fresh slug, and the record is stored in the design
// without changing its version or modificado.
Respuesta previa(Estado& e, const Peticion& p, const json& cliente) {
    const auto cuerpo = objetoDelCuerpo(p);
    const auto archivos = cuerpo ? archivosDe(*cuerpo) : std::nullopt;
    if (!archivos) return cuerpoNoValido();
    auto d = disenoDelCuerpo(e, *cuerpo, cliente);
    if (!d) return disenoNoExiste();
    if (d->contains("previa")) {
        std::error_code error;
        std::filesystem::remove_all(e.almacen.carpetaPrevia((*d)["previa"].value("slug", "x")), error);
    }
    const std::string slug = azarHex(5);
    if (!escribirArchivos(e.almacen.carpetaPrevia(slug), *archivos))
        return respuestaError(500, "almacen", "No se ha podido guardar la previa.");
    const json registro{{"url", p.base + "/p/" + slug + "/"}, {"slug", slug}, {"caduca", fechaTexto(vidaPrevia)},
                        {"paginas", paginasEn(*archivos)}};
    (*d)["previa"] = registro;
    e.almacen.guardarDiseno(idDe(cliente), *d);
    return respuestaJSON({{"previa", registro}});
}

// Maps each scene file's path relative to the design's folder to its SHA-256; a missing folder
// sets error and yields an empty map, and an unreadable file is hashed as empty content.
Respuesta recursos(Estado& e, const Peticion& p, const json& cliente) {
    const auto cuerpo = objetoDelCuerpo(p);
    if (!cuerpo) return cuerpoNoValido();
    const auto d = disenoDelCuerpo(e, *cuerpo, cliente);
    if (!d) return disenoNoExiste();
    const auto carpeta = e.almacen.carpetaEscenas(idDe(cliente), (*d)["id"]);
    json mapa = json::object();
    std::error_code error;
    for (const auto& f : std::filesystem::recursive_directory_iterator(carpeta, error))
        if (f.is_regular_file())
            mapa[f.path().lexically_relative(carpeta).generic_string()] = sha256Hex(leerFichero(f.path()).value_or(""));
    return respuestaJSON({{"recursos", mapa}});
}

// Stores the raw request body as one scene file at the query's "ruta"; the answer's sha256 and
// size match what recursos will later list for that path.
Respuesta recurso(Estado& e, const Peticion& p, const json& cliente) {
    const auto id = p.consulta.find("id");
    const auto ruta = p.consulta.find("ruta");
    if (id == p.consulta.end() || ruta == p.consulta.end() || !rutaRelativaSegura(ruta->second)) return cuerpoNoValido();
    if (!e.almacen.diseno(idDe(cliente), id->second)) return disenoNoExiste();
    if (!escribirFichero(e.almacen.carpetaEscenas(idDe(cliente), id->second) / ruta->second, p.cuerpo))
        return respuestaError(500, "almacen", "No se ha podido guardar el archivo.");
    return respuestaJSON({{"recurso", {{"ruta", ruta->second}, {"sha256", sha256Hex(p.cuerpo)}, {"bytes", p.cuerpo.size()}}}});
}

// Publishes the files into the chosen hosting's folder and records where in the design's
// "publicada".
Respuesta hosting(Estado& e, const Peticion& p, const json& cliente) {
    const auto cuerpo = objetoDelCuerpo(p);
    const auto archivos = cuerpo ? archivosDe(*cuerpo) : std::nullopt;
    if (!archivos || !cuerpo->contains("carpeta") || !(*cuerpo)["carpeta"].is_string() ||
        !rutaRelativaSegura((*cuerpo)["carpeta"].get<std::string>(), true))
        return cuerpoNoValido();
    auto d = disenoDelCuerpo(e, *cuerpo, cliente);
    if (!d) return disenoNoExiste();
    // A missing "servicio" reads as null, which hostingDe rejects, so the answer is 404.
    const auto h = hostingDe(cliente, cuerpo->value("servicio", json()));
    if (!h) return respuestaError(404, "no_existe", "Ese hosting no está en tu cuenta.");
    const std::string carpeta = (*cuerpo)["carpeta"];
    const std::int64_t servicio = (*h)["id"];
    if (!escribirArchivos(e.almacen.carpetaSitio(servicio, carpeta), *archivos))
        return respuestaError(500, "almacen", "No se ha podido publicar.");
    const json publicada{{"servicio", servicio},
                         {"dominio", (*h)["dominio"]},
                         {"carpeta", carpeta},
                         {"url", p.base + "/sitios/" + std::to_string(servicio) + "/" + carpeta + (carpeta.empty() ? "" : "/")},
                         {"paginas", paginasEn(*archivos)},
                         {"fecha", fechaTexto()}};
    (*d)["publicada"] = publicada;
    e.almacen.guardarDiseno(idDe(cliente), *d);
    return respuestaJSON({{"publicada", publicada}});
}

}  // namespace sorvenia::cuenta_local
