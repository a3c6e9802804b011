#pragma once
// The local account service: an HTTP server on 127.0.0.1 that answers the
// account API and the account site's pages for the local customers whose
// data lies in one folder. The program cuenta-local runs it; tests run it
// in-process on a thread of their own.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "registro.h"

namespace sorvenia::cuenta_local {

class Interruptores;

class CuentaLocal {
public:
    // `registro`: how the request log is kept (registro.h); the program
    // keeps the defaults.
    explicit CuentaLocal(const std::filesystem::path& datos, OpcionesRegistro registro = {});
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

    // This run's request log, oldest first (also in "registro.jsonl"), when
    // it is kept in memory (OpcionesRegistro::enMemoria); empty otherwise.
    std::vector<nlohmann::json> registro() const;
    // How many requests a switch is stalling right now.
    int colgadas() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace sorvenia::cuenta_local
