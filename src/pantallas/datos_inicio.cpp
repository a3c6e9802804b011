/*
 * Builds the JSON the home page reads, from a snapshot of its sources taken as Fuentes. datos
 * assembles the whole object and turns the designs, tools and local copies into arrays of small
 * objects. It uses iaActual for the current tool, and copia and fechaCopia for each local copy.
 * Other arrays are passed through untouched. herramientas is built on its own, one row per known
 * tool kind, and its result comes back in as Fuentes.herramientas.
 */
#include "pantallas/datos_inicio.h"

#include <ctime>

#include <algorithm>

#include "cuenta/cuenta.h"
#include "integraciones/estado_agentes.h"

namespace sorvenia::DatosInicio {
namespace {

using Json = nlohmann::json;

Json disenos(const std::vector<DisenoResumen>& lista) {
    Json r = Json::array();
    for (const auto& d : lista)
        r.push_back({{"id", d.id}, {"nombre", d.nombre}, {"modificado", d.modificado},
                     {"miniatura", d.miniatura.value_or("")}});
    return r;
}

Json ias(const std::vector<IA>& lista) {
    Json r = Json::array();
    for (const auto& ia : lista) r.push_back({{"id", ia.id()}, {"nombre", ia.nombre}, {"sesion", ia.sesion}});
    return r;
}

}  // namespace

Json datos(const Fuentes& f) {
    Json d = {
        {"disenos", disenos(f.disenos)},
        {"logo", "logos/sorvenia.svg"},
        {"ias", ias(f.ias)},
        {"iasListas", f.iasListas},
        {"herramientas", f.herramientas},
        {"sinSubir", Json::array()},
        {"error", f.error ? Json(*f.error) : Json(nullptr)},
        {"integraciones", f.integraciones},
        {"trabajos", f.trabajos},
    };
    if (f.cliente) d["cliente"] = {{"nombre", f.cliente->nombre}, {"email", f.cliente->email}};
    // The key is absent, not null, when there are no tools.
    if (auto ia = iaActual(f.ias)) d["ia"] = std::move(*ia);
    for (const auto& c : f.copias) d["sinSubir"].push_back(copia(c));
    if (f.actualizacion) d["actualizacion"] = {{"version", *f.actualizacion}};
    return d;
}

std::optional<Json> iaActual(const std::vector<IA>& lista) {
    if (lista.empty()) return std::nullopt;
    // The first tool is the default, and the loop replaces it with the first signed-in tool if
    // there is one. For tools [A signed out, B signed in, C signed in] the choice is B.
    const IA* elegida = &lista.front();
    for (const auto& ia : lista) {
        if (!ia.sesion) continue;
        elegida = &ia;
        break;
    }
    return Json{{"nombre", elegida->nombre}, {"logo", logo(elegida->tipo)}, {"lista", elegida->sesion}};
}

Json copia(const CopiaLocal& c) {
    return {{"archivo", Cuenta::nombreCopia(c.id, c.ref)},
            {"nombre", c.nombre},
            {"nuevo", !c.id.has_value()},
            {"abrir", true},
            {"fecha", fechaCopia(c.fecha)}};
}

std::string fechaCopia(CopiaLocal::Fecha fecha) {
    const auto segundos = std::chrono::floor<std::chrono::seconds>(fecha);
    const std::time_t t = std::chrono::system_clock::to_time_t(segundos);
    std::tm utc{};
    // When the time cannot be converted, the entry gets an empty date rather than failing.
    if (gmtime_r(&t, &utc) == nullptr) return "";
    char texto[40];
    // strftime returns 0 when the text does not fit; the 19-character format always fits in 40
    // bytes.
    const std::size_t n = std::strftime(texto, sizeof texto, "%Y-%m-%d %H:%M:%S", &utc);
    return std::string(texto, n);
}

std::string logo(IA::Tipo tipo) {
    switch (tipo) {
        case IA::Tipo::claude: return "logos/claude.png";
        case IA::Tipo::codex: return "logos/chatgpt.png";
        case IA::Tipo::gemini: return "logos/gemini.png";
    }
    // Reached only for a value outside the enumeration; every named kind returns inside the
    // switch.
    return "";
}

Json herramientas(const std::vector<IA>& detectadas, const Json& anteriores) {
    Json filas = Json::array();
    // The order is fixed and all three kinds appear whether found or not, so the page always gets
    // three rows in the same order.
    for (const auto tipo : {IA::Tipo::claude, IA::Tipo::codex, IA::Tipo::gemini}) {
        const std::string id(IA::texto(tipo));
        const auto ia = std::ranges::find_if(detectadas, [&](const IA& d) { return d.tipo == tipo; });
        const bool encontrada = ia != detectadas.end();
        const auto estado = EstadoAgentes::deIA(tipo, encontrada);
        Json fila = EstadoIAs::json(estado);
        if (estado == EstadoIAs::Estado::noInstalada) {
            const auto antes = std::ranges::find_if(anteriores, [&](const Json& f) {
                return f.is_object() && f.value("id", "") == id && f.contains("instalar");
            });
            // A previous row is reused only if it is an object with the same id and an "instalar"
            // member. Otherwise the install instructions are computed afresh.
            fila["instalar"] = antes != anteriores.end() ? (*antes)["instalar"] : EstadoIAs::instalar(tipo);
        }
        // update overwrites same-named members coming from EstadoIAs::json, so these four keys
        // always take these values.
        fila.update({{"id", id},
                     {"nombre", std::string(IA::nombreDe(tipo))},
                     {"logo", logo(tipo)},
                     {"sesion", encontrada && ia->sesion}});
        filas.push_back(std::move(fila));
    }
    return filas;
}

}  // namespace sorvenia::DatosInicio
