#pragma once
// The request log: one JSON object per line in "registro.jsonl" in the data
// folder, appended as each request is answered (see README.md for its keys).
//
// Its port is open to every account of the computer and to every page of
// the user's browser, so what they send costs the service little: a body
// is logged only for a request with a valid key (the customer's own), the
// file is rotated by size (registro.jsonl.1, .2; older ones go), and no
// entry is kept in memory (the tests read the files back). It holds no
// credential: a key, or a sign-in's or panel link's secret, is written as
// having come, never its value, and cookies not at all (the file outlives
// the secrets' use, and a copy of the data folder would carry them).

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "fichero_registro.h"
#include "peticion.h"

namespace sorvenia::cuenta_local {

struct OpcionesRegistro {
    // Bytes "registro.jsonl" may hold; an entry that would take it past
    // that goes to a new file, and the current one becomes ".1".
    std::uintmax_t maximo = 8u * 1024u * 1024u;
};

class Registro {
public:
    Registro(const std::filesystem::path& fichero, OpcionesRegistro opciones)
        : fichero_(fichero, opciones.maximo), opciones_(opciones) {}

    // `conCuerpo`: the request came with a valid key, and its body (when
    // UTF-8 and at most 1 MiB, and not a sign-in's) is logged.
    void anotar(const Peticion& peticion, const std::string& accion, const Respuesta& respuesta,
                const std::map<std::string, std::string>& cabeceras, bool conCuerpo);

private:
    FicheroRegistro fichero_;
    OpcionesRegistro opciones_;
    std::int64_t siguiente_ = 1;
    std::mutex mutex_;
};

}  // namespace sorvenia::cuenta_local
