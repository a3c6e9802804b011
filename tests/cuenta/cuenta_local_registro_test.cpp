// What a stranger sends the local account service does not pile up: a
// request without a key may send only a small body (a larger one is refused
// before it is read), the request log keeps no such body, the program keeps
// no log in memory, and the log's file is rotated by size. The service runs
// here in this process as the program runs it (its log not kept in memory),
// with a small cap on the log's file.
#include <malloc.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "cliente_tcp.h"
#include "esperar_bucle.h"
#include "patrones.h"
#include "servicio.h"
#include "servicio_local_prueba.h"

#ifndef __has_feature
#define __has_feature(x) 0
#endif
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || defined(__SANITIZE_ADDRESS__)
#include <sanitizer/allocator_interface.h>
#define SORVENIA_ASIGNADOR_SANEADOR 1
#endif

namespace sorvenia::prueba {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The bytes this process holds allocated now (what the sanitizer's
// allocator, or glibc's, has handed out and not taken back).
std::size_t memoriaEnUso() {
#ifdef SORVENIA_ASIGNADOR_SANEADOR
    return __sanitizer_get_current_allocated_bytes();
#else
    const auto m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

constexpr std::uintmax_t tope = 16 * 1024;

class CuentaLocalRegistro : public ::testing::Test {
protected:
    void SetUp() override {
        const json ana{{"id", 1}, {"nombre", "Ana Pérez"}, {"email", "ana@ana.example"}, {"claves", {"clave-ana"}}};
        std::ofstream(datos.ruta() / "cuentas.json") << json{{"clientes", {ana}}}.dump();
        servicio =
            std::make_unique<cuenta_local::CuentaLocal>(
                datos.ruta(), cuenta_local::AjustesCuentaLocal{.registro = {.maximo = tope}});
        const auto p = servicio->escuchar(0);
        ASSERT_TRUE(p);
        puerto = *p;
        hilo = std::thread([this] { servicio->servir(); });
    }
    void TearDown() override {
        servicio->parar();
        if (hilo.joinable()) hilo.join();
    }

    // The status of a request sent whole on a connection of its own.
    int enviar(const std::string& consulta, const std::string& cuerpo, const std::string& clave = "") {
        std::vector<std::string> cabeceras{"Host: 127.0.0.1:" + std::to_string(puerto),
                                           "Content-Type: application/json"};
        if (!clave.empty()) cabeceras.push_back("Authorization: Bearer " + clave);
        const std::string r = preguntar(puerto, peticionHTTP("POST", "/api/v1/tarvel?" + consulta, cuerpo, cabeceras));
        const auto m = buscar(r, "^HTTP/1\\.1 ([0-9]{3})");
        return m ? std::stoi((*m)[1]) : 0;
    }

    fs::path fichero(int viejo) const {
        return datos.ruta() / (viejo == 0 ? "registro.jsonl" : "registro.jsonl." + std::to_string(viejo));
    }

    // Every entry on disk, oldest first.
    std::vector<json> entradas() const {
        std::vector<json> todas;
        for (int viejo = cuenta_local::Registro::viejos; viejo >= 0; --viejo) {
            std::ifstream f(fichero(viejo));
            for (std::string linea; std::getline(f, linea);) todas.push_back(json::parse(linea, nullptr, false));
        }
        return todas;
    }

    CarpetaTemporal datos;
    std::unique_ptr<cuenta_local::CuentaLocal> servicio;
    std::uint16_t puerto = 0;
    std::thread hilo;
};

// The probes that were seen: thousands of 64 kB bodies and of small
// requests, all without a key, each of which the service once kept in
// memory and on disk for as long as it ran. Here a few hundred of each.
TEST_F(CuentaLocalRegistro, LoQueEnviaUnExtranoNoSeAcumula) {
    const std::string grande = json{{"code", std::string(64'000, 'c')}, {"verificador", "v"}}.dump();
    const std::string pequeno = json{{"code", std::string(2'000, 'c')}, {"verificador", "v"}}.dump();
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(enviar("accion=canjear", pequeno), 400);  // the first requests' own allocations
    const std::size_t antes = memoriaEnUso();

    constexpr int grandes = 200, pequenos = 300;
    for (int i = 0; i < grandes; ++i) ASSERT_EQ(enviar("accion=canjear", grande), 413) << "request " << i;
    for (int i = 0; i < pequenos; ++i) ASSERT_EQ(enviar("accion=canjear", pequeno), 400) << "request " << i;
    const std::string guardado = json{{"nombre", "Web"}, {"doc", json::object()}}.dump();
    ASSERT_EQ(enviar("accion=guardar", guardado, "clave-ana"), 200);

    // Memory: what these requests held is given back once their connections
    // are gone (kept, the small ones alone would hold 1 MB, the large ones
    // 13 MB more).
    std::size_t despues = 0;
    EXPECT_TRUE(esperarHasta([&] { return (despues = memoriaEnUso()) < antes + 512 * 1024; }))
        << "in use before: " << antes << " bytes, after: " << despues;
    EXPECT_TRUE(servicio->registro().empty()) << "no log in memory outside the tests' fixture";

    // Disk: the current file and two rotated ones, each within the cap.
    for (int viejo = 0; viejo <= cuenta_local::Registro::viejos; ++viejo) {
        ASSERT_TRUE(fs::exists(fichero(viejo))) << fichero(viejo);
        EXPECT_LE(fs::file_size(fichero(viejo)), tope) << fichero(viejo);
    }
    EXPECT_FALSE(fs::exists(fichero(cuenta_local::Registro::viejos + 1)));
    const auto todas = entradas();
    ASSERT_GT(todas.size(), 3u);
    for (std::size_t i = 1; i < todas.size(); ++i)
        ASSERT_EQ(todas[i].value("n", 0), todas[i - 1].value("n", 0) + 1) << "the newest entries, in order";
    EXPECT_EQ(todas.back().value("n", 0), 20 + grandes + pequenos + 1) << "the last request is the last entry";
    for (const json& e : todas) {
        if (e.value("accion", "") == "guardar") {
            EXPECT_EQ(e["cuerpo"], guardado) << "the body of a request with the key is logged";
            continue;
        }
        EXPECT_TRUE(e["cuerpo"].is_null()) << "no body without a key: " << e.dump().substr(0, 200);
        if (e["status"] == 413) EXPECT_EQ(e["bytes"], 0) << "refused before a byte of it was read";
    }
}

// An entry longer than the cap by itself is written without its body, or
// reduced to its number, status and the body's size, so no file outgrows it.
TEST_F(CuentaLocalRegistro, UnaEntradaMayorQueElTopeSeRecorta) {
    const std::string largo(tope, 'a');
    const std::string cuerpo = json{{"nombre", "Web"}, {"doc", {{"texto", largo}}}}.dump();
    ASSERT_EQ(enviar("accion=guardar", cuerpo, "clave-ana"), 200);
    ASSERT_EQ(enviar("accion=canjear&relleno=" + largo, "{}"), 400);
    const auto todas = entradas();
    ASSERT_EQ(todas.size(), 2u);
    EXPECT_TRUE(todas[0]["cuerpo"].is_null());
    EXPECT_EQ(todas[0]["bytes"], cuerpo.size());
    EXPECT_EQ(todas[0]["accion"], "guardar") << "only the body went";
    EXPECT_EQ(todas[1], json({{"n", 2},
                              {"fecha", todas[1]["fecha"]},
                              {"status", 400},
                              {"bytes", 2},
                              {"sha256", todas[1]["sha256"]},
                              {"recortada", true}}));
    for (int viejo = 0; viejo <= cuenta_local::Registro::viejos; ++viejo)
        if (fs::exists(fichero(viejo))) EXPECT_LE(fs::file_size(fichero(viejo)), tope);
}

}  // namespace
}  // namespace sorvenia::prueba
