// Deleting a design against the local account service: what is sent, what
// a success removes on this computer, and what every failure leaves alone.
#include "cuenta_prueba.h"

namespace sorvenia::prueba {
namespace {

using nlohmann::json;

// Fixture with Ana signed in and two designs, `a` and `b`, saved straight on the service. Each has
// a local copy and a `vpsPublicado` entry, and only `b` has a `videoDeDiseno` entry, so every test
// can see which design's traces a deletion takes away.
class CuentaBorrar : public CuentaPrueba {
protected:
    void SetUp() override {
        CuentaPrueba::SetUp();
        anaConectada();
        cuenta = crear();
        // Set before the copies below are written, so they land in this test's own folder.
        cuenta->usarCarpetaCopias(carpeta.ruta() / "sin-subir");
        a = disenoGuardado("Uno");
        b = disenoGuardado("Dos");
        // The designs were created without going through `cuenta`, so only this refresh puts both
        // in its list.
        esperarEnBucle(cuenta->refrescar());
        ASSERT_EQ(ids(), (std::set<std::string>{a, b}));
        ASSERT_TRUE(cuenta->guardarCopiaLocal(a, "Uno", JSONValor::decodificar(R"({"n":1})").value(), std::nullopt));
        ASSERT_TRUE(cuenta->guardarCopiaLocal(b, "Dos", JSONValor::decodificar(R"({"n":2})").value(), std::nullopt));
        ASSERT_TRUE(preferencias.fijarValor("vpsPublicado", {{a, {{"ip", "192.0.2.1"}}}, {b, {{"ip", "192.0.2.2"}}}}));
        // Only `b` has a video: deleting `a` must leave this map as it is, and deleting `b`
        // empties it.
        ASSERT_TRUE(preferencias.fijarValor("videoDeDiseno", {{b, "/videos/b"}}));
    }

    std::string disenoGuardado(const std::string& nombre) {
        // Posts as Ana directly, not through `cuenta`, and returns the id the service assigned.
        const auto r = servicio.pedirComoAna("POST", "accion=guardar", json{{"nombre", nombre}, {"doc", {{"n", 0}}}}.dump());
        EXPECT_EQ(r.status, 200) << r.cuerpo;
        return json::parse(r.cuerpo)["diseno"]["id"];
    }

    std::set<std::string> ids() const {
        std::set<std::string> r;
        for (const auto& d : cuenta->disenos()) r.insert(d.id);
        return r;
    }

    // Nothing of `a` was touched.
    void todoSigue() const {
        EXPECT_EQ(ids(), (std::set<std::string>{a, b}));
        EXPECT_TRUE(cuenta->copiaLocal(a, std::nullopt));
        // Two: the entries for `a` and `b` written in SetUp.
        EXPECT_EQ(preferencias.valor("vpsPublicado")->size(), 2u);
    }

    std::shared_ptr<Cuenta> cuenta;
    std::string a, b;
};

TEST_F(CuentaBorrar, QuitaElDisenoYTodoLoQueEsteEquipoGuardaDeEl) {
    esperarEnBucle(cuenta->borrar(a));
    EXPECT_FALSE(cuenta->error());

    const auto pedidas = servicio.registroDe("borrar");
    ASSERT_EQ(pedidas.size(), 1u);
    EXPECT_EQ(pedidas[0]["metodo"], "POST");
    // The body is exactly the id, with no other field.
    EXPECT_EQ(json::parse(pedidas[0]["cuerpo"].get<std::string>()), json({{"id", a}}));

    EXPECT_EQ(ids(), std::set<std::string>{b});
    EXPECT_FALSE(cuenta->copiaLocal(a, std::nullopt));
    EXPECT_TRUE(cuenta->copiaLocal(b, std::nullopt));
    // Per-design preferences lose only the deleted id's entry.
    EXPECT_EQ(preferencias.valor("vpsPublicado"), json({{b, {{"ip", "192.0.2.2"}}}}));
    EXPECT_EQ(preferencias.valor("videoDeDiseno"), json({{b, "/videos/b"}}));
    // The account no longer has it either.
    esperarEnBucle(cuenta->refrescar());
    EXPECT_EQ(ids(), std::set<std::string>{b});
}

TEST_F(CuentaBorrar, UnOkFalsoTambienEsBorrado) {
    // The service answers with `ok` false; the account still treats the design as gone, and
    // reports no error.
    servicio.interruptores({{"borrar", {{"cuerpo", R"({"ok":false})"}}}});
    esperarEnBucle(cuenta->borrar(b));
    EXPECT_FALSE(cuenta->error());
    EXPECT_EQ(ids(), std::set<std::string>{a});
    // `b` was the only key, so an empty object remains.
    EXPECT_EQ(preferencias.valor("videoDeDiseno"), json::object());
}

TEST_F(CuentaBorrar, UnFalloSoloDejaSuTexto) {
    const struct {
        json interruptor;
        std::string error;
    } casos[] = {
        {{{"status", 404}}, "Fallo forzado de «borrar»."},
        {{{"cuerpo", R"({"ok":"sí"})"}}, "El servidor ha devuelto algo que no se entiende."},
        {{{"cuerpo", "{}"}}, "El servidor ha devuelto algo que no se entiende."},
    };
    for (const auto& caso : casos) {
        // Each case forces one kind of failure on the delete. A 404 status keeps the service's
        // forced text, while an `ok` that is not a boolean, or is missing, reads as an answer not
        // understood.
        servicio.interruptores({{"borrar", caso.interruptor}});
        // A deletion clears the last error at once, before its answer.
        std::vector<std::optional<std::string>> errores;
        auto s = cuenta->observar([&](Cuenta::Cambio c) {
            if (c == Cuenta::Cambio::error) errores.push_back(cuenta->error());
        });
        esperarEnBucle(cuenta->borrar(a));
        EXPECT_EQ(cuenta->error(), caso.error) << caso.interruptor;
        // Exactly two error changes: the clearing, then the failure's text.
        ASSERT_EQ(errores.size(), 2u);
        EXPECT_EQ(errores[0], std::nullopt);
        todoSigue();
    }
}

TEST_F(CuentaBorrar, SinCuentaNoSeEnviaNada) {
    // Drops the stored key without revoking it, so the deletion has no key to send.
    esperarEnBucle(cuenta->desconectar(false));
    esperarEnBucle(cuenta->borrar(a));
    EXPECT_EQ(cuenta->error(), "No hay cuenta conectada.");
    // Nothing reached the service, and nothing local was removed.
    EXPECT_TRUE(servicio.registroDe("borrar").empty());
    EXPECT_TRUE(cuenta->copiaLocal(a, std::nullopt));
    EXPECT_EQ(preferencias.valor("vpsPublicado")->size(), 2u);
}

}  // namespace
}  // namespace sorvenia::prueba
