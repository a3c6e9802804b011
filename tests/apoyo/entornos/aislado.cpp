/*
 * Creates one private temporary tree per test program. A GoogleTest global environment points
 * HOME, the XDG folders, SHELL and npm's prefix into it before the first test and deletes it after
 * the last. raizAislada makes the tree on its first call and returns the same path afterwards.
 * registrarAislado adds the environment only once, however often it is called.
 */
#include "aislado.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace sorvenia::prueba {
namespace {

// mkdtemp fills in the XXXXXX in place and creates the folder with mode 0700. On failure it
// throws.
std::filesystem::path crearRaiz() {
    std::string plantilla = (std::filesystem::temp_directory_path() / "sorvenia-ias-XXXXXX").string();
    if (mkdtemp(plantilla.data()) == nullptr) throw std::runtime_error("mkdtemp");
    return plantilla;
}

class EntornoAislado : public ::testing::Environment {
public:
    // The folders exist before any variable points at them.
    void SetUp() override {
        const auto& r = raizAislada();
        for (const char* c : {"casa", "config", "datos", "datos-sistema", "cache", "path-login", "npm"})
            std::filesystem::create_directories(r / c);
        setenv("HOME", (r / "casa").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (r / "config").c_str(), 1);
        setenv("XDG_DATA_HOME", (r / "datos").c_str(), 1);
        setenv("XDG_DATA_DIRS", (r / "datos-sistema").c_str(), 1);
        setenv("XDG_CACHE_HOME", (r / "cache").c_str(), 1);
        setenv("SHELL", apoyoBin("shell-login").c_str(), 1);
        setenv("SORVENIA_PATH_LOGIN", (r / "path-login").c_str(), 1);
        setenv("npm_config_prefix", (r / "npm").c_str(), 1);
        // These session variables are removed, so child programs never inherit them from the shell
        // that launched the tests.
        unsetenv("CLAUDECODE");
        unsetenv("SORVENIA_SESION_CLAUDE");
        unsetenv("SORVENIA_SESION_CODEX");
        unsetenv("SORVENIA_SESION_GEMINI");
    }
    // Errors go into `ec`, so teardown never throws.
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(raizAislada(), ec);
    }
};

}  // namespace

bool registrarAislado() {
    // A function-local static is initialised once, even when several callers race. GoogleTest
    // takes ownership of the new object.
    static ::testing::Environment* const registrado = ::testing::AddGlobalTestEnvironment(new EntornoAislado);
    return registrado != nullptr;
}

const std::filesystem::path& raizAislada() {
    static const std::filesystem::path raiz = crearRaiz();
    return raiz;
}

std::string apoyoBin(const std::string& nombre) {
    // The path is built from the compile-time source folder as text and is not checked to exist.
    return std::string(SORVENIA_FUENTE) + "/tests/apoyo/bin/" + nombre;
}

}  // namespace sorvenia::prueba
