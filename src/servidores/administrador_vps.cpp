// The AI administrator's words: the brief, the request with its server
// line, the agent's choice and the page messages of the agent's events.
#include "servidores/administrador_vps.h"

#include <type_traits>
#include <variant>

#include "comun/lectura_mensajes.h"

namespace sorvenia::AdministradorVPS {
namespace fs = std::filesystem;
using nlohmann::json;

// The brief is built once, on the first call, and every later call returns a reference to that
// same static string.
const std::string& sistema() {
    static const std::string texto =
        "Eres el administrador de sistemas del VPS de un cliente de Sorvenia, y le hablas desde la sección "
        "«Servidores» de Sorvenia Code. El cliente NO es técnico: explícale todo en español llano, en frases "
        "cortas, sin jerga (o con la jerga explicada). Usa la skill administrar-vps y síguela.\n\n"
        "Sólo tienes UNA forma de actuar: la orden que te da cada mensaje (un ssh ya configurado a SU servidor) "
        "seguida de '<orden>'. Antes de cada orden, una frase corta de qué vas a mirar o hacer. Mirar es libre; "
        "cambiar algo importante (borrar, reiniciar, parar servicios, tocar el cortafuegos, usuarios o SSH, "
        "actualizar el sistema entero) NO: explícale qué harías, por qué y qué riesgo tiene, y espera a que te "
        "diga que sí en el chat. Termina cada respuesta con lo que has visto o hecho en una o dos frases.";
    return texto;
}

std::string peticion(std::string_view texto, std::string_view alias, std::string_view ip, const fs::path& lanzador) {
    std::string r(texto);
    r += "\n\n[Servidor: ";
    r += alias;
    r += " · IP ";
    r += ip;
    r += ". Orden única: " + lanzador.string() + " '<orden>']";
    return r;
}

// The order of `ias` decides which entry wins: the first claude whose sesion is set is returned as
// a copy. An empty list, or one with no signed-in claude, gives nothing.
std::optional<IA> herramienta(const std::vector<IA>& ias) {
    for (const auto& ia : ias)
        if (ia.tipo == IA::Tipo::claude && ia.sesion) return ia;
    return std::nullopt;
}

namespace {

// "skill" is used only when "command" is missing or is not a string, so a "command" that is an
// empty string stays an empty orden. An input that is not an object sends empty orden and desc but
// still sends the step's id and tool.
json paso(const EventoAgente::Paso& p) {
    const bool objeto = p.entrada.is_object();
    std::string orden;
    std::string desc;
    if (objeto) {
        orden = Mensaje::texto(p.entrada, "command").value_or("");
        if (orden.empty() && !(p.entrada.contains("command") && p.entrada["command"].is_string()))
            orden = Mensaje::texto(p.entrada, "skill").value_or("");
        desc = Mensaje::texto(p.entrada, "description").value_or("");
    }
    return {{"tipo", "paso"}, {"id", p.id}, {"herramienta", p.herramienta}, {"orden", orden}, {"desc", desc}};
}

}  // namespace

std::optional<json> mensaje(const EventoAgente& evento) {
    return std::visit(
        [](const auto& e) -> std::optional<json> {
            using T = std::decay_t<decltype(e)>;
            // Each alternative is chosen at compile time. Any event kind not listed here gives
            // nothing, so chat_administrador's alEvento sends nothing to the page for it.
            if constexpr (std::is_same_v<T, EventoAgente::Texto>) return json{{"tipo", "texto"}, {"texto", e.texto}};
            else if constexpr (std::is_same_v<T, EventoAgente::Paso>) return paso(e);
            else if constexpr (std::is_same_v<T, EventoAgente::PasoHecho>)
                return json{{"tipo", "pasoHecho"}, {"id", e.id}, {"error", e.error}};
            else if constexpr (std::is_same_v<T, EventoAgente::Fin>) return json{{"tipo", "fin"}, {"texto", e.texto}};
            else return std::nullopt;
        },
        evento.valor);
}

}  // namespace sorvenia::AdministradorVPS
