#pragma once
// What the AI system administrator of the servers screen is told and shows:
// its fixed Spanish brief, the request with the server line, which agent
// acts, and the page message of each of its events. The runs themselves are
// ChatAdministrador's (chat_administrador.h).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "centro/evento_agente.h"
#include "ias/ia.h"

namespace sorvenia::AdministradorVPS {

// The brief that replaces the agents' default one: two paragraphs.
const std::string& sistema();

// The user's text, a blank line, and the server line: "[Servidor: <alias> ·
// IP <ip>. Orden única: <launcher> '<orden>']". The ip goes as the page gave
// it: the launcher, not this line, decides where the agent can go.
std::string peticion(std::string_view texto, std::string_view alias, std::string_view ip,
                     const std::filesystem::path& lanzador);

// The administrator: the first signed-in claude of `ias` (codex and gemini
// never act on a server).
std::optional<IA> herramienta(const std::vector<IA>& ias);

// The page message of one event: "texto", "paso" ("orden": the input's
// "command", else its "skill", when a text), "pasoHecho" and "fin". A
// session id is kept, not shown: nothing.
std::optional<nlohmann::json> mensaje(const EventoAgente& evento);

inline constexpr const char* sinClaude = "Para hablar con tu servidor hace falta Claude Code instalado y con la sesión iniciada.";
inline constexpr const char* servidorNoValido = "Servidor no válido.";

}  // namespace sorvenia::AdministradorVPS
