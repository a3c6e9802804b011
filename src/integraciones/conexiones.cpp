/*
 * Keeps the connection list in a private JSON file and each connection's secret in the keychain,
 * and keeps the two in step. lista reads the file through leerOApartar. guardar validates, merges
 * into that list, stores the secret, then writes the file and records the result for
 * ultimaGuardada. activar and borrar rewrite the whole list. json joins the file with a flag for
 * each stored secret and any logo as a data URL.
 */
#include "integraciones/conexiones.h"

#include <glib.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <system_error>

#include "comun/texto.h"
#include "cuenta/llavero.h"
#include "integraciones/texto_integraciones.h"
#include "plataforma/carpetas.h"
#include "plataforma/cripto.h"
#include "plataforma/fichero_privado.h"
#include "plataforma/ficheros_ilegibles.h"

namespace sorvenia::Conexiones {
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

// Function-local statics, so the mutex and the last saved connection exist from first use; ultima
// is touched only while this mutex is held.
std::mutex& mutexUltima() {
    static std::mutex m;
    return m;
}
std::optional<Conexion>& ultima() {
    static std::optional<Conexion> c;
    return c;
}

// The keychain account of a connection's secret: id "abc" gives "conexion:abc".
std::string cuentaSecreto(const std::string& id) { return "conexion:" + id; }

// The whole list, atomically; false when it could not be written.
bool escribir(const std::vector<Conexion>& lista) {
    const auto texto = textoLista(lista);
    return texto && static_cast<bool>(escribirPrivado(fichero(), *texto));
}

// The logo's extensions, in the order they are looked for.
constexpr std::array<std::pair<const char*, const char*>, 3> extensionesLogo = {
    {{"png", "image/png"}, {"ico", "image/x-icon"}, {"svg", "image/svg+xml"}}};

// Uses the first of png, ico and svg found in the logo folder for this id, read whole into a data
// URL. A file that cannot be opened moves on to the next extension.
std::optional<std::string> logoDe(const std::string& id) {
    for (const auto& [extension, mime] : extensionesLogo) {
        const fs::path archivo = carpetaLogos() / (id + "." + extension);
        std::error_code ec;
        if (!fs::is_regular_file(archivo, ec)) continue;
        std::ifstream f(archivo, std::ios::binary);
        if (!f) continue;
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
        return "data:" + std::string(mime) + ";base64," + base64({p, bytes.size()});
    }
    return std::nullopt;
}

}  // namespace

// Makes the application folder on every call; a failure to make it is ignored here and shows
// later, when the file is read or written.
fs::path fichero() {
    std::error_code ec;
    fs::create_directories(Carpetas::aplicacion(), ec);
    return Carpetas::aplicacion() / "conexiones.json";
}

fs::path carpetaLogos() {
    std::error_code ec;
    const fs::path carpeta = Carpetas::aplicacion() / "conexiones-logos";
    fs::create_directories(carpeta, ec);
    return carpeta;
}

std::vector<Conexion> lista() {
    const auto todo = leerOApartar(fichero(), JsonAcotado::registros, [](const Json& v) { return v.is_array(); });
    return todo ? listaDeValor(*todo) : std::vector<Conexion>{};
}

std::optional<std::string> guardar(Conexion c, std::optional<std::string> secreto) {
    if (auto error = validar(c, secreto)) return error;
    auto l = lista();
    bool nueva = true;
    for (auto& existente : l) {
        // A stored connection is replaced when its id or its cleaned name matches, and the
        // replacement takes the stored id, so resaving by name adds no second row.
        if ((!c.id.empty() && existente.id == c.id) || existente.nombre == c.nombre) {
            c.id = existente.id;
            existente = c;
            nueva = false;
            break;
        }
    }
    if (nueva) {
        // A new connection keeps an id it already carries; only an empty one gets a uuid. A uuid
        // failure returns before anything is stored.
        if (c.id.empty()) {
            const auto id = uuid();
            if (!id) return id.fallo().mensaje;
            c.id = *id;
        }
        l.push_back(c);
    }
    bool secretoNuevo = false;
    // The secret is stored before the file is written. An absent or blank secret leaves the
    // keychain as it was.
    if (secreto) {
        const std::string limpio = TextoIntegraciones::recortar(*secreto);
        if (!limpio.empty()) {
            if (!Llavero::guardar(limpio, cuentaSecreto(c.id)))
                return "No se ha podido guardar el secreto: el llavero del ordenador (el servicio de secretos) no "
                       "está disponible. No se ha guardado nada.";
            secretoNuevo = true;
        }
    }
    if (!escribir(l)) {
        // A secret stored for a connection that was never written would be
        // an orphan nobody can see or delete.
        if (secretoNuevo && nueva) Llavero::borrar(cuentaSecreto(c.id));
        return "No se ha podido guardar la lista de conexiones.";
    }
    // Recorded only after the file is written, so ultimaGuardada never shows a connection whose
    // save failed.
    std::lock_guard bloqueo(mutexUltima());
    ultima() = c;
    return std::nullopt;
}

std::optional<Conexion> ultimaGuardada() {
    std::lock_guard bloqueo(mutexUltima());
    return ultima();
}

void activar(const std::string& id, bool activa) {
    // An unknown id writes nothing, and a failed write is not reported.
    auto l = lista();
    for (auto& c : l)
        if (c.id == id) {
            c.activa = activa;
            escribir(l);
            return;
        }
}

void borrar(const std::string& id) {
    auto l = lista();
    std::erase_if(l, [&](const Conexion& c) { return c.id == id; });
    // The secret is removed even when the id is not in the list, and every logo extension is
    // tried, whether or not the file exists.
    Llavero::borrar(cuentaSecreto(id));
    escribir(l);
    std::error_code ec;
    for (const auto& [extension, mime] : extensionesLogo) fs::remove(carpetaLogos() / (id + "." + extension), ec);
}

Json json() {
    auto arreglo = Json::array();
    for (const auto& c : lista()) {
        std::string orden = c.orden;
        for (const auto& a : c.argumentos) orden += " " + a;
        // One keychain read per connection; only whether a non-empty secret exists leaves this
        // function.
        const auto secreto = Llavero::leer(cuentaSecreto(c.id));
        arreglo.push_back({{"id", c.id},
                           {"nombre", c.nombre},
                           {"tipo", c.tipo},
                           {"url", c.url},
                           {"cabecera", c.cabecera},
                           {"orden", orden},
                           {"variable", c.variable},
                           {"para", c.para},
                           {"activa", c.activa},
                           {"secreto", secreto.has_value() && !secreto->empty()},
                           {"logo", logoDe(c.id).value_or("")}});
    }
    return arreglo;
}

}  // namespace sorvenia::Conexiones
