/*
 * Each test-build question checks activo() first and gives the production answer when it is false,
 * so every getter depends on activar() having been called under an id ending in ".pruebas". Ports,
 * the ssh wait and user, and the wait factor are read from the environment on each call. Service
 * hosts come from the user defaults, and two files in the test channel's folder carry a sign-in
 * link out and an upload list in.
 */
#include "plataforma/modo_prueba.h"

#include <glib.h>

#include <atomic>
#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <nlohmann/json.hpp>

#include "comun/json_acotado.h"
#include "plataforma/ajustes.h"
#include "plataforma/carpetas.h"
#include "plataforma/identidad.h"
#include "plataforma/preferencias.h"

namespace sorvenia {

bool esCompilacionDePrueba() { return idAplicacion().ends_with(".pruebas"); }

namespace ModoPrueba {
namespace {

namespace fs = std::filesystem;

// It starts false, so every getter answers as in production until activar() runs. It is atomic
// because activar() may be called from any thread.
std::atomic<bool> activado{false};

std::optional<std::string> textoEntorno(const char* nombre) {
    const char* v = std::getenv(nombre);
    if (v == nullptr || *v == '\0') return std::nullopt;
    return std::string(v);
}

// A port number from the environment; anything but 1-65535 counts as unset.
std::optional<int> puertoEntorno(const char* nombre) {
    const auto v = textoEntorno(nombre);
    if (!v) return std::nullopt;
    char* fin = nullptr;
    const long n = std::strtol(v->c_str(), &fin, 10);
    // strtol stops at the first non-digit, so "80x" leaves fin on 'x' and is refused; "0" and
    // "70000" fall outside the range.
    if (*fin != '\0' || n < 1 || n > 65535) return std::nullopt;
    return static_cast<int>(n);
}

}  // namespace

void activar() { activado.store(true, std::memory_order_release); }

bool activo() { return activado.load(std::memory_order_acquire) && esCompilacionDePrueba(); }

std::optional<std::string> hostServicio(std::string_view servicio) {
    if (!activo()) return std::nullopt;
    const auto hosts = Preferencias::estandar().leer(Ajustes::hostsServicios);
    if (const auto it = hosts.find(std::string(servicio)); it != hosts.end()) return it->second;
    return std::nullopt;
}

std::optional<int> puertoSsh() { return activo() ? puertoEntorno("SORVENIA_SSH_PUERTO") : std::nullopt; }

std::optional<int> esperaSsh() {
    const auto segundos = activo() ? puertoEntorno("SORVENIA_SSH_ESPERA") : std::nullopt;
    // The wait reuses the port parser for its positive-number check, then caps it. "30" gives 30,
    // while "90" gives nothing, so ssh keeps its production wait.
    return segundos && *segundos <= 60 ? segundos : std::nullopt;
}

std::optional<std::string> usuarioSsh() { return activo() ? textoEntorno("SORVENIA_SSH_USUARIO") : std::nullopt; }

double factorEspera() {
    const auto v = activo() ? textoEntorno("SORVENIA_ESPERA_FACTOR") : std::nullopt;
    if (!v) return 1;
    double factor = 0;
    const auto [fin, error] = std::from_chars(v->data(), v->data() + v->size(), factor);
    // The whole text must parse and lie in (0, 1000]: "2.5" gives 2.5, while "2.5s", "0" or "-1"
    // give 1.
    return error == std::errc() && fin == v->data() + v->size() && factor > 0 && factor <= 1000 ? factor : 1;
}

std::optional<int> puertoWebVps() { return activo() ? puertoEntorno("SORVENIA_VPS_PUERTO_WEB") : std::nullopt; }

std::string ficheroDatos(std::string_view nombre) {
    return std::string(nombre) + (activo() ? "-pruebas.json" : ".json");
}

bool dejarEnlaceConectar(const std::string& enlace) {
    if (!activo()) return false;
    std::error_code ec;
    fs::create_directories(Carpetas::canalPruebas(), ec);
    const auto archivo = Carpetas::canalPruebas() / "enlace-conectar.txt";
    g_file_set_contents(archivo.c_str(), enlace.data(), static_cast<gssize>(enlace.size()), nullptr);
    return true;
}

std::vector<std::string> archivosElegidos() {
    if (!activo()) return {};
    const fs::path fichero = Carpetas::canalPruebas() / "subir.json";
    const auto lectura = JsonAcotado::leer(fichero, JsonAcotado::registros);
    // Only an absent file returns early. Any other state goes on, and the file is removed so it is
    // read once. Only string elements of an array are kept.
    if (lectura.estado == JsonAcotado::Estado::ausente) return {};
    const auto& lista = lectura.valor;
    std::error_code ec;
    fs::remove(fichero, ec);
    std::vector<std::string> r;
    if (lista.is_array())
        for (const auto& e : lista)
            if (e.is_string()) r.push_back(e.get<std::string>());
    return r;
}

}  // namespace ModoPrueba
}  // namespace sorvenia
