// The redeem of a browser sign-in, sign-out and the sign-in's random texts.
#include "cuenta_prueba.h"
#include "esperar_bucle.h"
#include "plataforma/cripto.h"
#include "plataforma/motivo_llavero.h"
#include "sitio_conexion.h"

namespace sorvenia::prueba {
namespace {

using nlohmann::json;

// Fixture for the browser sign-in: each test draws a fresh verifier and walks the account site's
// pages as the browser would.
class CuentaConexion : public CuentaPrueba {
protected:
    // What the application and the browser do on the account site: the
    // link gets its one-time secret, the customer agrees (or not) on the
    // page it opens, and the site sends back the callback address.
    std::string vueltaDelNavegador(const std::string& verificador, const std::string& decision) {
        // The challenge is the base64url of the verifier's SHA-256, as in PKCE's S256 method; the
        // service must later see the same verifier before it releases the key.
        const std::string reto = base64url(sha256(verificador));
        // "e1" is the state, which comes back unchanged in the callback address.
        const std::string enlace = enlaceDeConexion(servicio.base(), "e1", reto, invitacionPara(servicio.base(), reto));
        const auto pagina = obtener(enlace);
        EXPECT_EQ(pagina.status, 200);
        // The consent page names the signed-in customer.
        EXPECT_NE(pagina.cuerpo.find("Ana Pérez"), std::string::npos);
        const auto d = decidirEnElSitio(enlace, decision, "1");
        // A 302 whose destination is the application's callback address, carrying either the code
        // or the refusal.
        EXPECT_EQ(d.status, 302);
        return d.destino;
    }

    std::string codigo(const std::string& verificador) {
        const std::string vuelta = vueltaDelNavegador(verificador, "permitir");
        const std::string prefijo = "sorvenia-tarvel://conectar?state=e1&code=";
        // rfind from position 0 tests that the callback starts with the prefix; what follows the
        // prefix is the code.
        EXPECT_EQ(vuelta.rfind(prefijo, 0), 0u) << vuelta;
        return vuelta.substr(prefijo.size());
    }

    // 48 random bytes give a 64-character verifier; the dereference assumes the system source
    // works.
    const std::string verificador_ = *Cuenta::aleatorio(48);
};

TEST_F(CuentaConexion, CanjearGuardaClaveYClienteYRefresca) {
    auto cuenta = crear();
    esperarEnBucle(cuenta->canjear(codigo(verificador_), verificador_));
    EXPECT_FALSE(cuenta->error());
    ASSERT_TRUE(cuenta->cliente());
    EXPECT_EQ(cuenta->cliente()->nombre, "Ana Pérez");
    const auto clave = claveGuardada();
    ASSERT_TRUE(clave);
    EXPECT_EQ(clave->rfind("clave-", 0), 0u);
    EXPECT_TRUE(preferencias.existe("cliente@127.0.0.1"));

    // `at(0)` throws if no redeem was logged, which fails the test instead of reading past the
    // end.
    const auto canje = servicio.registroDe("canjear").at(0);
    EXPECT_FALSE(canje["cabeceras"].contains("Authorization")) << "no key yet";
    EXPECT_TRUE(canje["cuerpo"].is_null()) << "a request without a key leaves no body in the log";
    const auto refresco = servicio.registroDe("cuenta").at(0);
    // The refresh uses the new key, the only one the application has: the
    // log masks it, and the service took it.
    EXPECT_EQ(refresco["cabeceras"]["Authorization"], "Bearer …");
    EXPECT_EQ(refresco["status"], 200);
    // Signed in for the next start too.
    EXPECT_TRUE(crear()->cliente());
}

TEST_F(CuentaConexion, CanjeRechazadoNoGuardaNada) {
    auto cuenta = crear();
    const std::string k = codigo(verificador_);
    // The extra character makes the verifier disagree with the challenge, so the service refuses
    // the code.
    esperarEnBucle(cuenta->canjear(k, verificador_ + "x"));
    EXPECT_EQ(cuenta->error(), "El código de conexión no vale o ha caducado.");
    EXPECT_FALSE(cuenta->cliente());
    EXPECT_FALSE(claveGuardada());
    // The code was spent by the failed attempt.
    esperarEnBucle(cuenta->canjear(k, verificador_));
    // Even with the right verifier, the spent code gives no customer.
    EXPECT_FALSE(cuenta->cliente());

    // A reply with a key but no customer data is not understood, and the key is not stored.
    servicio.interruptores({{"canjear", {{"cuerpo", R"({"clave":"k"})"}}}});
    esperarEnBucle(cuenta->canjear(codigo(verificador_), verificador_));
    EXPECT_EQ(cuenta->error(), "El servidor ha devuelto algo que no se entiende.");
    EXPECT_FALSE(claveGuardada());
}

TEST_F(CuentaConexion, ElSitioDevuelveLaNegativa) {
    EXPECT_EQ(vueltaDelNavegador(verificador_, "denegar"), "sorvenia-tarvel://conectar?state=e1&error=denegado");
}

// A key the keychain would not store must leave nobody signed in, keep the
// secret stored before, and not come back later as a "revoked" key. The
// message says what to do, and a keyring window the user closed is named.
TEST_F(CuentaConexion, ClaveQueNoSePuedeGuardar) {
    // Each write failure has its own text: no reason gives the general advice, and a cancelled
    // unlock or creation window is named.
    const struct {
        std::optional<Fallo> porque;
        std::string error;
    } casos[] = {
        {std::nullopt,
         "No se ha podido guardar la clave en el llavero del sistema. Pulsa «Conectar» otra vez y, cuando el "
         "sistema te pida crear o abrir el llavero, acepta su ventana."},
        {falloCancelado(VentanaLlavero::desbloqueo),
         "Has cancelado el desbloqueo del llavero. Pulsa «Conectar» de nuevo y escribe la contraseña del llavero."},
        {falloCancelado(VentanaLlavero::creacion),
         "Has cancelado la creación del llavero. Pulsa «Conectar» de nuevo y elige una contraseña para el llavero "
         "nuevo."},
    };
    // An earlier secret is stored before writes are refused, so each case can show that it
    // survives.
    ASSERT_TRUE(llavero->guardar(Llavero::servicio(), "clave@127.0.0.1", "clave-de-antes"));
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.error);
        // Every write is refused from here on, and each case gives its own reason.
        llavero->rechazarEscrituras(true, caso.porque);
        auto cuenta = crear();
        esperarEnBucle(cuenta->canjear(codigo(verificador_), verificador_));
        EXPECT_EQ(cuenta->error(), caso.error);
        EXPECT_FALSE(cuenta->cliente());
        EXPECT_FALSE(preferencias.existe("cliente@127.0.0.1"));
        EXPECT_EQ(claveGuardada(), "clave-de-antes");
        EXPECT_TRUE(servicio.registroDe("cuenta").empty()) << "no refresh that would blame a revoked key";
        EXPECT_FALSE(crear()->cliente()) << "nor at the next start";
    }
}

TEST_F(CuentaConexion, DesconectarConYSinRevocar) {
    anaConectada();
    auto cuenta = crear();
    esperarEnBucle(cuenta->refrescar());
    ASSERT_TRUE(cuenta->cliente());

    // Signing out with revoke clears the customer, the design list, the key and the stored record
    // at once.
    esperarEnBucle(cuenta->desconectar(true));
    EXPECT_FALSE(cuenta->cliente());
    EXPECT_TRUE(cuenta->disenos().empty());
    EXPECT_FALSE(cuenta->error());
    EXPECT_FALSE(claveGuardada());
    EXPECT_FALSE(preferencias.existe("cliente@127.0.0.1"));
    // The revoke goes on its own; nothing waited for it.
    ASSERT_TRUE(bombearHasta([&] { return !servicio.registroDe("desconectar").empty(); }));
    const auto revocacion = servicio.registroDe("desconectar").at(0);
    EXPECT_EQ(revocacion["metodo"], "POST");
    EXPECT_EQ(revocacion["cabeceras"]["Authorization"], "Bearer …") << "Ana's key, revoked below, masked";
    EXPECT_EQ(revocacion["cabeceras"]["Content-Type"], "application/json");
    EXPECT_EQ(revocacion["cuerpo"], "{}");
    EXPECT_EQ(servicio.pedirComoAna("GET", "").status, 401) << "the key no longer works";

    // Without revoking, or without a key, nothing is sent.
    const auto antes = servicio.registro().size();
    // A key is stored again without a record. Signing out without revoke removes it and sends
    // nothing. The second sign-out then finds no key to revoke. `antes` counts the log before
    // these two sign-outs, which must add nothing to it.
    ASSERT_TRUE(llavero->guardar(Llavero::servicio(), "clave@127.0.0.1", "clave-otro"));
    esperarEnBucle(cuenta->desconectar(false));
    EXPECT_FALSE(claveGuardada());
    esperarEnBucle(cuenta->desconectar(true));
    // Gives a revoke that runs on its own 200 ms to reach the log before counting.
    prueba::dejarCorrer(std::chrono::milliseconds(200));
    EXPECT_EQ(servicio.registro().size(), antes);
}

TEST(Aleatorio, LongitudesYAlfabeto) {
    // Byte count to text length without padding: n bytes give ceil(4n/3) characters, e.g. 1 to 2,
    // 24 to 32, 48 to 64, and 0 to an empty text.
    const std::pair<std::size_t, std::size_t> casos[] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}, {24, 32}, {48, 64}};
    for (const auto& [n, largo] : casos) {
        const auto t = Cuenta::aleatorio(n);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->size(), largo) << n;
        EXPECT_EQ(t->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
    }
    // Two draws from the real source differ.
    EXPECT_NE(Cuenta::aleatorio(48), Cuenta::aleatorio(48));
}

TEST(Aleatorio, UnaFuenteQueFallaNoDaNada) {
    // A source that fails yields no text.
    const Cuenta::FuenteAzar falla = [](std::size_t) -> Resultado<std::vector<std::uint8_t>> {
        return Fallo{"sin entropía", "azar"};
    };
    EXPECT_FALSE(Cuenta::aleatorio(48, falla));
    const Cuenta::FuenteAzar corta = [](std::size_t n) -> Resultado<std::vector<std::uint8_t>> {
        // The source returns half the bytes asked for: a short read is refused rather than
        // stretched.
        return std::vector<std::uint8_t>(n / 2, 7);
    };
    EXPECT_FALSE(Cuenta::aleatorio(48, corta));
    const Cuenta::FuenteAzar fija = [](std::size_t n) -> Resultado<std::vector<std::uint8_t>> {
        return std::vector<std::uint8_t>(n, 0xFB);
    };
    // Three fixed bytes give four characters; '-' and '_' in place of '+' and '/' show the
    // URL-safe alphabet.
    EXPECT_EQ(Cuenta::aleatorio(3, fija), "-_v7") << "URL-safe alphabet, no padding";
}

TEST(NombreCopia, Tabla) {
    struct Caso {
        std::optional<std::string> id, ref;
        std::string nombre;
    };
    // An id, when present, names the copy even if a ref is given; without an id, the name is
    // `nuevo-` plus the ref. Only ASCII letters, digits and (in refs) hyphens survive. A character
    // with any non-ASCII part is dropped whole, as the accented e and the keycap one show. Ids are
    // cut to 80 characters. An empty result, even from an empty id with a ref, falls back to
    // `nuevo.json`.
    const Caso casos[] = {
        {"abc/12", std::nullopt, "abc12.json"},
        {"12", "R", "12.json"},
        {std::nullopt, "x y", "nuevo-xy.json"},
        {std::nullopt, "A1-B2", "nuevo-A1-B2.json"},
        {std::nullopt, std::nullopt, "nuevo.json"},
        {"///", std::nullopt, "nuevo.json"},
        {"ñ", std::nullopt, "nuevo.json"},
        {"", "R", "nuevo.json"},
        {std::string(100, 'a'), std::nullopt, std::string(80, 'a') + ".json"},
        {"ñandú", std::nullopt, "and.json"},
        {"a.b", std::nullopt, "ab.json"},
        {"a\r\nb", std::nullopt, "ab.json"},
        {"e\xCC\x81x", std::nullopt, "x.json"},  // "e" with a combining accent is one character, not ASCII
        {"1\xEF\xB8\x8F\xE2\x83\xA3" "2", std::nullopt, "2.json"},  // keycap one
        {"../x", std::nullopt, "x.json"},
        {std::string("a\xff" "b"), std::nullopt, "ab.json"},
    };
    for (const auto& c : casos) {
        EXPECT_EQ(Cuenta::nombreCopia(c.id, c.ref), c.nombre) << c.id.value_or("-") << " " << c.ref.value_or("-");
    }
}

}  // namespace
}  // namespace sorvenia::prueba
