#pragma once
// Short synchronous commands, run to their end on the calling thread: with
// a time limit (the login-shell PATH, login probes of the AI tools), or
// without one and with an input (ssh, scp, ssh-keygen, a program's version).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plataforma/proceso.h"

namespace sorvenia::Hijos {

struct SalidaCorta {
    std::int32_t estado = 0;
    std::string texto;  // standard output and error as written into one pipe, repaired UTF-8
};

// Blocks the calling thread (never call it on the main thread) for up to
// `limite` seconds for the child's exit plus 2 seconds for its output.
// `entorno`, when given, is the child's whole environment; otherwise it
// inherits the application's. Standard input is the null device and the
// working folder the application's own. Nothing when the launch failed or
// the limit passed (the child is then stopped with matar). A child that
// exits while something it started keeps the pipe open gives its status
// with an empty text.
std::optional<SalidaCorta> correrCorto(const std::string& ruta, const std::vector<std::string>& argumentos,
                                       const std::optional<Entorno>& entorno, double limite);

// Runs `programa` (an absolute path) with `argumentos` to its end, blocking
// the calling thread (never the main thread). The child gets the
// application's environment with `entorno` set over it, and on standard
// input `entrada` (then end of file) or, when absent, the null device.
// Gives (exit status was 0, standard output and error interleaved as
// written, repaired UTF-8); (false, "no arranca") when it cannot start.
std::pair<bool, std::string> correr(const std::string& programa, const std::vector<std::string>& argumentos,
                                    const Entorno& entorno, const std::optional<std::string>& entrada);

}  // namespace sorvenia::Hijos
