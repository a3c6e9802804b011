#include "app_e2e.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <fstream>
#include <future>
#include <iostream>

#include "comun/sistema/leer_fichero.h"
#include "diseno_prueba.h"
#include "ejecutar_prueba.h"
#include "foto_prueba.h"
#include "patrones.h"
#include "plataforma/cripto.h"
#include "plataforma/http.h"
#include "plataforma/secretos.h"
#include "sitio_conexion.h"

namespace sorvenia::prueba {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

namespace {

// A factor as the application reads it: a decimal point whatever the locale.
std::string textoFactor(double factor) {
    std::array<char, 32> texto{};
    const auto fin = std::to_chars(texto.data(), texto.data() + texto.size(), factor).ptr;
    return std::string(texto.data(), fin);
}

constexpr const char* claveDePrueba = "clave-de-pruebas-e2e";

void escribirPreferencias(const fs::path& archivo, const json& cambios) {
    json prefs = json::parse(leer(archivo).value_or("{}"), nullptr, false);
    if (!prefs.is_object()) prefs = json::object();
    prefs.update(cambios);
    fs::create_directories(archivo.parent_path());
    std::ofstream(archivo) << prefs;
}

}  // namespace

std::optional<std::string> leer(const fs::path& archivo) { return leerFichero(archivo); }

void AppE2E::SetUp() {
    const auto* prueba = ::testing::UnitTest::GetInstance()->current_test_info();
    // A parameterised test's name holds a '/' ("Caso/claude"): as a path it
    // would put the test's folder inside one that outlives the test.
    std::string nombre = prueba->name();
    std::ranges::replace(nombre, '/', '-');
    nombrePrueba_ = std::string(prueba->test_suite_name()) + "." + prueba->name();
    raiz_ = fs::temp_directory_path() / ("e2e-" + nombre + "-" + std::to_string(::getpid()));
    fs::remove_all(raiz_);
    for (const char* d : {"home", "config", "data", "cache", "cuenta-local"}) fs::create_directories(raiz_ / d);
    // The application scales its own waits (the saves at quitting...) as
    // the test scales its.
    entorno_ = entornoCon({{"HOME", (raiz_ / "home").string()},
                           {"XDG_CONFIG_HOME", (raiz_ / "config").string()},
                           {"XDG_DATA_HOME", (raiz_ / "data").string()},
                           {"XDG_CACHE_HOME", (raiz_ / "cache").string()},
                           {"SORVENIA_ESPERA_FACTOR", textoFactor(factorEspera())}});
    canal_ = raiz_ / "cache/SorveniaTarvelPruebas";
    if (const auto limite = limiteDePrueba()) limite_ = std::make_unique<LimitePrueba>(*limite, nombrePrueba_, raiz_);
}

void AppE2E::TearDown() {
    if (HasFailure()) {
        contarComoEstabaLaAplicacion();
        guardarRestos();
    }
    app_.reset();
    cuentaLocal_.reset();
    std::async(std::launch::async, [] { (void)borrarSecreto(idPruebas, cuentaClave); }).get();
    fs::remove_all(raiz_);
    limite_.reset();
}

void AppE2E::arrancarCuentaLocal(const std::vector<std::string>& opciones) {
    std::vector<std::string> argumentos{"--datos", (raiz_ / "cuenta-local").string(), "--puerto", "0"};
    argumentos.insert(argumentos.end(), opciones.begin(), opciones.end());
    const fs::path salida = raiz_ / "cuenta-local.txt";
    fs::remove(salida);
    cuentaLocal_ = std::make_unique<Proceso>(CUENTA_LOCAL, argumentos, entorno_, salida.string());
    ASSERT_TRUE(esperarQue([&] {
        const auto texto = leer(salida).value_or("");
        const auto p = texto.find("http://");
        if (p == std::string::npos || texto.find('\n', p) == std::string::npos) return false;
        servidor_ = texto.substr(p, texto.find('\n', p) - p);
        return true;
    })) << "cuenta-local no ha arrancado";
    escribirPreferencias(raiz_ / "config/SorveniaTarvel/preferencias-pruebas.json", {{"servidor", servidor_}});
}

void AppE2E::reiniciarCuentaLocal() {
    ASSERT_TRUE(cuentaLocal_);
    cuentaLocal_->senal(SIGTERM);
    ASSERT_TRUE(cuentaLocal_->esperar(15s)) << "cuenta-local no ha parado";
    const std::string anterior = servidor_;
    arrancarCuentaLocal({"--puerto", anterior.substr(anterior.rfind(':') + 1)});
    ASSERT_EQ(servidor_, anterior) << "cuenta-local ha vuelto en otra dirección";
}

void AppE2E::entrarComoCliente() {
    const json cliente = {{"id", 1}, {"nombre", "Cliente de prueba"}, {"email", "cliente@sorvenia.example"}};
    json registro = cliente;
    registro["claves"] = json::array({claveDePrueba});
    registro["hostings"] =
        json::array({{{"id", 1}, {"dominio", "mi-web.example"}, {"plan", "Hosting Web"}, {"wordpress", false}}});
    registro["vps"] = json::array();
    std::ofstream(raiz_ / "cuenta-local/cuentas.json") << json({{"clientes", json::array({registro})}});
    // The preferences keep the customer's record as data (Base64 text).
    const std::string texto = cliente.dump();
    escribirPreferencias(raiz_ / "config/SorveniaTarvel/preferencias-pruebas.json",
                         {{"cliente@127.0.0.1", base64(std::span(reinterpret_cast<const std::uint8_t*>(texto.data()),
                                                                  texto.size()))}});
    const bool guardada = std::async(std::launch::async, [] {
                              return guardarSecreto(idPruebas, cuentaClave, claveDePrueba).ok();
                          }).get();
    ASSERT_TRUE(guardada) << "no se ha podido guardar la clave en el llavero";
}

void AppE2E::cambiarPreferencias(const json& cambios) {
    escribirPreferencias(raiz_ / "config/SorveniaTarvel/preferencias-pruebas.json", cambios);
}

void AppE2E::guardarDiseno(const json& diseno) {
    const fs::path carpeta = raiz_ / "cuenta-local/clientes/1/disenos";
    fs::create_directories(carpeta);
    std::ofstream(carpeta / (diseno.at("id").get<std::string>() + ".json")) << diseno;
}

void AppE2E::darVpsDePrueba(int puerto, const std::string& usuario) {
    const fs::path archivo = raiz_ / "cuenta-local/cuentas.json";
    auto cuentas = json::parse(*leer(archivo));
    cuentas["clientes"][0]["vps"] = json::array({{{"id", 7},
                                                  {"nombre", "vps-cuenta"},
                                                  {"ip", "127.0.0.1"},
                                                  {"so", "Debian 12"},
                                                  {"familia", "debian"},
                                                  {"cpu", 2},
                                                  {"ram_mb", 2048},
                                                  {"disco_gb", 40},
                                                  {"ubicacion", "Madrid"},
                                                  {"pais", "ES"}}});
    std::ofstream(archivo) << cuentas;
    cambiarEntorno({{"SORVENIA_SSH_PUERTO", std::to_string(puerto)}, {"SORVENIA_SSH_USUARIO", usuario}});
}

void AppE2E::darClaudeDePrueba(const std::string& urlModelo, const std::map<std::string, fs::path>& programas) {
    const fs::path bin = raiz_ / "path-login";
    fs::create_directories(bin);
    for (const auto& [nombre, programa] : programas) fs::create_symlink(programa, bin / nombre);
    // The names given no value are taken out.
    auto cambios = sinProxies();
    cambios.insert({
        {"SHELL", (fs::path(SORVENIA_FUENTE) / "tests/apoyo/bin/shell-login").string()},
        {"SORVENIA_PATH_LOGIN", bin.string() + ":/usr/bin:/bin"},
        {"ANTHROPIC_BASE_URL", urlModelo},
        {"ANTHROPIC_API_KEY", "sk-ant-prueba"},
        {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
        {"DISABLE_AUTOUPDATER", "1"},
        {"DISABLE_TELEMETRY", "1"},
        {"DISABLE_ERROR_REPORTING", "1"},
        {"CLAUDECODE", ""},
        {"CLAUDE_CONFIG_DIR", ""},
        {"ANTHROPIC_AUTH_TOKEN", ""},
    });
    cambiarEntorno(cambios);
}

void AppE2E::escalarEsperasApp(double veces) {
    cambiarEntorno({{"SORVENIA_ESPERA_FACTOR", textoFactor(factorEspera() * veces)}});
}

void AppE2E::cambiarEntorno(const std::map<std::string, std::string>& cambios) {
    prueba::cambiarEntorno(entorno_, cambios);
}

void AppE2E::arrancarAplicacion(const std::vector<std::string>& argumentos, const std::string& errores) {
    erroresApp_ = errores;
    // A sign-in link an earlier run wrote is no link of this one's: the
    // next one is waited for, however late it is named.
    fs::remove(canal_ / "enlace-conectar.txt");
    app_ = std::make_unique<Proceso>(APLICACION_PRUEBAS, argumentos, entorno_, std::string(), errores);
    ASSERT_TRUE(app_->iniciado());
}

void AppE2E::contarComoEstabaLaAplicacion() {
    if (!app_) return;
    if (const auto estado = app_->esperar(0ms))
        std::cerr << "La aplicación había acabado, con el estado " << *estado << ".\n";
    else
        std::cerr << "La aplicación seguía en marcha.\n";
    if (erroresApp_.empty()) return;
    constexpr std::size_t cola = 8000;
    const std::string errores = leer(erroresApp_).value_or("(no se puede leer)");
    std::cerr << "Su salida de errores (" << erroresApp_ << (errores.size() > cola ? ", el final" : "") << "):\n"
              << (errores.size() > cola ? errores.substr(errores.size() - cola) : errores) << "\n";
}

std::optional<json> AppE2E::orden(const std::string& cuerpo, const std::string& web) {
    const Instante ahora = std::chrono::steady_clock::now();
    Instante fin = ahora + holgura(20s);
    if (const auto espera = finDeLaEsperaEnCurso()) fin = std::min(ahora + holgura(5s), *espera);
    return ordenHasta(cuerpo, web, fin);
}

std::optional<json> AppE2E::ordenHasta(const std::string& cuerpo, const std::string& web, Instante fin) {
    fs::create_directories(canal_);
    const auto numero = ++ordenes_;
    const fs::path respuesta = canal_ / ("respuesta-" + std::to_string(numero) + ".json");
    std::ofstream(canal_ / "orden.js.tmp") << "// web: " << web << "\n// numero: " << numero << "\n" << cuerpo;
    fs::rename(canal_ / "orden.js.tmp", canal_ / "orden.js");
    std::optional<json> leida;
    const bool llego = sondearHasta(fin, [&] {
        const auto texto = leer(respuesta);
        if (!texto) return false;
        leida = json::parse(*texto, nullptr, false);
        return !leida->is_discarded();
    });
    if (!llego) {
        std::cerr << "La orden " << numero << " a «" << web << "» no ha tenido respuesta a tiempo.\n";
        return std::nullopt;
    }
    fs::remove(respuesta);
    return leida;
}

json AppE2E::valor(const std::string& cuerpo, const std::string& web) {
    const auto r = orden(cuerpo, web);
    return r && r->value("ok", false) ? r->value("valor", json()) : json();
}

void AppE2E::guardarDisenoDePrueba(const std::string& id, const std::string& nombre) {
    guardarDiseno({{"id", id},
                   {"nombre", nombre},
                   {"version", 1},
                   {"creado", "2026-12-01 10:00:00"},
                   {"modificado", "2026-12-01 10:00:00"},
                   {"doc", disenoGuardado()}});
}

void AppE2E::abrirDisenoGuardado(const std::string& id, const std::string& nombre) {
    guardarDisenoDePrueba(id, nombre);
    arrancarAplicacion({"--abrir", id});
    ASSERT_TRUE(esperarQue([&] { return herramienta("ver_tarvel").find("m2 «Contacto»") != std::string::npos; },
                           std::chrono::seconds(40)));
}

void AppE2E::escucharApp() {
    valor("if (!window.__app) { const o = window.tarvel.app; window.__app = [];"
          " window.tarvel.app = (d) => { window.__app.push(d); return o(d); }; } return 1;",
          "editor");
}

json AppE2E::recibidosApp() { return valor("return window.__app || [];", "editor"); }

void AppE2E::enviarDesdeElEditor(const json& mensaje) {
    valor("document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: " + json(mensaje.dump()).dump() +
              "})); return 1;",
          "editor");
}

std::string AppE2E::herramienta(const std::string& nombre, const json& args) {
    const json r = valor("const r = await window.tarvel.herramienta(" + json(nombre).dump() + ", " + args.dump() +
                             "); return r.texto;",
                         "editor");
    return r.is_string() ? r.get<std::string>() : "";
}

bool AppE2E::capturar(const std::string& peticion, const std::string& nombre, const std::string& web) {
    // Two animation frames: what the page shows has been painted.
    orden("await new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))); return 1;", web);
    return pedirCaptura(peticion, rutaCaptura(nombre), 45s);
}

bool AppE2E::pedirCaptura(const std::string& peticion, const fs::path& destino, std::chrono::milliseconds limite) {
    fs::create_directories(canal_);
    std::ofstream(canal_ / "captura.pedir") << peticion;
    if (!esperarQue([&] { return fs::exists(canal_ / "captura.png") && !fs::exists(canal_ / "captura.pedir"); },
                    limite))
        return false;
    // The picture is written under a temporary name and renamed: once it is
    // there, it is whole.
    fs::copy_file(canal_ / "captura.png", destino, fs::copy_options::overwrite_existing);
    fs::remove(canal_ / "captura.png");
    return true;
}

std::optional<json> AppE2E::vistas() {
    fs::create_directories(canal_);
    fs::remove(canal_ / "vistas.json");
    std::ofstream(canal_ / "vistas.pedir") << "?";
    std::optional<json> leidas;
    sondearHasta(std::chrono::steady_clock::now() + holgura(5s), [&] {
        const auto texto = leer(canal_ / "vistas.json");
        if (!texto) return false;
        leidas = json::parse(*texto, nullptr, false);
        return !leidas->is_discarded();
    });
    return leidas && !leidas->is_discarded() ? leidas : std::nullopt;
}

bool AppE2E::cambiarTamanoVentana(int ancho, int alto) {
    fs::create_directories(canal_);
    std::ofstream(canal_ / "ventana.tamano.tmp") << ancho << "x" << alto;
    fs::rename(canal_ / "ventana.tamano.tmp", canal_ / "ventana.tamano");
    return esperarQue([&] { return !fs::exists(canal_ / "ventana.tamano"); });
}

json AppE2E::marcoDe(const std::string& web) {
    const auto r = orden("return 1;", web);
    return r ? r->value("marco", json()) : json();
}

std::string AppE2E::enlaceConectar() {
    std::string texto;
    esperarQue([&] {
        texto = leer(canal_ / "enlace-conectar.txt").value_or("");
        return !texto.empty();
    });
    fs::remove(canal_ / "enlace-conectar.txt");
    return texto;
}

std::string AppE2E::decidirEnElNavegador(const std::string& enlace, const std::string& decision) {
    const DecisionEnElSitio d = decidirEnElSitio(enlace, decision);
    EXPECT_EQ(d.pagina, 200) << enlace;
    EXPECT_EQ(d.status / 100, 3) << enlace;
    return d.destino;
}

void AppE2E::entregar(const std::string& url) {
    const auto segundo = arrancarOtraVez({url});
    EXPECT_EQ(segundo.estado, 0) << url << ": " << segundo.errores;
}

AppE2E::OtroArranque AppE2E::arrancarOtraVez(const std::vector<std::string>& argumentos,
                                             const std::map<std::string, std::string>& cambios) {
    const std::string nombre = "otro-arranque-" + std::to_string(++otrosArranques_);
    const fs::path salida = raiz_ / (nombre + ".salida"), errores = raiz_ / (nombre + ".errores");
    auto entorno = entorno_;
    prueba::cambiarEntorno(entorno, cambios);
    OtroArranque hecho;
    {
        Proceso otro(APLICACION_PRUEBAS, argumentos, entorno, salida.string(), errores.string());
        hecho.estado = otro.esperar(20s);
    }
    hecho.salida = leer(salida).value_or("");
    hecho.errores = leer(errores).value_or("");
    return hecho;
}

std::string AppE2E::enlacesAbiertos() { return leer(canal_ / "enlaces-abiertos.txt").value_or(""); }

// The keyring is never read on the main thread (an unlock prompt would
// freeze it): the test asks from a thread of its own too.
std::optional<std::string> AppE2E::claveGuardada() {
    return std::async(std::launch::async, [] {
               const auto leida = leerSecreto(idPruebas, cuentaClave);
               EXPECT_TRUE(leida) << leida.fallo().mensaje;
               return leida ? *leida : std::nullopt;
           }).get();
}

json AppE2E::preferencias() {
    const auto texto = leer(raiz_ / "config/SorveniaTarvel/preferencias-pruebas.json");
    return texto ? json::parse(*texto, nullptr, false) : json();
}

}  // namespace sorvenia::prueba
