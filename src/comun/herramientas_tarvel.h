#pragma once
// The MCP tools through which agents work on the design canvas, in their
// fixed order. The names of tools and arguments are the contract with the
// hub and the editor page.

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>
#include <vector>

namespace sorvenia::HerramientasTarvel {

// The 24 tools: each {"name", "description", "inputSchema"}. Built once,
// immutable afterwards; safe from any thread.
const nlohmann::ordered_json& lista();

// Who answers a call of a tool: the hub itself ("guia", "disenos",
// "buscar_fotos", "proponer_conexion"), the open editor's native side
// ("generar_imagen"), or the editor page, whose tool table runs every
// other tool of lista(). The dispatcher and the editor route by it; their
// tests and the page's tests hold each side to it.
enum class Responde { centro, editor, pagina };

// What the application itself needs to know of each tool, beside what
// agents are offered: who answers it, whether its answer is a picture, and
// the verb the editor's chat shows
// for a step that called it ("Lee", "Busca fotos"). The chat page keeps a
// copy of the verbs; a page test holds it to this table.
struct Ficha {
    std::string nombre;
    Responde responde;
    std::string verbo;
    // The page answers with the markup of a picture ({html, w, h}) that the
    // editor's native side renders into the PNG the agent gets ("captura").
    bool imagen = false;
};

// One per tool of lista(), in the same order.
const std::vector<Ficha>& fichas();

// The entry of the tool with that exact name; none when no tool bears it.
const Ficha* ficha(std::string_view nombre);

// The responder of the tool with that exact name; a name no tool bears is
// the page's (whose table refuses it).
Responde quienResponde(std::string_view nombre);

}  // namespace sorvenia::HerramientasTarvel
