// The account object's settings, restore at start and observers.
#include "cuenta_prueba.h"

#include <atomic>

#include "cuenta/llavero.h"
#include "plataforma/motivo_llavero.h"

namespace sorvenia::prueba {
namespace {

using CuentaEstado = CuentaPrueba;

// Each case changes the `servidor` preference under the same account object, which reads it on
// every call. A missing or malformed value falls back to the built-in address, and the keychain
// account and record names take the host of whichever address is used.
TEST_F(CuentaEstado, ServidorYCuentasPorHost) {
    auto cuenta = crear();
    struct Caso {
        std::optional<std::string> servidor;  // the preference; nothing: removed
        const char* base;
        const char* clave;
        const char* cliente;
    };
    const Caso casos[] = {
        {std::nullopt, "https://cuenta.sorvenia.example", "clave@cuenta.sorvenia.example",
         "cliente@cuenta.sorvenia.example"},
        {"no es una url", "https://cuenta.sorvenia.example", "clave@cuenta.sorvenia.example",
         "cliente@cuenta.sorvenia.example"},
        {"http://127.0.0.1:9/", "http://127.0.0.1:9/", "clave@127.0.0.1", "cliente@127.0.0.1"},
        // Without a host the key falls back on the built-in host; the record does not.
        {"file:///srv/cuenta", "file:///srv/cuenta", "clave@cuenta.sorvenia.example", "cliente@"},
    };
    for (const auto& c : casos) {
        if (c.servidor) {
            ASSERT_TRUE(preferencias.fijarTexto("servidor", *c.servidor));
        } else {
            ASSERT_TRUE(preferencias.quitar("servidor"));
        }
        EXPECT_EQ(cuenta->servidor(), c.base);
        EXPECT_EQ(cuenta->cuentaClave(), c.clave);
        EXPECT_EQ(cuenta->claveCliente(), c.cliente);
    }
}

// Both the record in the preferences and the key in the keychain are needed to come up signed in;
// each case removes or spoils one of them.
TEST_F(CuentaEstado, RestauraSoloConRegistroYClave) {
    EXPECT_FALSE(crear()->cliente()) << "nothing stored";

    // From here Ana's key and record are both stored.
    anaConectada();
    auto cuenta = crear();
    ASSERT_TRUE(cuenta->cliente());
    // The customer comes from the stored record alone.
    EXPECT_EQ(*cuenta->cliente(), (Cliente{1, "Ana Pérez", "ana@ana.example"}));
    EXPECT_TRUE(servicio.registro().empty()) << "no request at start";

    llavero->borrar(Llavero::servicio(), "clave@127.0.0.1");
    EXPECT_FALSE(crear()->cliente()) << "a record without its key";

    anaConectada();
    ASSERT_TRUE(preferencias.quitar("cliente@127.0.0.1"));
    EXPECT_FALSE(crear()->cliente()) << "a key without its record";

    // The id is a string here, where the record wants a number.
    const std::string roto = R"({"id":"1","nombre":"Ana","email":"a"})";
    ASSERT_TRUE(preferencias.fijarDatos("cliente@127.0.0.1",
                                        std::span(reinterpret_cast<const std::uint8_t*>(roto.data()), roto.size())));
    EXPECT_FALSE(crear()->cliente()) << "an unreadable record";
    EXPECT_TRUE(preferencias.existe("cliente@127.0.0.1")) << "stays where it is";
}

// A keyring whose unlock the user refuses while `cerrado` holds; otherwise
// the test's own store.
class LlaveroCerrado final : public Llavero::Almacen {
public:
    // Wraps the test's own store; every call except the reads passes straight through.
    explicit LlaveroCerrado(std::shared_ptr<Llavero::Almacen> dentro) : dentro_(std::move(dentro)) {}
    std::optional<std::string> leer(const std::string& s, const std::string& c) override {
        // The plain read reports a closed keyring as no key at all.
        return cerrado ? std::nullopt : dentro_->leer(s, c);
    }
    Resultado<std::optional<std::string>> leerComprobando(const std::string& s, const std::string& c) override {
        // The checking read sets a closed keyring apart from a missing key: it fails as a
        // cancelled unlock, which the account turns into its message.
        if (cerrado) return falloCancelado(VentanaLlavero::desbloqueo);
        return dentro_->leer(s, c);
    }
    bool guardar(const std::string& s, const std::string& c, const std::string& v) override {
        return dentro_->guardar(s, c, v);
    }
    void borrar(const std::string& s, const std::string& c) override { dentro_->borrar(s, c); }
    // Starts closed, so the first read of the key fails.
    std::atomic<bool> cerrado = true;

private:
    std::shared_ptr<Llavero::Almacen> dentro_;
};

// The account exists before the key is read, and a keyring that stays
// closed is not a sign-out: the stored customer stays in the preferences
// and is named, and reading again once the keyring opens signs them in.
TEST_F(CuentaEstado, UnLlaveroCerradoNoEsUnaDesconexion) {
    anaConectada();
    const auto cerrado = std::make_shared<LlaveroCerrado>(llavero);
    // The wrapper replaces the keyring store for everything; the previous store is put back
    // further down.
    const auto anterior = Llavero::usarAlmacen(cerrado);
    std::vector<Cuenta::EstadoLlavero> pasos;
    const auto cuenta = Cuenta::abrir(Cuenta::Entorno{.preferencias = &preferencias});
    // Subscribed after `abrir`, so the first `leyendo` it set is not recorded.
    const auto suscripcion = cuenta->observar([&](Cuenta::Cambio c) {
        if (c == Cuenta::Cambio::llavero) pasos.push_back(cuenta->llavero());
    });
    EXPECT_EQ(cuenta->llavero(), Cuenta::EstadoLlavero::leyendo) << "returned before the key was read";
    // The stored customer is known from the preferences before any key is read.
    EXPECT_EQ(cuenta->clienteGuardado(), (Cliente{1, "Ana Pérez", "ana@ana.example"}));
    ASSERT_TRUE(bombearHasta([&] { return cuenta->llavero() != Cuenta::EstadoLlavero::leyendo; }));
    EXPECT_EQ(cuenta->llavero(), Cuenta::EstadoLlavero::cerrado);
    EXPECT_FALSE(cuenta->cliente());
    EXPECT_EQ(cuenta->clienteGuardado(), (Cliente{1, "Ana Pérez", "ana@ana.example"}));
    // What happened, and the page's own button for trying again.
    EXPECT_EQ(cuenta->motivoLlavero(),
              "Has cancelado el desbloqueo del llavero. Pulsa «Reintentar» y escribe la contraseña del llavero.");
    EXPECT_TRUE(preferencias.existe("cliente@127.0.0.1"));
    EXPECT_EQ(llavero->leer(Llavero::servicio(), "clave@127.0.0.1"), "clave-ana") << "nothing was deleted";

    cerrado->cerrado = false;
    // With the keyring now open, retrying reads the key again, and the state passes through
    // `leyendo` to `listo`.
    cuenta->reintentarLlavero();
    ASSERT_TRUE(bombearHasta([&] { return cuenta->cliente().has_value(); }));
    EXPECT_EQ(cuenta->llavero(), Cuenta::EstadoLlavero::listo);
    // Once signed in, there is no separate stored customer to name.
    EXPECT_FALSE(cuenta->clienteGuardado());
    EXPECT_EQ(pasos, (std::vector<Cuenta::EstadoLlavero>{Cuenta::EstadoLlavero::cerrado, Cuenta::EstadoLlavero::leyendo,
                                                         Cuenta::EstadoLlavero::listo}));
    cuenta->reintentarLlavero();  // nothing to read again
    EXPECT_EQ(cuenta->llavero(), Cuenta::EstadoLlavero::listo);
    Llavero::usarAlmacen(anterior);

    // Nobody stored: nothing to read, and nothing under way.
    ASSERT_TRUE(preferencias.quitar("cliente@127.0.0.1"));
    // Without a stored record there is nothing to read, so a new account starts `listo`.
    EXPECT_EQ(Cuenta::abrir(Cuenta::Entorno{.preferencias = &preferencias})->llavero(), Cuenta::EstadoLlavero::listo);
}

TEST_F(CuentaEstado, OtroHostNoVeLaCuentaDelPrimero) {
    anaConectada();
    // Key and record are named by host, so another server finds neither.
    ASSERT_TRUE(preferencias.fijarTexto("servidor", "http://localhost:1/"));
    EXPECT_FALSE(crear()->cliente());
    ASSERT_TRUE(preferencias.fijarTexto("servidor", servicio.base()));
    EXPECT_TRUE(crear()->cliente());
}

TEST_F(CuentaEstado, ActualEsLaUltimaCreada) {
    auto primera = crear();
    // Each creation becomes the current account.
    EXPECT_EQ(Cuenta::actual(), primera);
    auto segunda = crear();
    EXPECT_EQ(Cuenta::actual(), segunda);
    segunda.reset();
    // Dropping the newest does not fall back to the first; the current one is simply gone.
    EXPECT_EQ(Cuenta::actual(), nullptr) << "held weakly";
}

TEST_F(CuentaEstado, ObservadoresOyenCadaCambioTrasHacerse) {
    anaConectada();
    auto cuenta = crear();
    std::vector<Cuenta::Cambio> cambios;
    std::vector<bool> cargandoVisto;
    auto suscripcion = cuenta->observar([&](Cuenta::Cambio c) {
        cambios.push_back(c);
        // Read inside the callback, so it shows the value after the change.
        if (c == Cuenta::Cambio::cargando) cargandoVisto.push_back(cuenta->cargando());
    });
    esperarEnBucle(cuenta->refrescar());
    using C = Cuenta::Cambio;
    // One refresh: loading on, the last error cleared, customer and list updated, the error
    // reported again, loading off.
    EXPECT_EQ(cambios, (std::vector<C>{C::cargando, C::error, C::cliente, C::disenos, C::error, C::cargando}));
    EXPECT_EQ(cargandoVisto, (std::vector<bool>{true, false})) << "observers read the new value";

    // Cancelling the subscription stops every later notice.
    suscripcion.cancelar();
    cambios.clear();
    esperarEnBucle(cuenta->refrescar());
    EXPECT_TRUE(cambios.empty());
}

}  // namespace
}  // namespace sorvenia::prueba
