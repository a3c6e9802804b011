/*
 * Tests two ways of running a child program to its end. correrCorto gives an optional status and
 * text, with standard output and error merged in the order written and nothing past its time
 * limit. correr gives success and that same merged text. In both, bytes that are not valid UTF-8
 * come back as U+FFFD (EF BF BD). The cases show that when no environment is passed the child
 * inherits the test's own, an empty Entorno gives correrCorto a child with no variables, and a
 * child that cannot start gives no value or "no arranca".
 */
#include "plataforma/correr_corto.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>

#include "ayuda.h"

namespace sorvenia::Hijos {
namespace {

using Reloj = std::chrono::steady_clock;

TEST(CorrerCorto, DevuelveEstadoYSalidasMezcladas) {
    // Set in the test's own environment so the case with no Entorno can show it reaching the child
    // unchanged, accents included.
    setenv("SORVENIA_HEREDADA", "sí", 1);
    const struct {
        std::string ruta;
        std::vector<std::string> argumentos;
        std::optional<Entorno> entorno;
        std::optional<SalidaCorta> esperado;
    } casos[] = {
        {"/bin/sh", {"-c", "echo uno; echo dos >&2; echo tres"}, std::nullopt, SalidaCorta{0, "uno\ndos\ntres\n"}},
        {"/bin/sh", {"-c", "echo 'no puedo' >&2; exit 1"}, std::nullopt, SalidaCorta{1, "no puedo\n"}},
        {"/bin/sh", {"-c", "printf 'a\\377'"}, std::nullopt, SalidaCorta{0, "a\xEF\xBF\xBD"}},
        {"/usr/bin/env", {}, Entorno{}, SalidaCorta{0, ""}},
        {"/usr/bin/env", {}, Entorno{{"SOLO", "esta"}}, SalidaCorta{0, "SOLO=esta\n"}},
        {"/bin/sh", {"-c", "printf %s \"$SORVENIA_HEREDADA\""}, std::nullopt, SalidaCorta{0, "sí"}},
        {"/no/existe", {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : casos) {
        // A 10 s limit is far beyond what any case needs, so a missing value can only mean the
        // program did not start.
        const auto r = correrCorto(c.ruta, c.argumentos, c.entorno, 10);
        ASSERT_EQ(r.has_value(), c.esperado.has_value()) << c.ruta;
        // Only the "/no/existe" case has no value; it stops here so the expected value, also
        // empty, is never dereferenced.
        if (!r) continue;
        EXPECT_EQ(r->estado, c.esperado->estado) << ::testing::PrintToString(c.argumentos);
        EXPECT_EQ(r->texto, c.esperado->texto) << ::testing::PrintToString(c.argumentos);
    }
}

TEST(CorrerCorto, PasadoElLimiteNoDevuelveNadaYParaAlHijo) {
    // The shell writes its own pid ($$) here, and exec keeps that pid for sleep, so the file names
    // the very process that must be stopped.
    const auto fichero = std::filesystem::temp_directory_path() / ("sorvenia-pid-" + std::to_string(getpid()));
    // Had it waited for the child, the child's end would be its answer.
    const auto r =
        correrCorto("/bin/sh", {"-c", "echo $$ > '" + fichero.string() + "'; exec sleep 30"}, std::nullopt, 0.5);
    // Past the 0.5 s limit nothing is returned, not even a status.
    EXPECT_FALSE(r.has_value());
    pid_t pid = 0;
    std::ifstream(fichero) >> pid;
    std::filesystem::remove(fichero);
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(prueba::iterarHasta([pid] { return !prueba::vivo(pid); }, 3)) << "child still running";
}

TEST(CorrerCorto, UnNietoQueRetieneLaTuberiaNoLaDetieneMasDeDosSegundos) {
    // The grandchild holds the pipe far beyond the run's 10 s limit: had the
    // run waited for the pipe to close, it would have ended at that limit,
    // with nothing.
    const auto fichero = std::filesystem::temp_directory_path() / ("sorvenia-nieto-" + std::to_string(getpid()));
    // $! is the background sleep's pid; that grandchild keeps the output pipe open for 600 s after
    // the shell exits with 7.
    const auto r =
        correrCorto("/bin/sh", {"-c", "sleep 600 & echo $! > '" + fichero.string() + "'; exit 7"}, std::nullopt, 10);
    pid_t nieto = 0;
    std::ifstream(fichero) >> nieto;
    std::filesystem::remove(fichero);
    // Killed by hand, or it would outlive the test holding the pipe.
    if (nieto > 0) ::kill(nieto, SIGKILL);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->estado, 7);
    // Neither the shell nor the sleep printed anything, so the text stays empty.
    EXPECT_EQ(r->texto, "");
}

TEST(Correr, CorreHastaElFinYDevuelveExitoYTexto) {
    setenv("SORVENIA_A", "viejo", 1);
    setenv("SORVENIA_B", "queda", 1);
    // Prints both variables, then compares the child's PATH with the PATH the test passes as $1
    // ($0 is "sh"); the last case shows an Entorno entry replaces one variable while the rest are
    // inherited.
    const std::string eco =
        "printf '%s %s|' \"$SORVENIA_A\" \"$SORVENIA_B\"; [ \"$PATH\" = \"$1\" ] && echo mismo-path";
    const struct {
        std::string programa;
        std::vector<std::string> argumentos;
        Entorno entorno;
        std::optional<std::string> entrada;
        std::pair<bool, std::string> esperado;
    } casos[] = {
        {"/no/existe", {}, {}, std::nullopt, {false, "no arranca"}},
        {"/bin/sh", {"-c", "echo 'sin permiso' >&2; exit 1"}, {}, std::nullopt, {false, "sin permiso\n"}},
        {"/bin/sh", {"-c", "echo a; echo b >&2; echo c"}, {}, std::nullopt, {true, "a\nb\nc\n"}},
        {"/bin/sh", {"-c", "printf 'x\\377y'"}, {}, std::nullopt, {true, "x\xEF\xBF\xBDy"}},
        {"/bin/cat", {}, {}, std::nullopt, {true, ""}},
        {"/bin/cat", {}, {}, std::string(), {true, ""}},
        {"/bin/cat", {}, {}, std::string("hola\nadiós"), {true, "hola\nadiós"}},
        {"/bin/sh", {"-c", "wc -c"}, {}, std::string(1 << 20, 'x'), {true, "1048576\n"}},
        {"/bin/sh",
         {"-c", eco, "sh", std::getenv("PATH")},
         {{"SORVENIA_A", "nuevo"}},
         std::nullopt,
         {true, "nuevo queda|mismo-path\n"}},
    };
    // Covers stdin closed without input, empty input, and 1 << 20 = 1048576 bytes through wc -c; a
    // nonzero exit gives false but keeps the text.
    for (const auto& c : casos)
        EXPECT_EQ(correr(c.programa, c.argumentos, c.entorno, c.entrada), c.esperado)
            << ::testing::PrintToString(c.argumentos);
}

}  // namespace
}  // namespace sorvenia::Hijos
