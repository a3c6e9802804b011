/*
 * Maps each account record to and from nlohmann JSON with the campos helpers. Each leer chains its
 * field reads with &&, so it stops at the first key that is missing or of the wrong type and
 * returns false; fields read before that may already be set. Each escribir builds an object under
 * the same keys, and escribirOpcional adds an optional field only when it holds a value.
 * clienteDeTexto joins a bounded parse with the Cliente reader.
 */
#include "cuenta/registros.h"

#include "comun/json_acotado.h"
#include "cuenta/campos_json.h"

namespace sorvenia {

using campos::opcional;
using campos::requerido;

// Anything other than an object is refused before any field is read.
bool leer(const nlohmann::json& v, Cliente& d) {
    return v.is_object() && requerido(v, "id", d.id) && requerido(v, "nombre", d.nombre) &&
           requerido(v, "email", d.email);
}

// Only miniatura may be absent or null. The five other keys must all be there with their types, so
// a design without creado fails the whole record.
bool leer(const nlohmann::json& v, DisenoResumen& d) {
    return v.is_object() && requerido(v, "id", d.id) && requerido(v, "nombre", d.nombre) &&
           requerido(v, "version", d.version) && opcional(v, "miniatura", d.miniatura) &&
           requerido(v, "creado", d.creado) && requerido(v, "modificado", d.modificado);
}

// doc must be present. Its content is left to the JSONValor reading inside requerido.
bool leer(const nlohmann::json& v, DisenoCompleto& d) {
    return v.is_object() && requerido(v, "id", d.id) && requerido(v, "nombre", d.nombre) &&
           requerido(v, "version", d.version) && requerido(v, "doc", d.doc);
}

bool leer(const nlohmann::json& v, RegistrosCuenta::Hosting& d) {
    return v.is_object() && requerido(v, "id", d.id) && requerido(v, "dominio", d.dominio) &&
           requerido(v, "plan", d.plan) && requerido(v, "wordpress", d.wordpress);
}

// servicio is the numeric id of a Hosting, not a name. All six keys are required.
bool leer(const nlohmann::json& v, RegistrosCuenta::Publicada& d) {
    return v.is_object() && requerido(v, "servicio", d.servicio) && requerido(v, "dominio", d.dominio) &&
           requerido(v, "carpeta", d.carpeta) && requerido(v, "url", d.url) && requerido(v, "paginas", d.paginas) &&
           requerido(v, "fecha", d.fecha);
}

// Previa has this reader only; there is no escribir for it below.
bool leer(const nlohmann::json& v, RegistrosCuenta::Previa& d) {
    return v.is_object() && requerido(v, "url", d.url) && requerido(v, "slug", d.slug) &&
           requerido(v, "caduca", d.caduca) && requerido(v, "paginas", d.paginas);
}

// The four identifying keys are required. Each of the six describing the machine may be missing or
// null without failing the record.
bool leer(const nlohmann::json& v, RegistrosCuenta::VPS& d) {
    return v.is_object() && requerido(v, "id", d.id) && requerido(v, "nombre", d.nombre) &&
           requerido(v, "ip", d.ip) && requerido(v, "so", d.so) && opcional(v, "familia", d.familia) &&
           opcional(v, "cpu", d.cpu) && opcional(v, "ram_mb", d.ram_mb) && opcional(v, "disco_gb", d.disco_gb) &&
           opcional(v, "ubicacion", d.ubicacion) && opcional(v, "pais", d.pais);
}

// A missing libre leaves the optional unset, which is kept apart from false.
bool leer(const nlohmann::json& v, RegistrosCuenta::DominioPack& d) {
    return v.is_object() && requerido(v, "dominio", d.dominio) && requerido(v, "tld", d.tld) &&
           opcional(v, "libre", d.libre);
}

bool leer(const nlohmann::json& v, RegistrosCuenta::Pack& d) {
    return v.is_object() && requerido(v, "mes", d.mes) && requerido(v, "meses", d.meses) &&
           requerido(v, "base", d.base) && requerido(v, "plan", d.plan) && requerido(v, "checkout", d.checkout);
}

// Writes exactly the three keys that the Cliente reader requires.
nlohmann::json escribir(const Cliente& r) { return {{"id", r.id}, {"nombre", r.nombre}, {"email", r.email}}; }

nlohmann::json escribir(const DisenoResumen& r) {
    nlohmann::json j{{"id", r.id},
                     {"nombre", r.nombre},
                     {"version", r.version},
                     {"creado", r.creado},
                     {"modificado", r.modificado}};
    // Added after the braced list, so the key appears only when miniatura holds a value.
    campos::escribirOpcional(j, "miniatura", r.miniatura);
    return j;
}

nlohmann::json escribir(const DisenoCompleto& r) {
    // The document goes out under "doc" through its objeto() form.
    return {{"id", r.id}, {"nombre", r.nombre}, {"version", r.version}, {"doc", r.doc.objeto()}};
}

nlohmann::json escribir(const RegistrosCuenta::Hosting& r) {
    return {{"id", r.id}, {"dominio", r.dominio}, {"plan", r.plan}, {"wordpress", r.wordpress}};
}

nlohmann::json escribir(const RegistrosCuenta::Publicada& r) {
    return {{"servicio", r.servicio}, {"dominio", r.dominio}, {"carpeta", r.carpeta},
            {"url", r.url},           {"paginas", r.paginas}, {"fecha", r.fecha}};
}

nlohmann::json escribir(const RegistrosCuenta::VPS& r) {
    nlohmann::json j{{"id", r.id}, {"nombre", r.nombre}, {"ip", r.ip}, {"so", r.so}};
    // Each unset field is left out. A VPS with only its required fields gives a four-key object:
    // id, nombre, ip, so.
    campos::escribirOpcional(j, "familia", r.familia);
    campos::escribirOpcional(j, "cpu", r.cpu);
    campos::escribirOpcional(j, "ram_mb", r.ram_mb);
    campos::escribirOpcional(j, "disco_gb", r.disco_gb);
    campos::escribirOpcional(j, "ubicacion", r.ubicacion);
    campos::escribirOpcional(j, "pais", r.pais);
    return j;
}

nlohmann::json escribir(const RegistrosCuenta::DominioPack& r) {
    nlohmann::json j{{"dominio", r.dominio}, {"tld", r.tld}};
    // An unset libre is left out, not written as false.
    campos::escribirOpcional(j, "libre", r.libre);
    return j;
}

nlohmann::json escribir(const RegistrosCuenta::Pack& r) {
    // All five members are always written, matching the reader, which requires every one.
    return {{"mes", r.mes}, {"meses", r.meses}, {"base", r.base}, {"plan", r.plan}, {"checkout", r.checkout}};
}

std::optional<Cliente> clienteDeTexto(std::string_view texto) {
    // Kept in the settings file, so read within the same bounds.
    const auto raiz = JsonAcotado::analizar(texto, JsonAcotado::registros);
    Cliente c;
    // Text that could not be parsed within the bounds, and a parsed value that breaks the Cliente
    // rules, both give nothing.
    if (!raiz || !leer(*raiz, c)) return std::nullopt;
    return c;
}

}  // namespace sorvenia
