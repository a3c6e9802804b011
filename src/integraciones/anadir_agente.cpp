// ConexionAgente::anadir: the writes into each client's configuration.
#include <glib.h>

#include <filesystem>

#include "comun/conexion_tarvel.h"
#include "comun/json_acotado.h"
#include "cuenta/error_api.h"
#include "ias/deteccion.h"
#include "integraciones/conexion_agente.h"
#include "integraciones/escritura_cliente.h"
#include "plataforma/correr_corto.h"
#include "plataforma/node.h"

namespace sorvenia::ConexionAgente {
namespace {

using nlohmann::json;

// Returned as the result when the entry is already in place; callers show it as is.
constexpr std::string_view yaEstaba = "Ya estaba conectado.";
// Searched as plain text in Codex's TOML: the header anywhere in the file counts as already added,
// whatever command follows it.
constexpr std::string_view tablaCodex = "[mcp_servers.sorvenia-tarvel]";
// A claude that hangs must not keep the settings page waiting for ever.
constexpr double limiteClaude = 60.0;

// Thrown as ErrorAPI code "config" before anything is copied or written, so the user's file stays
// as it was.
ErrorAPI noLaToco(const std::string& ruta, std::string_view que) {
    return ErrorAPI("config",
                    "La configuración de " + ruta + " " + std::string(que) + ": no la toco. Usa la instalación manual.",
                    0);
}

bool esUtf8(const std::string& texto) {
    return g_utf8_validate(texto.data(), static_cast<gssize>(texto.size()), nullptr);
}

// Uses symlink_status, so a dangling link still counts as existing and is refused rather than
// treated as a missing file.
bool existe(const std::string& ruta) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(ruta, ec));
}

// The file's object, read within the bounds of other programs' files; an
// empty object for a missing or empty file. A file that exists but cannot
// be read or parsed, or lies beyond those bounds, is never replaced.
json objetoDe(const std::string& ruta) {
    const auto texto = JsonAcotado::bytesDe(ruta, JsonAcotado::ajenos.bytes);
    if (!texto) {
        if (existe(ruta)) throw noLaToco(ruta, "no se puede leer");
        return json::object();
    }
    if (texto->empty()) return json::object();
    auto valor = JsonAcotado::analizar(*texto, JsonAcotado::ajenos);
    if (!valor || !valor->is_object()) throw noLaToco(ruta, "no es un JSON válido");
    return std::move(*valor);
}

// Any read problem or a different value yields false, and registration goes ahead; equality is
// JSON value equality.
bool yaRegistrado(const std::string& ruta, const std::string& clave, const json& valor) {
    const auto leido = JsonAcotado::leer(ruta, JsonAcotado::ajenos);
    const json& objeto = leido.valor;
    if (!objeto.is_object() || !objeto.contains(clave)) return false;
    const json& servidores = objeto[clave];
    return servidores.is_object() && servidores.contains("sorvenia-tarvel") && servidores["sorvenia-tarvel"] == valor;
}

Tarea<std::string> anadirClaudeCode() {
    const std::string ruta = ConexionTarvel::casa().string() + "/.claude.json";
    auto [clave, valor] = *detalle::entradaJson(Agentes::claudeCode);
    if (yaRegistrado(ruta, clave, valor)) co_return std::string(yaEstaba);
    const std::string puente = ConexionTarvel::puente().string();
    // The claude commands block, so they run off the calling thread.
    const auto [ok, salida] = co_await enSegundoPlano([puente] { return detalle::registrarConClaude(puente); });
    if (ok) co_return "Conectado.";
    // When the CLI is missing, does not start or exits non-zero, ~/.claude.json is edited directly
    // instead.
    co_return detalle::jsonConServidor(ruta, clave, valor);
}

}  // namespace

// Keeps every other key and every other server. It returns yaEstaba without writing when the entry
// is equal, and takes a copy of the file before writing.
std::string detalle::jsonConServidor(const std::string& ruta, const std::string& clave, const json& valor) {
    json objeto = objetoDe(ruta);
    // A value under clave that is not an object is replaced by a fresh object holding only this
    // server.
    json servidores = objeto.contains(clave) && objeto[clave].is_object() ? objeto[clave] : json::object();
    if (servidores.contains("sorvenia-tarvel") && servidores["sorvenia-tarvel"] == valor) return std::string(yaEstaba);
    servidores["sorvenia-tarvel"] = valor;
    objeto[clave] = std::move(servidores);
    EscrituraCliente::copia(ruta);
    EscrituraCliente::escribir(ruta, JsonAcotado::textoLegible(objeto) + "\n");
    return "Conectado.";
}

std::string detalle::tomlCodex(const std::string& ruta) {
    std::string texto;
    if (auto leido = EscrituraCliente::leer(ruta)) {
        // Appending to bytes that are not text could corrupt the user's file.
        if (!esUtf8(*leido)) throw noLaToco(ruta, "no es texto UTF-8");
        texto = std::move(*leido);
    } else if (existe(ruta)) {
        throw noLaToco(ruta, "no se puede leer");
    }
    // Checked before the copy, so an unchanged file is never backed up or rewritten.
    if (texto.find(tablaCodex) != std::string::npos) return std::string(yaEstaba);
    EscrituraCliente::copia(ruta);
    // Leaves one blank line before the table: "a = 1" gets "\n\n[…]", "a = 1\n" gets "\n[…]", and
    // an empty file starts with "\n".
    const std::string separador = texto.empty() || texto.back() == '\n' ? "" : "\n";
    texto += separador + "\n" + std::string(tablaCodex) + "\ncommand = \"" + ConexionTarvel::puente().string() + "\"\n";
    EscrituraCliente::escribir(ruta, texto);
    return "Añadido a Codex.";
}

std::pair<bool, std::string> detalle::registrarConClaude(const std::string& puente) {
    const auto candidatas = IAsLocales::candidatas(IA::Tipo::claude);
    // Only the first candidate is used.
    if (candidatas.empty()) return {false, "sin CLI"};
    // The user's terminal PATH: claude is a script that needs its
    // interpreter, which a desktop-started application may not see.
    const Entorno entorno = IAsLocales::detalle::entornoDeSonda(pathParaNode());
    const auto& claude = candidatas.front();
    (void)Hijos::correrCorto(claude, {"mcp", "remove", "--scope", "user", "sorvenia-tarvel"}, entorno, limiteClaude);
    const auto salida = Hijos::correrCorto(claude, {"mcp", "add", "--scope", "user", "sorvenia-tarvel", "--", puente},
                                           entorno, limiteClaude);
    // No result means the command could not be run, as opposed to running and failing.
    if (!salida) return {false, "no arranca"};
    // Success only on exit status 0; the tool's text is returned either way.
    return {salida->estado == 0, salida->texto};
}

// Codex and the JSON clients dereference ruta(agente) and entradaJson directly. Errors thrown by
// the writers leave this coroutine, and otros gets the manual-setup message.
Tarea<std::string> anadir(Agentes agente) {
    switch (agente) {
        case Agentes::claudeApp: co_return std::string(detalle::sinClaudeApp);
        case Agentes::claudeCode: co_return co_await anadirClaudeCode();
        case Agentes::codex: co_return detalle::tomlCodex(*ruta(Agentes::codex));
        case Agentes::cursor:
        case Agentes::vscode:
        case Agentes::opencode: {
            auto [clave, valor] = *detalle::entradaJson(agente);
            co_return detalle::jsonConServidor(*ruta(agente), clave, valor);
        }
        case Agentes::otros: break;
    }
    co_return "Copia la configuración de abajo.";
}

}  // namespace sorvenia::ConexionAgente
