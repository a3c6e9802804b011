/*
 * Tests the keyring functions leerSecreto, guardarSecreto and borrarSecreto, and the helpers that
 * turn GLib errors and closed password windows into Spanish sentences. Tests that touch a real
 * keyring run each call off the main thread through enOtroHilo. They use a fresh service name per
 * run and are skipped unless the throwaway-keyring variable is set. Cross-process checks go
 * through the secretos_programa helper, launched by programa. It either confirms that a stored
 * value really sits in the Secret Service, or runs the operations under a session bus address that
 * leads nowhere. cuantosElementos asks libsecret directly how many items match, bypassing the
 * functions under test.
 */
#include "plataforma/secretos.h"

#include <libsecret/secret.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <thread>

#include "ejecutar_prueba.h"
#include "plataforma/motivo_llavero.h"

namespace sorvenia {
namespace {

// Runs `fn` off the main thread, as the application's callers do.
template <class F>
auto enOtroHilo(F fn) {
    // resultado is an optional because decltype(fn()) need not be default-constructible. The
    // worker emplaces into it, and join() orders that write before the move below.
    std::optional<decltype(fn())> resultado;
    std::thread hilo([&] { resultado.emplace(fn()); });
    hilo.join();
    return std::move(*resultado);
}

// The pid plus a random_device draw keeps runs and parallel test processes from sharing keyring
// entries; pid 4121 with a draw of 77 gives "prueba-4121-77".
std::string servicioUnico() {
    std::random_device azar;
    return "prueba-" + std::to_string(getpid()) + "-" + std::to_string(azar());
}

// Runs the SECRETOS_PROGRAMA binary with these arguments and extra environment entries, waiting at
// most 30 seconds, and returns the Salida whose estado, salida and errores the tests check.
prueba::Salida programa(const std::vector<std::string>& argumentos, const std::map<std::string, std::string>& entorno = {}) {
    return prueba::ejecutarPrograma(SECRETOS_PROGRAMA, argumentos, "", entorno, std::chrono::seconds(30));
}

// The items stored under the application's schema for a service and account.
std::size_t cuantosElementos(const std::string& servicio, const std::string& cuenta) {
    // Static, so the pointer given to libsecret stays valid. The attribute list ends with a null
    // name as libsecret requires, and SECRET_SCHEMA_NONE keeps the schema name part of the match,
    // so items stored under other schema names are not counted.
    static const SecretSchema esquema = {
        "es.sorvenia.tarvel.Secreto",
        SECRET_SCHEMA_NONE,
        {{"servicio", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"cuenta", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    // The table has no destroy functions, so it only borrows the std::string buffers; they outlive
    // the synchronous search, which is over before the unref.
    GHashTable* atributos = g_hash_table_new(g_str_hash, g_str_equal);
    g_hash_table_insert(atributos, const_cast<char*>("servicio"), const_cast<char*>(servicio.c_str()));
    g_hash_table_insert(atributos, const_cast<char*>("cuenta"), const_cast<char*>(cuenta.c_str()));
    GError* error = nullptr;
    // SECRET_SEARCH_ALL returns every match rather than the first, so a replace that added an item
    // instead of overwriting would show up as a count above 1.
    GList* lista = secret_password_searchv_sync(&esquema, atributos, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(atributos);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    if (error) g_error_free(error);
    // On error the list is null and g_list_length gives 0.
    const std::size_t n = g_list_length(lista);
    // Each entry is a GObject reference owned by the list, so each is unreffed before the list is
    // freed.
    g_list_free_full(lista, g_object_unref);
    return n;
}

// The keychain tests write into the session's keyring: only into the
// throwaway one that scripts/entorno-pruebas.sh starts, never a user's.
bool llaveroDesechable() { return std::getenv("SORVENIA_LLAVERO_DESECHABLE") != nullptr; }

// Runs on the gtest main thread and needs no throwaway keyring, so it is never skipped; each of
// the three calls must fail with code "hilo" and the exact sentence.
TEST(Secretos, EnElHiloPrincipalSeNieganSinLlamarAlLlavero) {
    const auto leido = leerSecreto("s", "c");
    const auto guardado = guardarSecreto("s", "c", "v");
    const auto borrado = borrarSecreto("s", "c");
    ASSERT_FALSE(leido.ok() || guardado.ok() || borrado.ok());
    for (const Fallo* f : {&leido.fallo(), &guardado.fallo(), &borrado.fallo()}) {
        EXPECT_EQ(f->codigo, "hilo");
        EXPECT_EQ(f->mensaje, "No se puede usar el llavero del sistema desde el hilo principal.");
    }
}

// One sequence over a fresh service: read of nothing, store, store a second account, replace,
// count, cross-process read, empty secret, deletes, a repeated delete, and a check that the other
// account survived before it too is removed.
TEST(Secretos, GuardarReemplazarLeerYBorrar) {
    if (!llaveroDesechable()) GTEST_SKIP() << "needs the throwaway keyring of scripts/entorno-pruebas.sh";
    const std::string servicio = servicioUnico();
    const std::string cuenta = "ana@ejemplo.es";
    auto leer = [&](const std::string& s, const std::string& c) { return enOtroHilo([&] { return leerSecreto(s, c); }); };
    auto guardar = [&](const std::string& s, const std::string& c, const std::string& v) {
        return enOtroHilo([&] { return guardarSecreto(s, c, v); });
    };

    // A fresh service has nothing stored: the result is ok() holding nullopt, not a Fallo.
    auto r = leer(servicio, cuenta);
    ASSERT_TRUE(r.ok()) << r.fallo().mensaje;
    EXPECT_EQ(*r, std::nullopt);

    ASSERT_TRUE(guardar(servicio, cuenta, "primera").ok());
    ASSERT_TRUE(guardar(servicio, "otra cuenta", "ajena").ok());
    // The replacement holds multi-byte UTF-8 (ñ and an emoji), so the read below also checks that
    // the bytes come back unchanged.
    const auto reemplazo = guardar(servicio, cuenta, "segunda ñ 🙂");
    ASSERT_TRUE(reemplazo.ok()) << reemplazo.fallo().mensaje;
    r = leer(servicio, cuenta);
    ASSERT_TRUE(r.ok()) << r.fallo().mensaje;
    EXPECT_EQ(*r, "segunda ñ 🙂");
    // Exactly one item proves the second guardar for this account replaced the first rather than
    // adding beside it; the count also runs off the main thread.
    EXPECT_EQ(enOtroHilo([&] { return cuantosElementos(servicio, cuenta); }), 1u);

    // Really in the Secret Service, not kept by this process.
    EXPECT_EQ(programa({"leer", servicio, cuenta}).salida, "ok segunda ñ 🙂\n");

    // An empty secret is a secret.
    ASSERT_TRUE(guardar(servicio, "vacia", "").ok());
    // The stored empty string reads back as an engaged optional holding "", which differs from the
    // nullopt of nothing stored.
    r = leer(servicio, "vacia");
    ASSERT_TRUE(r.ok()) << r.fallo().mensaje;
    EXPECT_EQ(*r, "");

    // c points into cuenta's buffer or at a literal, both alive for the whole loop.
    for (const char* c : {cuenta.c_str(), "vacia"}) {
        const auto borrado = enOtroHilo([&] { return borrarSecreto(servicio, c); });
        ASSERT_TRUE(borrado.ok()) << borrado.fallo().mensaje;
        r = leer(servicio, c);
        ASSERT_TRUE(r.ok()) << r.fallo().mensaje;
        EXPECT_EQ(*r, std::nullopt) << c;
    }
    // Deleting an account already deleted must still report ok().
    const auto otraVez = enOtroHilo([&] { return borrarSecreto(servicio, cuenta); });
    EXPECT_TRUE(otraVez.ok()) << "deleting what is not there";

    // The other account of the service was left alone.
    r = leer(servicio, "otra cuenta");
    ASSERT_TRUE(r.ok()) << r.fallo().mensaje;
    EXPECT_EQ(*r, "ajena");
    // Removes the last entry, so the run leaves nothing behind in the keyring.
    EXPECT_TRUE(enOtroHilo([&] { return borrarSecreto(servicio, "otra cuenta"); }).ok());
}

// Not skipped without the throwaway keyring: an embedded NUL in a secret or account, or invalid
// UTF-8 in a service name, must each fail with code "llavero".
TEST(Secretos, TextosQueElLlaveroNoAdmite) {
    // The length constructor keeps the embedded NUL; built from the bare literal, the string would
    // stop at "a".
    const std::string nulo("a\0b", 3);
    const std::string malUTF8 = "\xff\xfe";
    auto r1 = enOtroHilo([&] { return guardarSecreto("s", "c", nulo); });
    auto r2 = enOtroHilo([&] { return guardarSecreto(malUTF8, "c", "v"); });
    auto r3 = enOtroHilo([&] { return leerSecreto("s", nulo); });
    ASSERT_FALSE(r1.ok() || r2.ok() || r3.ok());
    for (const Fallo* f : {&r1.fallo(), &r2.fallo(), &r3.fallo()}) EXPECT_EQ(f->codigo, "llavero");
}

// With no Secret Service to talk to, every operation is a failure: a read is
// not "nothing stored", a write is not saved.
TEST(Secretos, SinServicioSecretoTodoEsFallo) {
    // The path names a socket that does not exist, so the helper cannot reach any session bus.
    const std::map<std::string, std::string> sinBus{{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/sorvenia-bus"}};
    for (const std::vector<std::string>& orden :
         {std::vector<std::string>{"guardar", "s", "c", "v"}, {"leer", "s", "c"}, {"borrar", "s", "c"}}) {
        const auto salida = programa(orden, sinBus);
        // The helper exits 0 after any operation it ran, failures included; it reports them on
        // standard output and returns 2 only for too few arguments.
        EXPECT_EQ(salida.estado, 0) << salida.errores;
        // Said in Spanish, not in GIO's words for the missing socket.
        EXPECT_EQ(salida.salida,
                  "fallo llavero No se pudo usar el llavero del sistema: no hay ningún servicio de contraseñas en "
                  "marcha (como GNOME Keyring o KWallet), o se ha cerrado.\n")
            << orden[0];
    }
}

// GDBus and libsecret word their errors in English; the keyring's notice
// shows the reason as it is, so the reason comes from the error's domain and
// code, never from its message.
TEST(Secretos, LosErroresDelLlaveroSeDicenEnEspanol) {
    // Three reasons are shared by several domain and code pairs, so each is written once and
    // reused in the table.
    const std::string sinRespuesta =
        "el servicio de contraseñas no ha contestado a tiempo; vuelve a intentarlo dentro de un momento";
    const std::string sinServicio =
        "no hay ningún servicio de contraseñas en marcha (como GNOME Keyring o KWallet), o se ha cerrado";
    const std::string inesperado = "el servicio de contraseñas ha dado un error inesperado";
    struct Caso {
        GQuark dominio;
        int codigo;
        const char* mensaje;
        std::string motivo;
    } casos[] = {
        {G_IO_ERROR, G_IO_ERROR_TIMED_OUT, "Timeout was reached", sinRespuesta},
        {G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY, "Message recipient disconnected from message bus without replying",
         sinRespuesta},
        {G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT, "Timeout", sinRespuesta},
        {SECRET_ERROR, SECRET_ERROR_IS_LOCKED, "Cannot get secret of a locked object.",
         "el llavero sigue bloqueado; desbloquéalo con su contraseña y vuelve a intentarlo"},
        {G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN, "The name org.freedesktop.secrets was not provided", sinServicio},
        {G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER, "Name has no owner", sinServicio},
        {G_DBUS_ERROR, G_DBUS_ERROR_SPAWN_CHILD_EXITED, "Process exited with status 1", sinServicio},
        {G_IO_ERROR, G_IO_ERROR_CLOSED, "The connection is closed", sinServicio},
        {G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Could not connect: No such file or directory", sinServicio},
        {G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED, "Rejected send message",
         "el servicio de contraseñas no ha dado permiso para usar el llavero"},
        {G_IO_ERROR, G_IO_ERROR_CANCELLED, "Operation was cancelled",
         "has cerrado la ventana del llavero sin terminar; vuelve a intentarlo"},
        {G_DBUS_ERROR, G_DBUS_ERROR_INVALID_ARGS, "Invalid arguments",
         "el servicio de contraseñas no admite lo que se le ha pedido"},
        {G_DBUS_ERROR, G_DBUS_ERROR_LIMITS_EXCEEDED, "Limits exceeded",
         "el servicio de contraseñas no tiene recursos libres ahora; vuelve a intentarlo dentro de un momento"},
        {SECRET_ERROR, SECRET_ERROR_NO_SUCH_OBJECT, "No such secret item at path: /",
         "el llavero no tiene la colección o la clave que se buscaba"},
        {SECRET_ERROR, SECRET_ERROR_PROTOCOL, "Received invalid secret from the secret storage",
         "el servicio de contraseñas ha contestado algo que no se entiende"},
        // Anything else gets a general sentence, not its English text.
        {G_IO_ERROR, G_IO_ERROR_DBUS_ERROR, "GDBus.Error:org.example.Odd: Something odd", inesperado},
        {G_FILE_ERROR, G_FILE_ERROR_NOENT, "No such file or directory", inesperado},
    };
    // Each error gets its case's domain and code; motivoDelLlavero must return the exact reason,
    // and the English message only labels a failing case in the output.
    for (const auto& caso : casos) {
        GError* error = g_error_new_literal(caso.dominio, caso.codigo, caso.mensaje);
        EXPECT_EQ(motivoDelLlavero(error), caso.motivo) << caso.mensaje;
        g_error_free(error);
    }
    // A null error also gets the general sentence.
    EXPECT_EQ(motivoDelLlavero(nullptr), inesperado);
}

// A closed password window is told apart by its Fallo's code, so that each
// screen can name its own button for trying again; any other Fallo keeps
// its own sentence.
TEST(Secretos, LaVentanaDelLlaveroCerradaDiceQueHacer) {
    // falloCancelado builds the Fallo for one kind of window; cancelacionCon gives a sentence
    // naming the screen's own button for those, and nullopt for a Fallo of any other code.
    const struct {
        Fallo fallo;
        std::optional<std::string> frase;
    } casos[] = {
        {falloCancelado(VentanaLlavero::desbloqueo),
         "Has cancelado el desbloqueo del llavero. Pulsa «Conectar» de nuevo y escribe la contraseña del llavero."},
        {falloCancelado(VentanaLlavero::creacion),
         "Has cancelado la creación del llavero. Pulsa «Conectar» de nuevo y elige una contraseña para el llavero "
         "nuevo."},
        {Fallo{"No se pudo usar el llavero del sistema: el llavero sigue bloqueado.", "llavero"}, std::nullopt},
        {Fallo{"No se puede usar el llavero del sistema desde el hilo principal.", "hilo"}, std::nullopt},
    };
    // For example the desbloqueo case with "Pulsa «Conectar» de nuevo" gives "Has cancelado el
    // desbloqueo del llavero. Pulsa «Conectar» de nuevo y escribe la contraseña del llavero."
    for (const auto& caso : casos)
        EXPECT_EQ(cancelacionCon(caso.fallo, "Pulsa «Conectar» de nuevo"), caso.frase) << caso.fallo.codigo;
    // Without cancelacionCon, the Fallo's own message uses the general "Vuelve a intentarlo" in
    // place of a button.
    EXPECT_EQ(falloCancelado(VentanaLlavero::desbloqueo).mensaje,
              "Has cancelado el desbloqueo del llavero. Vuelve a intentarlo y escribe la contraseña del llavero.");
}

}  // namespace
}  // namespace sorvenia
