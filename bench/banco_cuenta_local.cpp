// The local account service answering a 200-design account's list (each
// design with a 27 KB JPEG thumbnail inlined as a data URL, 7.2 MB in all),
// fetched with the application's own HTTP client (which accepts gzip, deflate,
// brotli and zstd), against peers in the same run:
//   - "bytes": the same list served as plain bytes, nothing compressed: what
//     the loopback transfer itself costs, the floor;
//   - "antes": the same list set as the answer of a bare HTTP library server,
//     whose own compression (brotli at its slowest quality, picked because
//     the client accepts it) was the service's hot path before.
// Rows: the service's full list (gzip at the fastest level now), and the list
// as the application asks for it now (thumbnails as addresses). Prints each
// median and its ratio to the floor.
//
// Usage: banco_cuenta_local
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "plataforma/cripto.h"
#include "plataforma/http.h"
#include "servicio.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Reloj = std::chrono::steady_clock;

constexpr int disenos = 200;
constexpr int bytesMiniatura = 27000;

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A data folder with one customer (key "banco") and 200 designs, each with
// a thumbnail of random bytes (a JPEG's entropy: gzip cannot shrink it much).
void llenar(const fs::path& carpeta) {
    fs::create_directories(carpeta / "clientes/1/disenos");
    std::ofstream(carpeta / "cuentas.json")
        << json{{"clientes", {{{"id", 1}, {"nombre", "Banco"}, {"email", "banco@example.com"}, {"claves", {"banco"}},
                               {"hostings", json::array()}, {"vps", json::array()}}}}}.dump();
    std::mt19937 azar(7);
    std::vector<std::uint8_t> bytes(bytesMiniatura);
    for (int i = 0; i < disenos; ++i) {
        for (auto& b : bytes) b = static_cast<std::uint8_t>(azar());
        char id[17];
        std::snprintf(id, sizeof id, "%016x", i + 1);
        const json d{{"id", id},
                     {"nombre", "Diseño " + std::to_string(i)},
                     {"version", 1},
                     {"creado", "2025-01-01 00:00:00"},
                     {"modificado", "2025-01-01 00:00:00"},
                     {"doc", {{"mesas", json::array()}}},
                     {"miniatura", "data:image/jpeg;base64," + sorvenia::base64(bytes)}};
        std::ofstream(carpeta / "clientes/1/disenos" / (std::string(id) + ".json")) << d.dump();
    }
}

sorvenia::RespuestaHTTP pedirLista(const std::string& url, std::vector<std::pair<std::string, std::string>> extra = {}) {
    sorvenia::PeticionHTTP p;
    p.url = url;
    p.cabeceras = std::move(extra);
    p.cabeceras.emplace_back("Authorization", "Bearer banco");
    p.tiempoLimite = 300;
    auto r = sorvenia::pedir(p);
    if (!r || r->status != 200) {
        std::fprintf(stderr, "banco_cuenta_local: la petición a %s ha fallado\n", url.c_str());
        std::exit(1);
    }
    return *r;
}

// Median seconds of `veces` requests; the answer's size in the last one.
double medir(int veces, const std::string& url, std::vector<std::pair<std::string, std::string>> extra,
             std::size_t& bytes) {
    std::vector<double> tiempos;
    for (int i = 0; i < veces; ++i) {
        const auto inicio = Reloj::now();
        bytes = pedirLista(url, extra).cuerpo.size();
        tiempos.push_back(std::chrono::duration<double>(Reloj::now() - inicio).count());
    }
    return mediana(tiempos);
}

}  // namespace

int main() {
    const fs::path carpeta = fs::temp_directory_path() / ("banco-cuenta-local-" + std::to_string(::getpid()));
    llenar(carpeta);
    sorvenia::cuenta_local::CuentaLocal servicio(carpeta);
    const auto puerto = servicio.escuchar(0);
    if (!puerto) return 1;
    std::thread hilo([&] { servicio.servir(); });
    const std::string api = "http://127.0.0.1:" + std::to_string(*puerto) + "/api/v1/tarvel";

    // The peers answer the very bytes the service lists.
    const std::string lista = pedirLista(api, {{"Accept-Encoding", "identity"}}).cuerpo;
    httplib::Server par;
    par.Get("/lista", [&](const httplib::Request&, httplib::Response& res) { res.set_content(lista, "application/json"); });
    par.Get("/bytes", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(lista.size(), "application/json", [&](std::size_t desde, std::size_t largo, httplib::DataSink& s) {
            return s.write(lista.data() + desde, largo);
        });
    });
    const int puertoPar = par.bind_to_any_port("127.0.0.1");
    std::thread hiloPar([&] { par.listen_after_bind(); });
    const std::string base = "http://127.0.0.1:" + std::to_string(puertoPar);

    std::size_t bytesSuelo = 0, bytesAntes = 0, bytesEntera = 0, bytesLigera = 0;
    const double suelo = medir(5, base + "/bytes", {}, bytesSuelo);
    const double antes = medir(2, base + "/lista", {}, bytesAntes);
    const double entera = medir(5, api, {}, bytesEntera);
    const double ligera = medir(5, api, {{"Prefer", "miniatura=enlace"}}, bytesLigera);

    std::printf("Lista de %d diseños (%zu bytes sin comprimir; cada fila da los bytes ya descomprimidos), mediana por petición:\n", disenos, lista.size());
    std::printf("  par, bytes tal cual (suelo):            %8.3f s  %9zu bytes\n", suelo, bytesSuelo);
    std::printf("  par, compresión de la biblioteca (antes): %8.3f s  %9zu bytes  %7.1f × suelo\n", antes, bytesAntes, antes / suelo);
    std::printf("  servicio, lista entera (gzip rápido):   %8.3f s  %9zu bytes  %7.1f × suelo  (antes / ahora: %.1f)\n",
                entera, bytesEntera, entera / suelo, antes / entera);
    std::printf("  servicio, miniaturas como direcciones:  %8.3f s  %9zu bytes  %7.1f × suelo  (antes / ahora: %.1f)\n",
                ligera, bytesLigera, ligera / suelo, antes / ligera);

    par.stop();
    hiloPar.join();
    servicio.parar();
    hilo.join();
    fs::remove_all(carpeta);
    return 0;
}
