#pragma once
// The text content item of an MCP tool answer, {"type": "text", "text": ...}:
// built here only, for the hub, the editor, the integrations' tools and the
// bridge alike.

#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace sorvenia {

// The item with `texto`. `Json` is nlohmann::json or ordered_json (the
// bridge keeps the members in the order MCP shows them).
template <class Json = nlohmann::json>
Json itemTexto(std::string texto) {
    return Json{{"type", "text"}, {"text", std::move(texto)}};
}

// The item with the "error" flag a tool handler's items carry: the hub's
// server turns the first item's flag into the answer's isError and removes
// the flag from every item.
template <class Json = nlohmann::json>
Json itemTexto(std::string texto, bool error) {
    Json item = itemTexto<Json>(std::move(texto));
    item["error"] = error;
    return item;
}

}  // namespace sorvenia
