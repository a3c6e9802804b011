// The harness and the test channel under a fault of their own: a script
// call the engine never completes. A call into a page can go unanswered for
// good (one whose page is replaced while it waits). Inside a polling wait
// such a call must cost one look, not the whole wait: the wait's next look
// asks again.

#include <gtest/gtest.h>

#include <string>

#include "app_e2e.h"

namespace sorvenia {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using prueba::esperarQue;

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

}  // namespace
}  // namespace sorvenia
