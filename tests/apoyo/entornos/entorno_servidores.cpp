/*
 * Gives a server test program its own HOME, config folder and runtime folder, turns on the
 * application's test mode and starts one sshd for the whole program, all inside a GoogleTest
 * global environment. The server and the reason it failed to start live in file statics, and
 * sshd() hands them out. Tests should use it only between SetUp and TearDown, since TearDown
 * resets the server.
 */
#include "entorno_servidores.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

#include "plataforma/identidad.h"
#include "plataforma/modo_prueba.h"

namespace sorvenia::prueba {
namespace {

// Null when the server did not start; motivoSinServidor then holds why.
std::unique_ptr<SshdPrueba> servidor;
std::string motivoSinServidor;

class EntornoServidores : public ::testing::Environment {
public:
    void SetUp() override {
        const auto& r = raizServidores();
        for (const char* c : {"casa", "config", "runtime"}) std::filesystem::create_directories(r / c);
        // Runtime folders under the XDG base directory rules must be reachable by their owner
        // only.
        std::filesystem::permissions(r / "runtime", std::filesystem::perms(0700));
        ::setenv("HOME", (r / "casa").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (r / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (r / "runtime").c_str(), 1);
        fijarIdAplicacion("es.sorvenia.tarvel.pruebas");
        ModoPrueba::activar();
        // claveRoot is the password the server's login accepts.
        servidor = SshdPrueba::arrancar(claveRoot, motivoSinServidor);
        // Only a server that started exports its port and user to the environment.
        if (servidor) servidor->apuntarAplicacion();
    }
    void TearDown() override {
        // The server goes first, so its sessions are stopped before their folders are deleted.
        servidor.reset();
        std::error_code ec;
        std::filesystem::remove_all(raizServidores(), ec);
    }
};

}  // namespace

bool registrarEntornoServidores() {
    static const auto* const registrado = ::testing::AddGlobalTestEnvironment(new EntornoServidores);
    return registrado != nullptr;
}

const std::filesystem::path& raizServidores() {
    // The lambda runs once, on the first call.
    static const std::filesystem::path r = [] {
        std::string plantilla = (std::filesystem::temp_directory_path() / "sorvenia-servidores-XXXXXX").string();
        if (::mkdtemp(plantilla.data()) == nullptr) throw std::runtime_error("mkdtemp");
        return std::filesystem::path(plantilla);
    }();
    return r;
}

// `motivo` may be null when the caller wants only the pointer.
SshdPrueba* sshd(std::string* motivo) {
    if (motivo != nullptr) *motivo = motivoSinServidor;
    return servidor.get();
}

}  // namespace sorvenia::prueba
