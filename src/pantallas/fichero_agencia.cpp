/*
 * Reads and writes the agency file: one JSON root holding a "cuentas" object keyed by account.
 * Every write first reads the whole file and asks LecturaAgencia whether it may be overwritten. It
 * then rebuilds the root with this account's entry replaced. Before touching disk, the serialized
 * text is checked against the limits the reader uses. A file that cannot be kept is renamed aside
 * before the new one is written durably. guardarLocal fills a missing base or version from the
 * stored entry, and iguales compares values by their compact serialization.
 */
#include "pantallas/fichero_agencia.h"

#include <ctime>
#include <system_error>

#include "comun/anidacion_json.h"
#include "comun/json_acotado.h"
#include "plataforma/carpetas.h"
#include "plataforma/fichero_privado.h"
#include "plataforma/modo_prueba.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

Fallo falloAgencia(std::string mensaje) { return {std::move(mensaje), "agencia"}; }

bool tieneListas(const Json& datos) {
    const auto c = datos.find("clientes");
    const auto p = datos.find("proyectos");
    // Both lists must exist and be arrays. An object missing either, or holding them as other
    // types, is refused before the file is read.
    return datos.is_object() && c != datos.end() && c->is_array() && p != datos.end() && p->is_array();
}

// Compact; nothing for a text that is not UTF-8.
std::optional<std::string> compacto(const Json& v) {
    // dump throws on a string that is not valid UTF-8; catching it lets callers treat that value
    // as unserializable.
    try {
        return v.dump();  // members are kept sorted by key
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// The file's text: indented while that stays cheap (JsonAcotado::textoLegible).
std::optional<std::string> serializar(const Json& v) {
    // The compact dump here only checks the UTF-8. Its text is discarded and the readable form is
    // built separately.
    if (!compacto(v)) return std::nullopt;
    return JsonAcotado::textoLegible(v);
}

std::string fechaArchivo() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char texto[32];
    std::strftime(texto, sizeof texto, "%Y%m%d-%H%M%S", &tm);
    return texto;
}

}  // namespace

std::filesystem::path FicheroAgencia::porDefecto() {
    return Carpetas::aplicacion() / ModoPrueba::ficheroDatos("agencia");
}

std::string FicheroAgencia::claveCuenta(const std::optional<Cliente>& cliente) {
    if (!cliente) return "sin-cuenta";
    std::string clave = cliente->email;
    for (char& c : clave)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return clave;
}

JsonAcotado::Lectura FicheroAgencia::leer() const { return JsonAcotado::leer(ruta_, LecturaAgencia::limites); }

EntradaAgencia FicheroAgencia::entrada(const std::string& clave) const {
    return LecturaAgencia::entradaDeRaiz(leer().valor, clave);
}

std::filesystem::path FicheroAgencia::rutaApartada() const {
    const std::string nombre = ruta_.filename().string() + ".apartado-" + fechaArchivo();
    std::filesystem::path candidata = ruta_.parent_path() / nombre;
    std::error_code ec;
    // If exists reports an error, the name counts as free, which ends the loop on the current
    // candidate.
    for (int n = 2; std::filesystem::exists(candidata, ec); ++n)
        candidata = ruta_.parent_path() / (nombre + "-" + std::to_string(n));
    return candidata;
}

Hecho FicheroAgencia::escribir(const std::string& clave, const EntradaAgencia& e) const {
    std::error_code ec;
    std::filesystem::create_directories(ruta_.parent_path(), ec);  // a failure shows in the write
    auto lectura = leer();
    // The file is set aside when it is unreadable, or when it reads but its root or this account's
    // entry is not valid. A missing file is neither, so it is simply written.
    const bool apartar = lectura.estado == JsonAcotado::Estado::ilegible ||
                         (lectura.estado == JsonAcotado::Estado::leido &&
                          LecturaAgencia::estadoDeRaiz(lectura.valor, clave) != Estado::valido);
    Json raiz = Json::object();
    // When setting aside, the new file starts from an empty root, so nothing of the refused
    // content is merged into it.
    if (lectura.estado == JsonAcotado::Estado::leido && !apartar) raiz = std::move(lectura.valor);  // an object
    // Other accounts' entries and unknown root members are kept. A "cuentas" member that is not an
    // object is replaced by an empty one.
    Json cuentas = raiz.contains("cuentas") && raiz["cuentas"].is_object() ? raiz["cuentas"] : Json::object();
    cuentas[clave] = {{"formato", formato},
                      {"datos", e.datos},
                      {"base", e.base ? *e.base : Json()},
                      {"version", e.version},
                      {"pendiente", e.pendiente}};
    raiz["cuentas"] = std::move(cuentas);
    raiz["version"] = formato;
    const auto bytes = serializar(raiz);
    if (!bytes) return falloAgencia("No se han podido guardar los datos de agencia.");
    // What the reader would refuse is not written: the next reading would
    // set the whole file aside.
    if (bytes->size() > tamanoMaximo || valoresExceden(*bytes, LecturaAgencia::limites.valores))
        return falloAgencia("Hay demasiados datos para guardar.");
    // All the limit checks come before the rename and the write, so a refused write leaves the
    // file exactly as it was.
    if (anidacionExcede(*bytes, LecturaAgencia::limites.profundidad))
        return falloAgencia("Los datos de agencia están anidados a demasiada profundidad.");
    if (apartar) {
        // Someone else's bytes, or ours from a newer build: kept, not replaced.
        std::filesystem::rename(ruta_, rutaApartada(), ec);
        // When the rename fails, nothing is written, so the file that could not be read stays in
        // place.
        if (ec) return falloAgencia("No se ha podido apartar el archivo de agencia que no se puede leer.");
    }
    if (auto escrito = escribirPrivadoDuradero(ruta_, *bytes); !escrito) return falloAgencia(escrito.fallo().mensaje);
    return hecho();
}

Hecho FicheroAgencia::guardarLocal(const std::string& clave, const Json& datos, const std::optional<Json>& base,
                                   std::optional<std::int64_t> version, bool pendiente) const {
    if (!tieneListas(datos)) return falloAgencia("Datos de agencia no válidos.");
    const EntradaAgencia guardada = entrada(clave);
    EntradaAgencia nueva;
    nueva.datos = datos;
    // A base or version given by the caller wins. Otherwise the stored values carry over, so a
    // plain local save keeps the last upload's base and version.
    nueva.base = base ? base : guardada.base;
    nueva.version = version.value_or(guardada.version);
    nueva.pendiente = pendiente;
    return escribir(clave, nueva);
}

bool FicheroAgencia::iguales(const Json& a, const Json& b) {
    const auto sa = compacto(a);
    const auto sb = compacto(b);
    // Two values that both fail to serialize count as equal; if only one fails, they differ.
    if (!sa || !sb) return !sa && !sb;
    return *sa == *sb;
}

}  // namespace sorvenia
