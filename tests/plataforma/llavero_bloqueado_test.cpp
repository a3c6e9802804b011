// A keyring that is locked when the application starts (a login that did not
// unlock it, a new session bus): reading the key asks the keyring to unlock,
// the stand-in user answers its prompt, and the key is found; a refused
// prompt is a keyring failure, not "no key stored". A keyring daemon that is
// restarted while a process runs is reached again by that process. Each case
// runs on a bus and keyring daemon of its own (llavero_bloqueado.sh,
// llavero_reiniciado.sh).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ejecutar_prueba.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;

struct Carpeta {
    fs::path ruta;
    Carpeta() {
        std::string plantilla = (fs::temp_directory_path() / "llavero-bloqueado-XXXXXX").string();
        ruta = ::mkdtemp(plantilla.data());
        for (const char* sub : {"home", "config", "data", "runtime"}) fs::create_directories(ruta / sub);
        ::chmod((ruta / "runtime").c_str(), 0700);
    }
    ~Carpeta() {
        std::error_code ec;
        fs::remove_all(ruta, ec);
    }
};

// `guion` with `argumentos`, on a session bus of its own.
prueba::Salida enBusPropio(const std::string& guion, const std::vector<std::string>& argumentos) {
    const Carpeta carpeta;
    const std::map<std::string, std::string> entorno{
        {"HOME", (carpeta.ruta / "home").string()},
        {"XDG_CONFIG_HOME", (carpeta.ruta / "config").string()},
        {"XDG_DATA_HOME", (carpeta.ruta / "data").string()},
        {"XDG_RUNTIME_DIR", (carpeta.ruta / "runtime").string()},
        // No display: a prompt that went anywhere but to the stand-in would
        // hang instead of passing.
        {"DISPLAY", ""},
        {"WAYLAND_DISPLAY", ""},
        {"DBUS_SESSION_BUS_ADDRESS", ""},
        {"GNOME_KEYRING_CONTROL", ""},
    };
    std::vector<std::string> orden = {"--", "bash", guion};
    orden.insert(orden.end(), argumentos.begin(), argumentos.end());
    return prueba::ejecutarPrograma("/usr/bin/dbus-run-session", orden, "", entorno, std::chrono::seconds(60));
}

prueba::Salida conLlaveroBloqueado(const std::string& respuesta, const std::string& operacion) {
    return enBusPropio(GUION_LLAVERO_BLOQUEADO, {SECRETOS_PROGRAMA, CONTESTADOR_LLAVERO, respuesta, operacion});
}

// A write asks for the unlock too: the Secret Service would refuse it
// outright («Cannot create an item in a locked collection») and the sign-in
// could never store its key.
TEST(LlaveroBloqueado, ElDesbloqueoContestadoDaLaClaveYElNegadoEsUnFallo) {
    const std::string cancelado =
        "fallo desbloqueo Has cancelado el desbloqueo del llavero. Vuelve a intentarlo y escribe la contraseña del "
        "llavero.\n";
    const std::string sinLlavero = "llavero: ninguno";
    struct Caso {
        std::string respuesta;
        std::string operacion;
        std::string linea;  // how the operation's line starts
        std::string alFinal;
    } const casos[] = {
        {"prueba", "leer", "ok clave-guardada\n", "bloqueado: no"},
        {"prueba", "guardar", "ok\n", "bloqueado: no"},
        {"nueva", "crear", "ok\n", "bloqueado: no"},
        // Said in Spanish, never in libsecret's words for a locked item
        // («Cannot get secret of a locked object») or GDBus's for the
        // keyring that was not made, with what to do.
        {"--negar", "leer", cancelado, "bloqueado: si"},
        {"--negar", "guardar", cancelado, "bloqueado: si"},
        {"--negar", "crear",
         "fallo creacion Has cancelado la creación del llavero. Vuelve a intentarlo y elige una contraseña para el "
         "llavero nuevo.\n",
         sinLlavero},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.respuesta + " " + caso.operacion);
        const auto salida = conLlaveroBloqueado(caso.respuesta, caso.operacion);
        ASSERT_EQ(salida.estado, 0) << salida.salida << salida.errores;
        // The keyring really started locked (or missing), and the stand-in
        // was asked.
        const std::string inicio = (caso.operacion == "crear" ? sinLlavero : "bloqueado: si") + "\n";
        ASSERT_TRUE(salida.salida.starts_with(inicio)) << salida.salida;
        const std::string resto = salida.salida.substr(inicio.size());
        EXPECT_TRUE(resto.starts_with(caso.linea)) << resto;
        EXPECT_NE(resto.find("\ncontestado\n"), std::string::npos) << resto;
        EXPECT_TRUE(resto.ends_with(caso.alFinal + "\n")) << resto;
    }
}

// The daemon restarted under a running process (a crash, an update, a new
// login): the process's next read, or its next write, reaches the new
// daemon instead of failing until the process ends.
TEST(LlaveroReiniciado, ElMismoProcesoSigueLeyendoYGuardando) {
    const auto salida = enBusPropio(GUION_LLAVERO_REINICIADO, {SECRETOS_PROGRAMA});
    ASSERT_EQ(salida.estado, 0) << salida.salida << salida.errores;
    EXPECT_EQ(salida.salida,
              "ok\n"
              "ok primera\n"
              "--\n"
              "ok primera\n"
              "--\n"
              "ok\n"
              "ok segunda\n")
        << salida.errores;
}

}  // namespace
}  // namespace sorvenia
