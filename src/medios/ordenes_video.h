#pragma once
// The video tool's commands: a fixed command line run with /bin/sh in a
// process group of its own, within a time and an output limit, in the
// environment every tool command gets. An OrdenesVideo holds the commands
// that run now for one studio, so that stopping the studio (or its end) can
// end each one's group; it is shared with the worker threads that run them.

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace sorvenia {

class Proceso;

class OrdenesVideo {
public:
    struct Corrida {
        bool ok = false;     // ran and exited with status 0
        std::string salida;  // standard output, repaired UTF-8
        std::string error;   // the end of standard error (its last 16 KiB), as it came
        std::string corte;   // why it was stopped (time or output limit), "" otherwise
    };

    // Runs a fixed command string with /bin/sh -c in `carpeta`, in a process
    // group of its own, for at most limites.orden seconds and
    // limites.salidaMaxima bytes of standard output (past either its group is
    // killed and `corte` says so); `ordenes`, when given, holds it while it
    // runs. Blocks: never on the main thread.
    static Corrida correr(const std::string& orden, const std::filesystem::path& carpeta,
                          const std::shared_ptr<OrdenesVideo>& ordenes = nullptr);
    // The same for the tool's copy with `argumentos` (shell words); without
    // the copy nothing runs, and `corte` says so. Never npx: once the copy
    // is there no command asks the package registry.
    static Corrida correrHerramienta(const std::string& argumentos, const std::filesystem::path& carpeta,
                                     const std::shared_ptr<OrdenesVideo>& ordenes = nullptr);
    // The environment of every tool command: the application's own with the
    // login-shell PATH (plus /usr/sbin and /sbin), BROWSER none and the
    // tool's telemetry and update check off. Blocks on first use: never on
    // the main thread.
    static std::map<std::string, std::string> entorno();

    // Each command's limits; the tests shorten them.
    struct Limites {
        double orden = 300;                    // seconds
        std::size_t salidaMaxima = 16u << 20;  // bytes of a command's output
    };
    static Limites limites;

    // False when the studio has stopped: the caller ends its command.
    bool poner(const std::shared_ptr<Proceso>& p);
    void quitar(const std::shared_ptr<Proceso>& p);
    // Every command running now is killed with its group; later ones run.
    void pararTodas();
    // The same, and no command starts any more.
    void cerrar();

private:
    std::mutex mutex_;
    std::set<std::shared_ptr<Proceso>> enMarcha_;
    bool parado_ = false;
};

}  // namespace sorvenia
