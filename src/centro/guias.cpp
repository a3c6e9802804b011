#include "centro/guias.h"

#include <algorithm>
#include <array>

#include "centro/centro.h"
#include "centro/modo_agente.h"
#include "comun/texto.h"
#include "ias/sistema.h"
#include "plataforma/recursos.h"
#include "plataforma/texto_utf8.h"

namespace sorvenia {
namespace {

std::string_view sinBlancos(std::string_view t) {
    constexpr std::string_view blancos = " \t";
    const auto inicio = t.find_first_not_of(blancos);
    if (inicio == std::string_view::npos) return {};
    return t.substr(inicio, t.find_last_not_of(blancos) - inicio + 1);
}

// The guides for designing on the canvas, in the order the "no guide" answer
// offers them. Only these and the house skill get the reminder of the
// canvas's rules: the video, app and server guides describe work outside the
// canvas, where JavaScript and build tools are the job.
constexpr std::array<std::string_view, 14> guiasDeDiseno = {
    "nivel-agencia", "territorios-visuales", "sistema-visual",  "copy-es",       "sectores",
    "secciones-web", "landing-page",         "landing-dios",    "libreria-ui",   "ui-ux-pro-max",
    "design",        "movil-y-accesible",    "imagenes-mockup", "revisar-mockup"};

bool paraElTarvel(std::string_view clave) {
    return clave == "tarvel-sorvenia" ||
           std::find(guiasDeDiseno.begin(), guiasDeDiseno.end(), clave) != guiasDeDiseno.end();
}

std::string temas() {
    std::string lista = "encargo, agente";
    for (const std::string_view guia : guiasDeDiseno) lista.append(", ").append(guia);
    return lista;
}

bool nombreDeSkill(std::string_view clave) {
    return !clave.empty() && std::all_of(clave.begin(), clave.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

std::optional<std::string> leerSkill(const std::string& clave, const std::optional<std::filesystem::path>& recursos) {
    if (!recursos || !nombreDeSkill(clave)) return std::nullopt;
    return leerTextoUtf8(*recursos / "skills" / clave / "SKILL.md");
}

}  // namespace

std::string textoGuia(std::string_view tema, const std::optional<std::filesystem::path>& recursos) {
    const std::string clave = enMinusculas(sinBlancos(tema));
    if (clave == "agente") return textoModoAgente();
    if (clave == "encargo" || clave.empty()) return IAsLocales::sistema();
    if (auto skill = leerSkill(clave, recursos)) {
        if (!paraElTarvel(clave)) return *skill;
        return *skill +
               "\n\n(Adáptala al tarvel con las reglas de guia(encargo): CSS en <style> o en línea, sin Tailwind ni "
               "JavaScript.)";
    }
    return "No hay guía «" + std::string(tema) + "». Temas: " + temas() +
           ". Las de vídeo y apps, con los nombres que da guia(agente).";
}

std::string Centro::guia(std::string_view tema) { return textoGuia(tema, Recursos::carpeta()); }

}  // namespace sorvenia
