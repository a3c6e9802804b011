/*
 * Test switches kept per action, from two sources. deOrden_ is filled from the command line at
 * start; deFichero_ is rebuilt from the JSON file whenever the file's fingerprint changes. tomar
 * and sigueColgando each take the mutex, re-read the file if needed, and then prefer the file's
 * entry to the command line's. tomar counts uses against `veces` in usos_, and those counts start
 * again every time the file changes.
 */
#include "interruptores.h"

#include <sys/stat.h>

#include <charconv>

#include <nlohmann/json.hpp>

#include "comun/json_acotado.h"
#include "utiles.h"

namespace sorvenia::cuenta_local {
namespace {

// "accion=numero", the number read without the locale.
template <class T>
std::optional<std::pair<std::string, T>> parAccion(const std::string& texto) {
    const auto igual = texto.find('=');
    // An empty action name ("=500") is refused.
    if (igual == std::string::npos || igual == 0) return std::nullopt;
    T valor{};
    const char* inicio = texto.data() + igual + 1;
    const char* fin = texto.data() + texto.size();
    const auto [resto, error] = std::from_chars(inicio, fin, valor);
    // The whole value must parse, so "500x" and " 500" are refused.
    if (error != std::errc{} || resto != fin) return std::nullopt;
    return std::make_pair(texto.substr(0, igual), valor);
}

std::optional<Interruptor> deJSON(const nlohmann::json& j) {
    if (!j.is_object()) return std::nullopt;
    Interruptor i;
    // Fields of the wrong type are ignored rather than refused; an object with none of these
    // fields still gives a switch, with every field at its default.
    if (const auto s = j.find("status"); s != j.end() && s->is_number_integer()) i.status = s->get<int>();
    if (const auto c = j.find("cuerpo"); c != j.end() && c->is_string()) i.cuerpo = c->get<std::string>();
    if (const auto c = j.find("colgar"); c != j.end() && c->is_number()) i.colgar = c->get<double>();
    if (const auto v = j.find("veces"); v != j.end() && v->is_number_integer()) i.veces = v->get<int>();
    return i;
}

}  // namespace

bool Interruptores::fallarDesdeOrden(const std::string& texto) {
    const auto par = parAccion<int>(texto);
    // Only statuses 100 to 599 are accepted.
    if (!par || par->second < 100 || par->second > 599) return false;
    // --fallar and --colgar for the same action fill the same Interruptor.
    deOrden_[par->first].status = par->second;
    return true;
}

bool Interruptores::colgarDesdeOrden(const std::string& texto) {
    const auto par = parAccion<double>(texto);
    // Written as !(x >= 0) so that NaN is refused along with negative values.
    if (!par || !(par->second >= 0)) return false;
    deOrden_[par->first].colgar = par->second;
    return true;
}

// What tells one version of the file from the next: a rewrite within the
// same clock tick keeps the time, not the inode or the size.
std::string huella(const std::filesystem::path& ruta) {
    struct stat datos {};
    // A missing file gives "", so its disappearance is noticed as a change.
    if (stat(ruta.c_str(), &datos) != 0) return "";
    return std::to_string(datos.st_ino) + ":" + std::to_string(datos.st_size) + ":" +
           std::to_string(datos.st_ctim.tv_sec) + "." + std::to_string(datos.st_ctim.tv_nsec);
}

void Interruptores::releer() {
    const std::string ahora = huella(fichero_);
    // Unchanged fingerprint: the maps and the use counts stay as they are.
    if (ahora == visto_) return;
    visto_ = ahora;
    deFichero_.clear();
    usos_.clear();  // a changed file starts its counts again
    if (ahora.empty()) return;
    // visto_ is already updated, so if this read or parse fails the file has no switches until it
    // changes again.
    const auto leido = JsonAcotado::analizar(leerFichero(fichero_).value_or(""), JsonAcotado::registros);
    if (!leido || !leido->is_object()) return;
    const auto& j = *leido;
    for (const auto& [accion, valor] : j.items())
        if (auto i = deJSON(valor)) deFichero_[accion] = *i;
}

// The file's entry for an action, else the command line's, else none.
const Interruptor* Interruptores::vigente(const std::string& accion) const {
    // The file's entry replaces the command line's whole, not field by field.
    if (const auto f = deFichero_.find(accion); f != deFichero_.end()) return &f->second;
    if (const auto o = deOrden_.find(accion); o != deOrden_.end()) return &o->second;
    return nullptr;
}

std::optional<Interruptor> Interruptores::tomar(const std::string& accion) {
    std::lock_guard bloqueo(mutex_);
    releer();
    const Interruptor* vigor = vigente(accion);
    if (!vigor) return std::nullopt;
    // A copy, since the next releer may rebuild deFichero_ once the lock is released.
    const Interruptor i = *vigor;
    // With veces = 2, the first two calls return the switch and the third returns nothing. With
    // veces = 0 it never applies.
    if (i.veces) {
        if (usos_[accion] >= *i.veces) return std::nullopt;
        ++usos_[accion];
    }
    return i;
}

bool Interruptores::sigueColgando(const std::string& accion) {
    std::lock_guard bloqueo(mutex_);
    releer();
    const Interruptor* vigor = vigente(accion);
    // Returns false once the entry is gone or its stall is 0, which releases the waiting requests.
    return vigor && vigor->colgar > 0;
}

Respuesta respuestaForzada(const Interruptor& i, const std::string& accion) {
    const int status = i.status.value_or(200);
    // A given body is sent verbatim as JSON, with the status or 200.
    if (i.cuerpo) return {status, *i.cuerpo, "application/json", {}};
    // With no body, a status of 300 or more gives an error answer with code "forzado".
    if (status >= 300) return respuestaError(status, "forzado", "Fallo forzado de «" + accion + "».");
    return respuestaJSON(nlohmann::json::object(), status);
}

}  // namespace sorvenia::cuenta_local
