/*
 * Tests enVivo, which runs a program, passes each output line to a callback as it arrives, and
 * ends with a FinEnVivo holding the exit state and the gathered output. The helper correr runs a
 * program with a 30-second limit and collects the lines under a mutex. It also records whether any
 * callback ran on the main thread, which the tests expect never to happen. The cases cover line
 * splitting, standard output and error interleaved, UTF-8 split across writes, invalid bytes,
 * signals, programs that cannot start, the environment, cancellation, and a grandchild that keeps
 * the pipe open.
 */
#include "aplicaciones/en_vivo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "aislado.h"
#include "ayuda.h"
#include "esperar_bucle.h"
#include "plataforma/path_terminal.h"

namespace sorvenia {
namespace {

struct Corrida {
    FinEnVivo fin;
    std::vector<std::string> lineas;
    bool algunaEnPrincipal = false;
};

// Runs the program with "/" as its working directory. The shared pointers keep the lines, the
// mutex and the flag alive for as long as the callback holds its copies. If the task has not ended
// within 30 seconds, the test fails and fin becomes {-99, ""}, a state no case expects.
Corrida correr(std::string ruta, std::vector<std::string> argumentos, std::optional<Entorno> entorno = std::nullopt) {
    auto lineas = std::make_shared<std::vector<std::string>>();
    auto mutex = std::make_shared<std::mutex>();
    auto enPrincipal = std::make_shared<std::atomic<bool>>(false);
    auto fin = prueba::esperarTarea(enVivo(std::move(ruta), std::move(argumentos), std::filesystem::path("/"),
                                           std::move(entorno),
                                           [lineas, mutex, enPrincipal](std::string l) {
                                               // The main-thread check comes before the lock, so
                                               // the flag records the calling thread even while
                                               // another call holds the mutex.
                                               if (esHiloPrincipal()) *enPrincipal = true;
                                               std::lock_guard b(*mutex);
                                               lineas->push_back(std::move(l));
                                           }),
                                    std::chrono::seconds(30));
    EXPECT_TRUE(fin.has_value());
    // The lines are copied only after the task has ended, so no callback is still writing to them.
    return Corrida{fin.value_or(FinEnVivo{-99, ""}), *lineas, *enPrincipal};
}

TEST(EnVivo, LineasEstadoYSalidaReunida) {
    // An invalid byte in the output comes back as this three-byte sequence, both in the lines and
    // in the gathered output.
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        const char* guion;
        std::int32_t estado;
        std::vector<std::string> lineas;
    } casos[] = {
        // the last line, without a line feed, arrives after the exit
        {"printf 'a\\n\\nb'", 0, {"a", "b"}},
        {"printf 'uno\\r\\ndos\\r\\n'", 0, {"uno\r", "dos\r"}},
        {"true", 0, {}},
        {"echo solo errores >&2; echo otra >&2", 0, {"solo errores", "otra"}},
        {"echo fuera; echo dentro >&2; echo fuera2; exit 3", 3, {"fuera", "dentro", "fuera2"}},
        // ñ written in two writes a moment apart, inside one line
        {"printf 'a\\303'; sleep 0.2; printf '\\261b\\n'", 0, {"añb"}},
        {"printf 'x\\377y\\n'", 0, {"x" + r + "y"}},
        {"kill -TERM $$", SIGTERM, {}},
    };
    // The gathered output must equal the lines, each followed by "\n". A last line without a line
    // feed gains one, and an empty line ("a\n\nb") appears in neither. "\r" is kept, and a death
    // by signal reports the signal's number as the state.
    for (const auto& c : casos) {
        const auto corrida = correr("/bin/sh", {"-c", c.guion});
        EXPECT_EQ(corrida.fin.estado, c.estado) << c.guion;
        EXPECT_EQ(corrida.lineas, c.lineas) << c.guion;
        std::string reunida;
        for (const auto& l : c.lineas) reunida += l + "\n";
        EXPECT_EQ(corrida.fin.salida, reunida) << c.guion;
        EXPECT_FALSE(corrida.algunaEnPrincipal) << c.guion;
    }
}

TEST(EnVivo, ProgramaQueNoArrancaNoDaLineas) {
    // A missing path, a file that is not executable and a directory all give state -1 and an
    // output of "no arranca: " followed by a non-empty reason, with no lines passed to the
    // callback.
    for (const char* ruta : {"/no/existe/programa", "/etc/hostname", "/"}) {
        const auto corrida = correr(ruta, {});
        EXPECT_EQ(corrida.fin.estado, -1) << ruta;
        EXPECT_EQ(corrida.fin.salida.rfind("no arranca: ", 0), 0u) << corrida.fin.salida;
        EXPECT_GT(corrida.fin.salida.size(), std::string("no arranca: ").size());
        EXPECT_TRUE(corrida.lineas.empty()) << ruta;
    }
}

TEST(EnVivo, EntornoDadoEsTodoElEntornoYSinEl) {
    // Given: exactly that, with no PATH unless it is in it.
    const auto dado = correr("/usr/bin/env", {}, Entorno{{"SOLO", "esto"}});
    // A given environment replaces everything, so env prints its one variable and nothing else.
    EXPECT_EQ(dado.lineas, std::vector<std::string>{"SOLO=esto"});
    // Absent: the application's own, PATH replaced by the login shell's.
    setenv("VARIABLE_DE_LA_APP", "sí", 1);
    const auto propio = correr("/usr/bin/env", {});
    EXPECT_NE(std::find(propio.lineas.begin(), propio.lineas.end(), "VARIABLE_DE_LA_APP=sí"), propio.lineas.end());
    EXPECT_NE(std::find(propio.lineas.begin(), propio.lineas.end(), "PATH=" + pathDeTerminal()), propio.lineas.end());
}

TEST(EnVivo, UnHijoQueNoTerminaMantieneLaLlamadaHastaQueAlguienLoPara) {
    auto lineas = std::make_shared<std::vector<std::string>>();
    auto mutex = std::make_shared<std::mutex>();
    auto enCurso = prueba::lanzarPrueba(enVivo("/bin/sh", {"-c", "echo $$; exec sleep 1000"}, std::nullopt,
                                               std::nullopt, [lineas, mutex](std::string l) {
                                                   std::lock_guard b(*mutex);
                                                   lineas->push_back(std::move(l));
                                               }));
    ASSERT_TRUE(prueba::iterarHasta(
        [&] {
            std::lock_guard b(*mutex);
            return !lineas->empty();
        },
        10));
    // The shell prints its own pid and then execs sleep, so the pid is that of the sleeping
    // process.
    const pid_t pid = std::stoi(lineas->front());
    // No time limit, and a cancelled caller still waits for the child.
    enCurso.tarea.cancelar();
    // Cancelling does not end the call within a second and does not kill the child. Only the
    // SIGKILL below ends it, and the state is that signal's number.
    EXPECT_FALSE(enCurso.esperar(1.0));
    EXPECT_TRUE(prueba::vivo(pid));
    ::kill(pid, SIGKILL);
    ASSERT_TRUE(enCurso.esperar(10));
    EXPECT_EQ(enCurso.resultado->value().estado, SIGKILL);
}

TEST(EnVivo, UnNietoQueGuardaLaTuberiaNoRetieneElFin) {
    // The grandchild holds the pipe far beyond the run's wait: had the run
    // waited for the pipe to close, it would not have ended.
    const auto fichero = std::filesystem::temp_directory_path() / ("sorvenia-nieto-" + std::to_string(::getpid()));
    // The grandchild's pid goes to a file named after this test's pid, so that the test can kill
    // it afterwards. The run has to end after "hecho", even though the grandchild still holds the
    // pipe.
    const auto corrida = correr("/bin/sh", {"-c", "sleep 600 & echo $! > '" + fichero.string() + "'; echo hecho"});
    pid_t nieto = 0;
    std::ifstream(fichero) >> nieto;
    std::filesystem::remove(fichero);
    // Skipped if the file could not be read, since nieto then stays 0.
    if (nieto > 0) ::kill(nieto, SIGKILL);
    EXPECT_EQ(corrida.lineas, std::vector<std::string>{"hecho"});
}

}  // namespace
}  // namespace sorvenia
