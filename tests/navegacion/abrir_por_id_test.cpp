// A design asked for by id from outside the window ("--abrir"), against a
// real account on the local account service: the window moves to it only
// once the account lists it; otherwise the screen stays as it was (the
// design open, or home at a first start) and the user is told why on it.
#include "navegacion/abrir_por_id.h"

#include <gtest/gtest.h>

#include <vector>

#include "cuenta_prueba.h"
#include "esperar_bucle.h"

namespace sorvenia::prueba {
namespace {

using Json = nlohmann::json;
using Pantalla = Navegacion::Pantalla;

class AbrirPorIdTest : public CuentaPrueba {
protected:
    void SetUp() override {
        CuentaPrueba::SetUp();
        anaConectada();
        cuenta = crear();
        ASSERT_TRUE(cuenta->cliente());
        const auto r = servicio.pedirComoAna("POST", "accion=guardar",
                                             Json{{"nombre", "Asador Bilbao"}, {"doc", {{"mesas", 1}}}}.dump());
        id = Json::parse(r.cuerpo)["diseno"]["id"];
        // The same id with its last letter changed: a typing slip.
        mal = id;
        mal.back() = mal.back() == 'a' ? 'b' : 'a';
        suscripcion = nav->observar([this](Navegacion::Cambio c) { cambios.push_back(c); });
    }

    // The navigation showing `pantalla`, as a window would before the request.
    void empezarEn(const Pantalla& pantalla) {
        nav->fijarPantalla(pantalla);
        cambios.clear();
    }

    std::shared_ptr<Cuenta> cuenta;
    std::shared_ptr<Navegacion> nav = std::make_shared<Navegacion>();
    std::string id, mal;
    std::vector<Navegacion::Cambio> cambios;
    Navegacion::Suscripcion suscripcion;
};

TEST_F(AbrirPorIdTest, SoloSeAbreLoQueLaCuentaTiene) {
    const std::string sinCuenta = "sin cuenta";  // the account's own sentence goes here
    using C = Navegacion::Cambio;
    const struct {
        const char* que;
        Pantalla antes;
        std::string pedido;
        bool cuentaCaida;
        Pantalla despues;
        std::optional<std::string> aviso;  // sinCuenta: avisoSinCuenta with the account's error
        bool error;
    } casos[] = {
        {"listed, from home", Pantalla::inicio(), id, false, Pantalla::editor(id, std::nullopt), std::nullopt, false},
        {"one letter wrong, over the open design", Pantalla::editor(id, std::nullopt), mal, false,
         Pantalla::editor(id, std::nullopt), avisoSinDiseno(mal), false},
        {"one letter wrong, at a first start", Pantalla::inicio(), mal, false, Pantalla::inicio(), avisoSinDiseno(mal),
         false},
        {"account unreachable", Pantalla::editor(id, std::nullopt), mal, true, Pantalla::editor(id, std::nullopt),
         sinCuenta, true},
        // The last list that was read still counts.
        {"account unreachable, listed before", Pantalla::inicio(), id, true, Pantalla::editor(id, std::nullopt),
         std::nullopt, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        empezarEn(c.antes);
        servicio.interruptores(c.cuentaCaida ? Json{{"cuenta", {{"status", 500}}}} : Json::object());
        esperarEnBucle(abrirPorId(cuenta, nav, c.pedido));
        EXPECT_EQ(nav->pantalla(), c.despues);
        const auto aviso = nav->tomarAviso();
        if (!c.aviso) {
            EXPECT_EQ(cambios, std::vector<C>{C::pantalla});
            EXPECT_FALSE(aviso) << aviso->texto;
            continue;
        }
        EXPECT_EQ(cambios, std::vector<C>{C::aviso}) << "the screen was assigned again";
        ASSERT_TRUE(aviso);
        if (*c.aviso == sinCuenta) {
            ASSERT_TRUE(cuenta->error());
            EXPECT_EQ(aviso->texto, avisoSinCuenta(mal, *cuenta->error()));
        } else {
            EXPECT_EQ(aviso->texto, *c.aviso);
        }
        EXPECT_EQ(aviso->error, c.error);
        EXPECT_FALSE(nav->tomarAviso()) << "a notice is taken once";
    }
    EXPECT_EQ(avisoSinDiseno("x1"),
              "No hay ningún diseño con el identificador «x1» en tu cuenta. Comprueba que está bien escrito.");
}

// Another screen asked for while the account was being asked is the later
// request: it stays, even though the design exists.
TEST_F(AbrirPorIdTest, LoPedidoMientrasTantoSeQueda) {
    empezarEn(Pantalla::inicio());
    servicio.interruptores({{"cuenta", {{"colgar", 60}}}});
    Pendiente<bool> abriendo(
        [](std::shared_ptr<Cuenta> c, std::shared_ptr<Navegacion> n, std::string d) -> Tarea<bool> {
            co_await abrirPorId(std::move(c), std::move(n), std::move(d));
            co_return true;
        }(cuenta, nav, id));
    ASSERT_TRUE(esperarHasta([&] { return servicio.colgadas() == 1; })) << "the account was not asked";
    nav->fijarPantalla(Pantalla::servidores());
    servicio.interruptores(Json::object());
    ASSERT_TRUE(abriendo.esperar());
    EXPECT_EQ(nav->pantalla(), Pantalla::servidores());
    EXPECT_FALSE(nav->tomarAviso());
}

// A key the account refuses signs the customer out: the sign-in page is
// what shows, so the request changes nothing and tells nothing.
TEST_F(AbrirPorIdTest, SinClienteNoHaceNada) {
    empezarEn(Pantalla::editor(id, std::nullopt));
    servicio.interruptores(
        {{"cuenta",
          {{"status", 401},
           {"cuerpo", Json{{"error", {{"code", "clave_invalida"}, {"message", "Clave no válida."}}}}.dump()}}}});
    esperarEnBucle(abrirPorId(cuenta, nav, mal));
    EXPECT_FALSE(cuenta->cliente());
    EXPECT_EQ(nav->pantalla(), Pantalla::editor(id, std::nullopt));
    EXPECT_TRUE(cambios.empty());
    EXPECT_FALSE(nav->tomarAviso());
}

}  // namespace
}  // namespace sorvenia::prueba
