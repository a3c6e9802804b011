#pragma once
// The editor page's messages (mensajes_editor.cpp): one handler per "tipo",
// which the editor registers on its page; none runs once the editor is
// closed.

#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace sorvenia {

class EditorAbierto;

using ManejadorEditor = void (*)(EditorAbierto&, const nlohmann::json&);

const std::map<std::string, ManejadorEditor, std::less<>>& mensajesEditor();

}  // namespace sorvenia
