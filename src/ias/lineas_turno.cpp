/*
 * Turns the tools' JSON-lines output into short Spanish progress lines. leerLineaClaude reads one
 * line of Claude's stream. It gathers text deltas in EstadoDirecto and emits a partial page with a
 * progress line, at most once per segundosEntreParciales. It also emits a line for each tool use
 * and keeps the final result. leerLineaCodex reads one line of Codex output, returns at most one
 * line, and keeps the agent's message in Vigia. Counts and cuts go by UTF-8 characters and never
 * split one.
 */
#include "ias/lineas_turno.h"

#include <filesystem>

#include "comun/lectura_mensajes.h"
#include "comun/texto.h"

namespace sorvenia::IAsLocales {
namespace {

using Json = nlohmann::json;

Json objeto(std::string_view linea) {
    // Parsed without exceptions. Malformed input, and any value that is not an object, becomes a
    // null JSON value.
    Json valor = Json::parse(linea, nullptr, false);
    return valor.is_object() ? valor : Json();
}

std::string ultimoComponente(const std::string& ruta) {
    std::string_view r = ruta;
    while (r.size() > 1 && r.back() == '/') r.remove_suffix(1);
    const auto barra = r.rfind('/');
    return std::string(barra == std::string_view::npos ? r : r.substr(barra + 1));
}

// The host of an absolute URL ("scheme://host[:port]/..."), if it has one.
std::optional<std::string> anfitrion(const std::string& url) {
    const auto esquema = url.find("://");
    if (esquema == std::string::npos || esquema == 0) return std::nullopt;
    std::string resto = url.substr(esquema + 3);
    resto = resto.substr(0, resto.find_first_of("/?#"));
    if (const auto arroba = resto.rfind('@'); arroba != std::string::npos) resto = resto.substr(arroba + 1);
    if (!resto.empty() && resto.front() == '[') {
        const auto cierre = resto.find(']');
        // An unclosed bracket leaves nothing, so there is no host.
        resto = cierre == std::string::npos ? "" : resto.substr(1, cierre - 1);
    } else {
        resto = resto.substr(0, resto.find(':'));
    }
    if (resto.empty()) return std::nullopt;
    return resto;
}

std::string porDefecto(const std::string& nombre) { return "Usando " + nombre + "…"; }

std::string sinAsteriscosDobles(std::string texto) {
    // The search restarts at the erased spot, so runs of stars vanish entirely: "a****b" becomes
    // "a**b" and then "ab".
    for (auto i = texto.find("**"); i != std::string::npos; i = texto.find("**", i)) texto.erase(i, 2);
    return texto;
}

bool enBlanco(std::string_view linea) { return linea.find_first_not_of(" \t\r") == std::string_view::npos; }

}  // namespace

std::size_t contarCaracteres(std::string_view utf8) {
    std::size_t n = 0;
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

std::string_view primerosCaracteres(std::string_view utf8, std::size_t cuantos) {
    std::size_t vistos = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) continue;
        // The cut falls just before the start byte of character cuantos+1, keeping each
        // character's continuation bytes. Text with fewer characters is returned whole, and
        // cuantos 0 gives "".
        if (vistos == cuantos) return utf8.substr(0, i);
        ++vistos;
    }
    return utf8;
}

std::string lineaEscribiendo(std::string_view pagina) {
    // Integer division: 1999 characters read "1 mil".
    return "Escribiendo la página… " + std::to_string(contarCaracteres(pagina) / 1000) + " mil caracteres";
}

std::string lineaHerramientaClaude(const std::string& nombre, const Json& entrada) {
    if (nombre == "Skill") {
        auto skill = Mensaje::texto(entrada, "skill");
        if (!skill) skill = Mensaje::texto(entrada, "name");
        return skill ? "Leyendo la skill «" + *skill + "»…" : porDefecto(nombre);
    }
    if (nombre == "Read") {
        const auto ruta = Mensaje::texto(entrada, "file_path");
        if (!ruta) return porDefecto(nombre);
        // Tested before the file name, so a screenshot never reads as "Leyendo captura.png…".
        if (ruta->ends_with("captura.png")) return "Mirando la captura de su diseño…";
        const std::string ultimo = ultimoComponente(*ruta);
        if (ultimo == "SKILL.md") {
            const auto barra = ruta->rfind('/');
            // The skill is named by its folder: ".../skills/copy-es/SKILL.md" gives "copy-es". A
            // bare "SKILL.md" gives an empty name.
            const std::string carpeta = barra == std::string::npos ? "" : ultimoComponente(ruta->substr(0, barra));
            return "Leyendo la skill «" + carpeta + "»…";
        }
        return "Leyendo " + ultimo + "…";
    }
    if (nombre == "Glob" || nombre == "Grep") return "Buscando entre las skills de diseño…";
    if (nombre == "WebSearch") {
        const auto consulta = Mensaje::texto(entrada, "query");
        if (!consulta) return porDefecto(nombre);
        return "Buscando en internet: «" + std::string(primerosCaracteres(*consulta, 60)) + "»…";
    }
    if (nombre == "WebFetch") {
        const auto url = Mensaje::texto(entrada, "url");
        if (!url) return porDefecto(nombre);
        // A URL with no host is shown whole.
        return "Mirando " + anfitrion(*url).value_or(*url) + "…";
    }
    return porDefecto(nombre);
}

std::vector<AvisoTurno> leerLineaClaude(std::string_view linea, EstadoDirecto& estado, Instante ahora) {
    std::vector<AvisoTurno> avisos;
    const Json evento = objeto(linea);
    const auto tipo = Mensaje::texto(evento, "type");
    if (!tipo) return avisos;
    if (*tipo == "stream_event") {
        const Json* dentro = Mensaje::objeto(evento, "event");
        const auto tipoEvento = dentro ? Mensaje::texto(*dentro, "type") : std::nullopt;
        // An event with no type compares unequal to both names and is ignored. Each new message
        // starts the gathered text afresh.
        if (tipoEvento == "message_start") {
            estado.texto.clear();
        } else if (tipoEvento == "content_block_delta") {
            // dentro is non-null here, because tipoEvento only has a value when it is.
            const Json* delta = Mensaje::objeto(*dentro, "delta");
            if (!delta || Mensaje::texto(*delta, "type") != "text_delta") return avisos;
            const auto trozo = Mensaje::texto(*delta, "text");
            if (!trozo) return avisos;
            estado.texto += *trozo;
            // The first chunk may go out at once. Later sends need strictly more than
            // segundosEntreParciales since the last one. Text gathered in between is not lost; it
            // goes out whole with the next send.
            const bool aTiempo = !estado.ultimoEnvio ||
                                 std::chrono::duration<double>(ahora - *estado.ultimoEnvio).count() >
                                     segundosEntreParciales;
            // Nothing is sent until the text holds a "<", so prose before the page is not shown as
            // a partial.
            if (aTiempo && contiene(estado.texto, "<")) {
                estado.ultimoEnvio = ahora;
                avisos.push_back({AvisoTurno::Tipo::parcial, estado.texto});
                avisos.push_back({AvisoTurno::Tipo::progreso, lineaEscribiendo(estado.texto)});
            }
        }
    } else if (*tipo == "assistant") {
        const Json* mensaje = Mensaje::objeto(evento, "message");
        const Json* contenido = mensaje ? Mensaje::lista(*mensaje, "content") : nullptr;
        if (!contenido) return avisos;
        for (const Json& item : *contenido) {
            // Items other than tool_use are skipped. A missing name gives "Usando …".
            if (!item.is_object() || Mensaje::texto(item, "type") != "tool_use") continue;
            const Json* entrada = Mensaje::objeto(item, "input");
            avisos.push_back(
                {AvisoTurno::Tipo::progreso, lineaHerramientaClaude(Mensaje::texto(item, "name").value_or(""),
                                                                    entrada ? *entrada : Json::object())});
        }
    } else if (*tipo == "result") {
        // A later result replaces an earlier one. A result without text clears it.
        estado.resultado = Mensaje::texto(evento, "result");
    }
    return avisos;
}

std::optional<std::string> leerLineaCodex(std::string_view linea, Vigia& vigia) {
    const Json evento = objeto(linea);
    const Json* item = Mensaje::objeto(evento, "item");
    if (!item) return std::nullopt;
    const auto tipo = Mensaje::texto(*item, "type");
    if (tipo == "reasoning") {
        const auto texto = Mensaje::texto(*item, "text");
        if (!texto) return std::nullopt;
        std::string_view resto = *texto;
        while (!resto.empty()) {
            const auto salto = resto.find('\n');
            const std::string_view una = resto.substr(0, salto);
            // Only the first non-blank line of the reasoning is shown, stripped of "**" and cut to
            // 90 characters.
            if (!enBlanco(una)) return std::string(primerosCaracteres(sinAsteriscosDobles(std::string(una)), 90));
            if (salto == std::string_view::npos) break;
            resto.remove_prefix(salto + 1);
        }
        return std::nullopt;
    }
    if (tipo == "file_change") return "Escribiendo la página…";
    if (tipo == "command_execution") {
        const std::string orden = Mensaje::texto(*item, "command").value_or("");
        // The skills test comes first, so a command touching both skills and the screenshot reads
        // as skills.
        if (contiene(orden, "SKILL.md") || contiene(orden, "skills")) return "Leyendo las skills de diseño de Sorvenia…";
        if (contiene(orden, "captura")) return "Mirando la captura de su diseño…";
        return "Revisando…";
    }
    // The last agent message seen is the one kept. This case yields no progress line.
    if (tipo == "agent_message") vigia.mensaje = Mensaje::texto(*item, "text");
    return std::nullopt;
}

}  // namespace sorvenia::IAsLocales
