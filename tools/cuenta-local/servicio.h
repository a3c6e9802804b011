#pragma once
// The local account service: an HTTP server on 127.0.0.1 that answers the
// account API and the account site's pages for the local customers whose
// data lies in one folder. The program cuenta-local runs it; tests run it
// in-process on a thread of their own.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "comun/servidor_http/manejador_http.h"
#include "registro.h"

namespace sorvenia::cuenta_local {

class Interruptores;

// What a test that runs the service in its own process may change.
struct AjustesCuentaLocal {
    // How the request log is kept (registro.h): the program keeps the
    // defaults, a test that must see the files rotate sets a small cap.
    OpcionesRegistro registro;
    // How long a request or an answer may move no byte before its
    // connection is dropped, instead of the service's own minute: a test
    // that must see room made for the user sets it far beyond its own
    // length.
    std::optional<std::chrono::milliseconds> inactividad;
    // Called on a worker with each answer to a request the service has
    // read, and the name of its action (as the log names it), just before
    // it goes: a test may give it another body source (one that drips,
    // say). Only tests fill it, and it stays here because the answer's
    // body source is chosen between the action and the server, inside the
    // service, where nothing else reaches (docs/DECISIONES.md).
    std::function<void(const std::string& accion, RespuestaServidor& respuesta)> alResponder;
};

class CuentaLocal {
public:
    explicit CuentaLocal(const std::filesystem::path& datos, AjustesCuentaLocal ajustes = {});
    ~CuentaLocal();
    CuentaLocal(const CuentaLocal&) = delete;
    CuentaLocal& operator=(const CuentaLocal&) = delete;

    // The switches of the command line (the file's are read by themselves).
    Interruptores& interruptores();

    // Binds 127.0.0.1 at `puerto` (0: a free port); the port, or nothing.
    std::optional<std::uint16_t> escuchar(std::uint16_t puerto);
    // Answers requests until parar(); returns at once after it.
    void servir();
    // From any thread: ends servir() and cuts short every stall.
    void parar();

    // How many requests a switch is stalling right now.
    int colgadas() const;

    // The bytes its server holds now for requests being read and answers
    // waiting for their clients, by the server's own count, and the most
    // it ever held.
    std::size_t retenidos() const;
    std::size_t maximoRetenido() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sorvenia::cuenta_local
