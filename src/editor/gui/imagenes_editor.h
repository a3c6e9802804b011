#pragma once
// The page's picture requests, for the open editor they come from.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "plataforma/tarea.h"

namespace sorvenia {

class MarcoEditor;

// The page's image request ("generarImagen", imagen_editor.cpp): the
// customer's image service, then "imagenGenerada" with the picture or why
// there is none.
Tarea<void> generarImagenPedida(std::shared_ptr<MarcoEditor> editor, nlohmann::json mensaje);
// The page's snapshot of one artboard ("fotoMesa", foto_mesa.cpp): the
// rectangle, in the view's points, as a JPEG data URL; no answer for a
// rectangle too small, too large or outside the view.
void fotografiarMesa(MarcoEditor& editor, const nlohmann::json& mensaje);
// The same snapshot of the message's "rect", handed with its "req" to
// `responder` instead (the video studio's "captura").
using RespuestaFoto = std::function<void(MarcoEditor&, std::int64_t req, const std::string& src)>;
void fotografiarZona(MarcoEditor& editor, const nlohmann::json& mensaje, RespuestaFoto responder);

}  // namespace sorvenia
