/*
 * Turns one agent output line at a time into events. objeto rejects empty, too deeply nested,
 * unparsable or non-object lines before any key is read. leerLineaClaude dispatches on the line's
 * "type" to the claude readers. leerLineaCodex takes the session from thread.started, then hands
 * every line to codexElemento. Texts and input objects are moved out of the parsed line.
 * salidaAgente separately turns a failed process's standard error into one sentence through
 * ultimaLinea and legible.
 */
#include "centro/agente_lineas.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <string>

#include "comun/anidacion_json.h"
#include "comun/lectura_mensajes.h"
#include "comun/utf8.h"

namespace sorvenia::Agente {
namespace {

using Json = nlohmann::json;

std::optional<Json> objeto(std::string_view linea) {
    // The depth check runs on the raw text, so a deeply nested line is refused before the parser
    // recurses into it.
    if (linea.empty() || anidacionExcede(linea, lineaProfundidadMaxima)) return std::nullopt;
    Json valor = Json::parse(linea, nullptr, false);
    if (valor.is_discarded() || !valor.is_object()) return std::nullopt;
    return valor;
}

using Mensaje::texto;

bool esTexto(const Json& padre, const char* nombre, std::string_view valor) { return texto(padre, nombre) == valor; }

// The object under the key, taken out of the parsed line (no copy), or an
// empty object.
Json tomarObjeto(Json& padre, const char* nombre) {
    if (!padre.is_object()) return Json::object();
    const auto i = padre.find(nombre);
    if (i == padre.end() || !i->is_object()) return Json::object();
    // Moving leaves a moved-from value in the parent, which is why only the `Json&` readers use
    // this, after the fields they need are read.
    return std::move(*i);
}

// The text under the key, taken out of the parsed line.
std::optional<std::string> tomarTexto(Json& padre, const char* nombre) {
    if (!padre.is_object()) return std::nullopt;
    const auto i = padre.find(nombre);
    if (i == padre.end() || !i->is_string()) return std::nullopt;
    return std::move(i->get_ref<std::string&>());
}

// A step id only has to be unique within the chat; no secret rides on it.
std::string uuidNuevo() {
    thread_local std::mt19937_64 generador{std::random_device{}()};
    static constexpr char cifras[] = "0123456789ABCDEF";
    std::uint64_t alto = generador(), bajo = generador();
    // Clears bits 12 to 15 of the high word and sets them to 4. That nibble is hex digit 12, the
    // first of the third group, so it always prints as 4.
    alto = (alto & ~0xF000ULL) | 0x4000ULL;                         // version 4
    // Sets the top two bits of the low word to binary 10, so hex digit 16, the first of the fourth
    // group, is always 8, 9, A or B.
    bajo = (bajo & 0x3FFFFFFFFFFFFFFFULL) | 0x8000000000000000ULL;  // RFC 4122 variant
    std::string r;
    r.reserve(36);
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20) r += '-';
        const std::uint64_t palabra = i < 16 ? alto : bajo;
        // Digit i takes nibble 15 - i%16 of its word, most significant first. Dashes before digits
        // 8, 12, 16 and 20 give the 8-4-4-4-12 layout, 36 characters in all.
        r += cifras[(palabra >> (4 * (15 - i % 16))) & 0xF];
    }
    return r;
}

// The agent's own id, else a fresh one.
std::string idDe(const Json& padre) {
    auto id = texto(padre, "id");
    return id ? std::move(*id) : uuidNuevo();
}

void emitir(const EventosAgente& eventos, auto valor) { eventos(EventoAgente{std::move(valor)}); }

// The blocks of message.content that are objects; anything else is skipped.
template <class Fn>
void porBloque(Json& obj, Fn&& fn) {
    if (!obj.is_object() || !obj.contains("message")) return;
    Json& mensaje = obj["message"];
    if (!mensaje.is_object() || !mensaje.contains("content")) return;
    Json& bloques = mensaje["content"];
    if (!bloques.is_array()) return;
    for (Json& bloque : bloques)
        if (bloque.is_object()) fn(bloque);
}

void claudeAsistente(Json& obj, const EventosAgente& eventos) {
    // Read once for the whole message, so every tool step in it carries the same parent id, or
    // none for the main agent.
    const auto agente = texto(obj, "parent_tool_use_id");
    porBloque(obj, [&](Json& bloque) {
        if (!esTexto(bloque, "type", "tool_use")) return;
        emitir(eventos, EventoAgente::Paso{idDe(bloque), texto(bloque, "name").value_or(""),
                                           tomarObjeto(bloque, "input"), agente});
    });
}

void claudeUsuario(Json& obj, const EventosAgente& eventos) {
    porBloque(obj, [&](Json& bloque) {
        if (!esTexto(bloque, "type", "tool_result")) return;
        emitir(eventos, EventoAgente::PasoHecho{texto(bloque, "tool_use_id").value_or(""),
                                                Mensaje::verdadero(bloque, "is_error")});
    });
}

void claudeDelta(Json& obj, const EventosAgente& eventos) {
    if (!obj.contains("event")) return;
    Json& ev = obj["event"];
    if (!esTexto(ev, "type", "content_block_delta")) return;
    Json& delta = ev["delta"];
    if (!esTexto(delta, "type", "text_delta")) return;
    if (auto t = tomarTexto(delta, "text")) emitir(eventos, EventoAgente::Texto{std::move(*t)});
}

void codexElemento(Json& obj, const EventosAgente& eventos) {
    if (!obj.contains("item")) return;
    Json& item = obj["item"];
    if (!item.is_object()) return;
    const std::string id = idDe(item);
    const std::string tipo = texto(item, "type").value_or("");
    const bool empezado = esTexto(obj, "type", "item.started");
    // A message is sent only when its item completes, with a "\n" added so consecutive messages do
    // not run together in the chat text.
    if (tipo == "agent_message") {
        if (empezado) return;
        if (auto t = tomarTexto(item, "text")) emitir(eventos, EventoAgente::Texto{std::move(*t) + "\n"});
    } else if (tipo == "mcp_tool_call") {
        if (empezado) {
            // Built like claude's tool names: server "tarvel" and tool "guardar" give
            // "mcp__tarvel__guardar". A missing server counts as "tarvel".
            const std::string nombre =
                "mcp__" + texto(item, "server").value_or("tarvel") + "__" + texto(item, "tool").value_or("");
            emitir(eventos, EventoAgente::Paso{id, nombre, tomarObjeto(item, "arguments"), std::nullopt});
        } else {
            emitir(eventos, EventoAgente::PasoHecho{id, esTexto(item, "status", "failed")});
        }
    } else if (tipo == "web_search") {
        if (empezado)
            emitir(eventos, EventoAgente::Paso{id, "WebSearch", Json{{"query", texto(item, "query").value_or("")}},
                                               std::nullopt});
        else
            emitir(eventos, EventoAgente::PasoHecho{id, false});
    }
}

}  // namespace

void leerLineaClaude(std::string_view linea, const EventosAgente& eventos) {
    auto obj = objeto(linea);
    if (!obj) return;
    const auto tipo = texto(*obj, "type");
    if (!tipo) return;
    if (*tipo == "system") {
        if (auto s = texto(*obj, "session_id")) emitir(eventos, EventoAgente::Sesion{std::move(*s)});
    } else if (*tipo == "stream_event") {
        claudeDelta(*obj, eventos);
    } else if (*tipo == "assistant") {
        claudeAsistente(*obj, eventos);
    } else if (*tipo == "user") {
        claudeUsuario(*obj, eventos);
    } else if (*tipo == "result") {
        // The session comes before Fin, so whoever handles the end already holds the id to resume.
        if (auto s = texto(*obj, "session_id")) emitir(eventos, EventoAgente::Sesion{std::move(*s)});
        emitir(eventos, EventoAgente::Fin{texto(*obj, "result").value_or("")});
    }
}

void leerLineaCodex(std::string_view linea, const EventosAgente& eventos) {
    auto obj = objeto(linea);
    if (!obj) return;
    if (esTexto(*obj, "type", "thread.started"))
        if (auto s = texto(*obj, "thread_id")) emitir(eventos, EventoAgente::Sesion{std::move(*s)});
    codexElemento(*obj, eventos);
}

namespace {

// What claude answers when the session to resume is not where it looks.
constexpr std::string_view sinConversacion = "No conversation found with session ID";
// Counted in characters (Unicode scalars), not bytes.
constexpr std::size_t letrasMotivo = 200;

bool esBlanco(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The last line with something in it, trimmed.
std::string_view ultimaLinea(std::string_view texto) {
    while (!texto.empty() && esBlanco(texto.back())) texto.remove_suffix(1);
    // Trailing blanks are removed first, so "boom\n\n" gives "boom" rather than an empty last
    // line.
    const std::size_t corte = texto.rfind('\n');
    if (corte != std::string_view::npos) texto.remove_prefix(corte + 1);
    while (!texto.empty() && esBlanco(texto.front())) texto.remove_prefix(1);
    return texto;
}

// Valid UTF-8 without control characters (a terminal's colour codes lose
// their escape), at most letrasMotivo characters.
std::string legible(std::string_view linea) {
    const std::string reparado = repararUtf8(linea);
    std::string limpio;
    std::size_t letras = 0;
    std::size_t i = 0;
    while (i < reparado.size() && letras < letrasMotivo) {
        // The max with 1 guarantees the loop advances even if longitudSecuencia reports 0.
        const std::size_t largo = std::max<std::size_t>(1, longitudSecuencia(std::string_view(reparado).substr(i)));
        const auto c = static_cast<unsigned char>(reparado[i]);
        // Drops single-byte controls below 0x20 and DEL, and keeps multi-byte sequences whole.
        // Colour code "\x1b[31m" becomes "[31m".
        if (largo > 1 || (c >= 0x20 && c != 0x7f)) {
            limpio.append(reparado, i, largo);
            ++letras;
        }
        i += largo;
    }
    // The ellipsis appears only when bytes were left unread after the 200th kept character.
    if (i < reparado.size()) limpio += "…";
    return limpio;
}

}  // namespace

EventoAgente::Salida salidaAgente(std::string_view nombre, std::int32_t estado, std::string_view errores,
                                  bool reanudaba) {
    const std::string quien = legible(nombre);
    // Checked before the generic message, so a missing session is reported as such with sinSesion
    // set, whatever the exit code.
    if (reanudaba && errores.find(sinConversacion) != std::string_view::npos)
        return {quien + " no ha encontrado la conversación anterior de este chat y no ha contestado. Vuelve a "
                        "enviar el mensaje: empezará una conversación nueva.",
                true};
    const std::string codigo = std::to_string(estado);
    std::string linea = legible(ultimaLinea(errores));
    if (linea.empty()) return {quien + " ha terminado con el código " + codigo + " sin explicar el motivo.", false};
    // The sentence is closed unless it already ends in ".", "!" or "?". Name "claude", estado 1
    // and errores "boom\n" give "claude ha terminado con un error (código 1): boom.".
    if (linea.back() != '.' && linea.back() != '!' && linea.back() != '?') linea += '.';
    return {quien + " ha terminado con un error (código " + codigo + "): " + linea, false};
}

}  // namespace sorvenia::Agente
