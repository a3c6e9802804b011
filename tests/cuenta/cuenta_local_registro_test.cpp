// What a stranger sends the local account service does not pile up: a
// request without a key may send only a small body (a larger one is refused
// before it is read), the request log keeps no such body and nothing in
// memory, and the log's file is rotated by size. The log is the user's
// alone: no credential in it, its files private, and every line one whole
// entry, a full disk included. The service runs here in this process as
// the program runs it, with a small cap on the log's file.
#include <malloc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <thread>

#include <nlohmann/json.hpp>

#include "ayuda_clientes.h"
#include "cliente_tcp.h"
#include "comun/texto.h"
#include "disco_propio.h"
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
constexpr int viejos = cuenta_local::FicheroRegistro::viejos;

class CuentaLocalRegistro : public ::testing::Test {
protected:
    void TearDown() override {
        if (servicio) servicio->parar();
        if (hilo.joinable()) hilo.join();
    }

    // Starts the service on the data folder `carpeta`, with Ana's key.
    void arrancar(const fs::path& carpeta) {
        carpeta_ = carpeta;
        const json ana{{"id", 1}, {"nombre", "Ana Pérez"}, {"email", "ana@ana.example"}, {"claves", {"clave-ana"}}};
        std::ofstream(carpeta / "cuentas.json") << json{{"clientes", {ana}}}.dump();
        servicio = std::make_unique<cuenta_local::CuentaLocal>(
            carpeta, cuenta_local::AjustesCuentaLocal{.registro = {.maximo = tope}});
        const auto p = servicio->escuchar(0);
        ASSERT_TRUE(p);
        puerto = *p;
        hilo = std::thread([this] { servicio->servir(); });
    }

    // The status of a request sent whole on a connection of its own, which
    // it says, with the header lines `cabeceras` besides Host.
    int pedir(const std::string& metodo, const std::string& destino, const std::string& cuerpo,
              std::vector<std::string> cabeceras = {}) {
        cabeceras.insert(cabeceras.begin(), "Host: 127.0.0.1:" + std::to_string(puerto));
        cabeceras.push_back("Connection: close");
        const std::string r = preguntar(puerto, peticionHTTP(metodo, destino, cuerpo, cabeceras));
        const auto m = buscar(r, "^HTTP/1\\.1 ([0-9]{3})");
        return m ? std::stoi((*m)[1]) : 0;
    }

    // A POST to the API, as JSON, with a key when given.
    int enviar(const std::string& consulta, const std::string& cuerpo, const std::string& clave = "") {
        std::vector<std::string> cabeceras{"Content-Type: application/json"};
        if (!clave.empty()) cabeceras.push_back("Authorization: Bearer " + clave);
        return pedir("POST", "/api/v1/tarvel?" + consulta, cuerpo, cabeceras);
    }

    fs::path fichero(int viejo) const { return cuenta_local::rutaRotada(carpeta_ / "registro.jsonl", viejo); }

    // Every entry on disk, oldest first.
    std::vector<json> entradas() const { return entradasDelRegistro(carpeta_); }

    CarpetaTemporal datos;
    std::unique_ptr<cuenta_local::CuentaLocal> servicio;
    std::uint16_t puerto = 0;
    std::thread hilo;

private:
    fs::path carpeta_ = datos.ruta();  // the service's data folder, once started
};

// The probes that were seen: thousands of 64 kB bodies and of small
// requests, all without a key, each of which the service once kept in
// memory and on disk for as long as it ran. Here a few hundred of each.
TEST_F(CuentaLocalRegistro, LoQueEnviaUnExtranoNoSeAcumula) {
    ASSERT_NO_FATAL_FAILURE(arrancar(datos.ruta()));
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

    // Disk: the current file and two rotated ones, each within the cap.
    for (int viejo = 0; viejo <= viejos; ++viejo) {
        ASSERT_TRUE(fs::exists(fichero(viejo))) << fichero(viejo);
        EXPECT_LE(fs::file_size(fichero(viejo)), tope) << fichero(viejo);
    }
    EXPECT_FALSE(fs::exists(fichero(viejos + 1)));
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
    ASSERT_NO_FATAL_FAILURE(arrancar(datos.ruta()));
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
    for (int viejo = 0; viejo <= viejos; ++viejo)
        if (fs::exists(fichero(viejo))) EXPECT_LE(fs::file_size(fichero(viejo)), tope);
}

// A HEAD is answered and not logged: the application asks one of the front
// page every two seconds, and of a waiting sign-in link's page, for as long
// as it runs; logged, they would push every other entry out of the files.
TEST_F(CuentaLocalRegistro, UnHeadSeRespondeSinAnotarlo) {
    ASSERT_NO_FATAL_FAILURE(arrancar(datos.ruta()));
    EXPECT_EQ(pedir("HEAD", "/", ""), 200);
    EXPECT_EQ(pedir("HEAD", "/api/v1/tarvel", "", {"Authorization: Bearer clave-ana"}), 200);
    EXPECT_EQ(pedir("HEAD", "/conectar-app/?app=tarvel&state=s&challenge=" + std::string(43, 'r'), ""), 400);
    EXPECT_EQ(pedir("GET", "/", ""), 200);
    const auto todas = entradas();
    ASSERT_EQ(todas.size(), 1u);
    EXPECT_EQ(todas[0].value("metodo", ""), "GET");
    EXPECT_EQ(todas[0].value("n", 0), 1);
}

// The secrets requests carry, in every place they come: the key, a key that
// is nobody's, the panel's cookie, the panel's one-time link, the sign-in
// link's secrets, the sign-in form and the redeem posted with a valid key,
// and the same names in any query. Repeated until the log has rotated
// twice, none of their values is in any of its files; the key and the
// query items are written as having come.
TEST_F(CuentaLocalRegistro, NingunSecretoEnElRegistro) {
    ASSERT_NO_FATAL_FAILURE(arrancar(datos.ruta()));
    const std::string clave = "Authorization: Bearer clave-ana";
    const struct {
        std::string metodo, destino, cuerpo;
        std::vector<std::string> cabeceras;
        std::vector<std::string> secretos;  // what the request carries
    } peticiones[] = {
        {"GET", "/api/v1/tarvel", "", {clave}, {"clave-ana"}},
        {"GET", "/api/v1/tarvel", "", {"Authorization: Bearer clave-ajena"}, {"clave-ajena"}},
        {"GET", "/panel/", "", {"Cookie: panel=galleta-del-panel"}, {"galleta-del-panel"}},
        {"GET", "/panel/entrar.php?token=enlace-del-panel&ir=%2Fpanel%2F", "", {}, {"enlace-del-panel"}},
        {"GET",
         "/conectar-app/?app=tarvel&state=estado-del-enlace&challenge=reto-del-enlace&equipo=E&"
         "invitacion=invitacion-del-enlace",
         "",
         {},
         {"estado-del-enlace", "reto-del-enlace", "invitacion-del-enlace"}},
        {"POST",
         "/conectar-app/",
         "state=estado-del-formulario&challenge=reto-del-formulario&invitacion=invitacion-del-formulario&"
         "cliente=1&decision=permitir",
         {clave, "Content-Type: application/x-www-form-urlencoded"},
         {"estado-del-formulario", "reto-del-formulario", "invitacion-del-formulario"}},
        {"POST",
         "/api/v1/tarvel?accion=canjear",
         R"({"code":"codigo-del-canje","verificador":"verificador-del-canje"})",
         {clave, "Content-Type: application/json"},
         {"codigo-del-canje", "verificador-del-canje"}},
        {"POST",
         "/api/v1/tarvel?accion=invitacion",
         R"({"reto":"reto-de-la-invitacion"})",
         {clave, "Content-Type: application/json"},
         {"reto-de-la-invitacion"}},
        {"GET",
         "/?code=codigo-suelto&verificador=verificador-suelto&clave=clave-suelta&TOKEN=token-en-mayusculas",
         "",
         {},
         {"codigo-suelto", "verificador-suelto", "clave-suelta", "token-en-mayusculas"}},
    };
    for (int ronda = 0; ronda < 100 && !fs::exists(fichero(viejos)); ++ronda)
        for (const auto& p : peticiones) ASSERT_NE(pedir(p.metodo, p.destino, p.cuerpo, p.cabeceras), 0) << p.destino;
    ASSERT_TRUE(fs::exists(fichero(viejos))) << "the log rotated twice";

    for (int viejo = 0; viejo <= viejos; ++viejo) {
        const std::string texto = leerFichero(fichero(viejo));
        std::vector<std::string> escritos;
        for (const auto& p : peticiones)
            std::ranges::copy_if(p.secretos, std::back_inserter(escritos),
                                 [&](const std::string& s) { return contiene(texto, s); });
        EXPECT_EQ(escritos, std::vector<std::string>{}) << "secrets in " << fichero(viejo);
    }
    const auto todas = entradas();
    const auto alguna = [&](const std::function<bool(const json&)>& cumple) {
        return std::ranges::any_of(todas, [&](const json& e) { return e.is_object() && cumple(e); });
    };
    EXPECT_TRUE(alguna(
        [](const json& e) { return e.value("cabeceras", json::object()).value("Authorization", "") == "Bearer …"; }));
    EXPECT_TRUE(alguna([](const json& e) {
        return e.value("ruta", "") == "/panel/entrar.php" &&
               e.value("consulta", json()) == json{{"token", "…"}, {"ir", "/panel/"}};
    }));
    EXPECT_TRUE(alguna([](const json& e) {
        return e.value("ruta", "") == "/conectar-app/" &&
               e.value("consulta", json()) ==
                   json{{"app", "tarvel"}, {"state", "…"}, {"challenge", "…"}, {"equipo", "E"}, {"invitacion", "…"}};
    }));
    EXPECT_FALSE(alguna([](const json& e) { return e.value("cabeceras", json::object()).contains("Cookie"); }));
}

// The log's files are the user's alone: those an earlier run left (another
// mode, a last line it did not finish) become private as the service
// starts, and so are the files it makes and rotates. The unfinished line
// goes, so the first entry of this run starts a line of its own.
TEST_F(CuentaLocalRegistro, SusFicherosSonSoloDelUsuario) {
    const std::string anterior = json{{"n", 1}, {"fecha", "2024-01-01 00:00:00"}, {"status", 200}}.dump() + "\n";
    for (int viejo = 0; viejo <= viejos; ++viejo) {
        std::ofstream(fichero(viejo)) << anterior << (viejo == 0 ? R"({"n":2,"fecha":"2024-01)" : "");
        fs::permissions(fichero(viejo), viejo == viejos ? fs::perms::all : static_cast<fs::perms>(0644));
    }
    ASSERT_NO_FATAL_FAILURE(arrancar(datos.ruta()));
    for (int viejo = 0; viejo <= viejos; ++viejo) EXPECT_EQ(modo(fichero(viejo)), 0600u) << fichero(viejo);

    ASSERT_EQ(enviar("accion=guardar", json{{"nombre", "Web"}, {"doc", json::object()}}.dump(), "clave-ana"), 200);
    const auto lineas = lineasDelRegistro(datos.ruta());
    ASSERT_GE(lineas.size(), 2u);
    EXPECT_EQ(lineas[lineas.size() - 2] + "\n", anterior) << "the earlier run's last whole line stays";
    const json ultima = json::parse(lineas.back(), nullptr, false);
    EXPECT_TRUE(ultima.is_object() && ultima.value("accion", "") == "guardar") << lineas.back();

    // Rotated twice more: the new file, and those it became, are private too.
    const std::string relleno(1000, 'r');
    for (int i = 0; i < 100 && fs::file_size(fichero(viejos)) == anterior.size(); ++i)
        ASSERT_EQ(pedir("GET", "/?relleno=" + relleno, ""), 200);
    for (int viejo = 0; viejo <= viejos; ++viejo) {
        EXPECT_NE(leerFichero(fichero(viejo)), anterior) << "rotated: " << fichero(viejo);
        EXPECT_EQ(modo(fichero(viejo)), 0600u) << fichero(viejo);
    }
}

// The log's disk fills up (a small disk of the test's own, filled but for
// two pages): the entries that do not fit are lost whole, and once there is
// room again the next ones go in. Every line of the file is one entry
// (none cut short, none glued to the next), in order.
TEST_F(CuentaLocalRegistro, EnUnDiscoLlenoCadaLineaEsUnaEntrada) {
    fs::create_directories(datos.ruta() / "disco");
    const DiscoPropio disco(datos.ruta() / "disco", {.bytes = 256 * 1024});
    ASSERT_TRUE(disco.listo()) << "the small disk could not be mounted";
    ASSERT_NO_FATAL_FAILURE(arrancar(disco.ruta()));
    const fs::path relleno = disco.ruta() / "relleno";
    {
        std::ofstream f(relleno, std::ios::binary);
        const std::string bloque(4096, 'x');
        while (f.write(bloque.data(), static_cast<std::streamsize>(bloque.size())) && f.flush()) {
        }
    }
    fs::resize_file(relleno, fs::file_size(relleno) - 8 * 1024);

    // Entries of different lengths, so that the disk fills in the middle of one.
    const auto pedirPagina = [&](int i) {
        return pedir("GET", "/?relleno=" + std::string(static_cast<std::size_t>(i % 17), 'r'), "");
    };
    constexpr int llenando = 64, conSitio = 8;
    for (int i = 0; i < llenando; ++i) ASSERT_EQ(pedirPagina(i), 200) << "request " << i;
    EXPECT_LT(entradas().size(), static_cast<std::size_t>(llenando)) << "the disk filled up";
    fs::remove(relleno);
    for (int i = 0; i < conSitio; ++i) ASSERT_EQ(pedirPagina(i), 200) << "request " << i;

    const std::string texto = leerFichero(fichero(0));
    EXPECT_TRUE(texto.ends_with('\n'));
    const auto lineas = lineasDelRegistro(disco.ruta());
    ASSERT_GE(lineas.size(), static_cast<std::size_t>(conSitio));
    std::vector<int> numeros;
    for (const std::string& linea : lineas) {
        const json e = json::parse(linea, nullptr, false);
        ASSERT_TRUE(e.is_object()) << "a line that is not one entry: " << linea;
        EXPECT_TRUE(numeros.empty() || e.value("n", 0) > numeros.back()) << linea;
        numeros.push_back(e.value("n", 0));
    }
    std::vector<int> ultimas(conSitio);
    std::iota(ultimas.begin(), ultimas.end(), llenando + 1);
    EXPECT_EQ(std::vector<int>(numeros.end() - conSitio, numeros.end()), ultimas)
        << "the entries after room was made are all there";
}

}  // namespace
}  // namespace sorvenia::prueba
