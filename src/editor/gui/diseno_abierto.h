#pragma once
// DisenoAbierto: the one record of the design an open editor shows, shared
// by the editor and its parts: its identity on the account, this editor's
// reference for its copy, its name, the template it was made from, the
// account it belongs to and the window's navigation it was opened from, the
// key the hub routes calls to this editor by, the names given to the images
// generated for it, and what the account said of its preview and publishing
// destinations. The editor owns it; its parts reach it through
// MarcoEditor (marco_editor.h).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cuenta/registros.h"
#include "editor/recursos_generados.h"
#include "navegacion/plantilla.h"

namespace sorvenia {

class Cuenta;
class Navegacion;

struct DisenoAbierto {
    // The design's id on the account: none until its first upload.
    std::optional<std::string> id;
    // The account's version of the design last opened or saved.
    std::optional<std::int64_t> version;
    // The account's modification time of the version last opened or saved:
    // what a local copy of this editor's changes is based on.
    std::optional<std::string> modificado;
    // This editor's reference for its copy of the design; a design that
    // becomes a new one gets a fresh one.
    std::string ref;
    std::string nombre = "Sin título";
    // The template a new design starts from.
    std::optional<Plantilla> plantilla;
    std::weak_ptr<Cuenta> cuenta;
    std::weak_ptr<Navegacion> nav;
    // 16 lower-case hexadecimal digits, fixed for the editor's life.
    std::string clave;
    // The generated images' names ("generada-…"), never the same one twice.
    RecursosGenerados recursosGenerados;
    // The design's preview and publishing destinations, as the account gave
    // them when the design opened and as publishing since has changed them.
    std::optional<RegistrosCuenta::Previa> previa;
    std::optional<RegistrosCuenta::Destinos> destinos;

    // A fresh reference: a UUID in capitals.
    static std::string refNueva();
};

}  // namespace sorvenia
