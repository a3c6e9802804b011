// The harness and the test channel under faults of their own: a script call
// the engine never completes, and a test that fails.
//
// A call into a page can go unanswered for good (one that reaches a page
// just as the view is sent to another one). Inside a polling wait such a
// call must cost one look, not the whole wait: the wait's next look asks
// again. And a test that fails keeps what it can for a person to read: its
// logs, what each view showed and a picture of each window.

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app_e2e.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;
using prueba::esperarQue;
using prueba::leer;

// Set only for the start of this program that fails on purpose.
constexpr const char* variableFallo = "SORVENIA_E2E_FALLO_A_PROPOSITO";

class CanalE2E : public prueba::AppE2E {
protected:
    // The application on its home screen, signed in.
    void arrancarEnInicio() {
        entrarComoCliente();
        arrancarCuentaLocal();
        cambiarPreferencias({{"bienvenidaCreada", true}});
        arrancarAplicacion();
        ASSERT_TRUE(esperarQue([&] { return valor("return Boolean(window.inicio);", "inicio") == json(true); }, 60s));
    }
};

// A wait on an address one of whose looks never gets an answer, as when the
// engine drops a call that reaches a page as it is replaced: here the look's
// script awaits a promise that never settles, kept alive so that the engine
// never gives up on it. With the order's whole wait inside, the polling wait
// would run out on that one look; the next look asks again and the wait
// ends on what it waits for.
TEST_F(CanalE2E, UnaLlamadaSinRespuestaCuestaUnaMiradaYNoLaEspera) {
    ASSERT_NO_FATAL_FAILURE(arrancarEnInicio());
    const std::string inicio = direccion("inicio");
    ASSERT_TRUE(inicio.starts_with("file://")) << inicio;

    int miradas = 0;
    EXPECT_TRUE(esperarQue([&] {
        const std::string sinFin = ++miradas == 1 ? "await new Promise(r => { window.sinFin = r; });\n" : "";
        return valor(sinFin + "return location.href;", "inicio") == json(inicio);
    }));
    EXPECT_GE(miradas, 2);

    // A wait on an address that never comes says what was seen.
    ::testing::internal::CaptureStderr();
    const bool llego = esperarDireccion("inicio", servidor_ + "/panel/nunca.php", Coincide::entera, 1s);
    const std::string dicho = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(llego);
    EXPECT_NE(dicho.find("La última dirección que dio su página: " + inicio), std::string::npos) << dicho;
    EXPECT_NE(dicho.find("La que el motor tiene para la vista: " + inicio), std::string::npos) << dicho;
    EXPECT_NE(dicho.find("no ha recibido ninguna petición de /panel/nunca.php"), std::string::npos) << dicho;
}

// Run only as the child of the next test, which sets the variable.
class FalloAProposito : public CanalE2E {
    void TestBody() override {
        ASSERT_NO_FATAL_FAILURE(arrancarEnInicio());
        ADD_FAILURE() << "Falla a propósito, para ver lo que deja.";
    }
};

[[maybe_unused]] const bool falloRegistrado = [] {
    if (std::getenv(variableFallo) == nullptr) return false;
    ::testing::RegisterTest("CanalE2E", "FalloAProposito", nullptr, nullptr, __FILE__, __LINE__,
                            []() -> CanalE2E* { return new FalloAProposito(); });
    return true;
}();

std::pair<int, int> medidasPng(const fs::path& archivo) {
    GdkPixbuf* imagen = gdk_pixbuf_new_from_file(archivo.c_str(), nullptr);
    if (imagen == nullptr) return {0, 0};
    const std::pair medidas{gdk_pixbuf_get_width(imagen), gdk_pixbuf_get_height(imagen)};
    g_object_unref(imagen);
    return medidas;
}

// The leftovers' folder a failed run names on its standard error.
fs::path restosNombrados(const std::string& errores) {
    const std::string aviso = "Lo que ha dejado esta prueba fallida está en:\n  ";
    const auto p = errores.find(aviso);
    if (p == std::string::npos) return {};
    const auto inicio = p + aviso.size();
    return errores.substr(inicio, errores.find('\n', inicio) - inicio);
}

TEST_F(CanalE2E, UnaPruebaFallidaDejaSusRegistrosLoQueSeVeiaYFotos) {
    const fs::path programa = fs::read_symlink("/proc/self/exe");
    auto entorno = entorno_;
    prueba::cambiarEntorno(entorno, {{variableFallo, "1"}});
    const fs::path salida = raiz_ / "fallida.salida", errores = raiz_ / "fallida.errores";
    std::optional<int> estado;
    {
        prueba::Proceso fallida(programa.string(), {"--gtest_filter=CanalE2E.FalloAProposito"}, entorno,
                                salida.string(), errores.string());
        estado = fallida.esperar(150s);
    }
    const std::string dicho = leer(salida).value_or("") + leer(errores).value_or("");
    ASSERT_TRUE(estado.has_value()) << dicho;
    EXPECT_NE(*estado, 0) << dicho;
    ASSERT_NE(dicho.find("Falla a propósito"), std::string::npos) << dicho;

    const fs::path restos = restosNombrados(dicho);
    ASSERT_FALSE(restos.empty()) << dicho;
    EXPECT_EQ(restos.parent_path().filename(), "e2e-fallos") << restos;
    // Its logs: the account service's output and request log, the
    // preferences, the test channel's files.
    const auto registro = [&](const char* ruta) { return leer(restos / "registros" / ruta).value_or(""); };
    EXPECT_NE(registro("cuenta-local.txt").find("http://"), std::string::npos);
    EXPECT_NE(registro("cuenta-local/registro.jsonl").find("\"ruta\""), std::string::npos);
    EXPECT_NE(registro("config/SorveniaTarvel/preferencias-pruebas.json").find("servidor"), std::string::npos);
    EXPECT_TRUE(fs::exists(restos / "registros/cache/SorveniaTarvelPruebas")) << restos;
    EXPECT_FALSE(fs::exists(restos / "registros/home")) << "the home stays out";
    // What each view showed, and a picture of each window.
    const std::string vista = leer(restos / "vista-inicio.txt").value_or("");
    EXPECT_NE(vista.find("Dirección según la página: \"file://"), std::string::npos) << vista;
    EXPECT_NE(vista.find("Título: \"Inicio · Sorvenia Code\""), std::string::npos) << vista;
    const json vistas = json::parse(leer(restos / "vistas.json").value_or(""), nullptr, false);
    ASSERT_TRUE(vistas.is_object()) << restos;
    ASSERT_FALSE(vistas.value("ventanas", json::array()).empty()) << vistas;
    for (const json& ventana : vistas["ventanas"]) {
        const fs::path foto = restos / ("ventana-" + std::to_string(ventana.value("numero", -1)) + ".png");
        const auto [ancho, alto] = medidasPng(foto);
        EXPECT_GT(ancho, 0) << foto;
        EXPECT_GT(alto, 0) << foto;
    }
    fs::remove_all(restos);
}

}  // namespace
}  // namespace sorvenia
