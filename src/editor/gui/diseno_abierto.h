#pragma once
// DisenoAbierto: the one record of the design an open editor shows, shared
// by the editor and its parts: its identity on the account, this editor's
// reference for its copy, its name, the template it was made from and the
// account it belongs to. The editor owns it; its parts reach it through
// MarcoEditor (marco_editor.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "navegacion/plantilla.h"

namespace sorvenia {

class Cuenta;

struct DisenoAbierto {
    // The design's id on the account: none until its first upload.
    std::optional<std::string> id;
    // The account's version of the design last opened or saved.
    std::optional<std::int64_t> version;
    // This editor's reference for its copy of the design; a design that
    // becomes a new one gets a fresh one.
    std::string ref;
    std::string nombre = "Sin título";
    // The template a new design starts from.
    std::optional<Plantilla> plantilla;
    std::weak_ptr<Cuenta> cuenta;

    // A fresh reference: a UUID in capitals.
    static std::string refNueva();
};

}  // namespace sorvenia
