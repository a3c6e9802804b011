// The design guides: the agent-mode text, the house brief, the shipped
// skills, and topics that try to leave the skills folder.
#include "centro/guias.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>

#include "centro/centro.h"
#include "centro/interruptor_videos.h"
#include "centro/modo_agente.h"
#include "ias/sistema.h"
#include "patrones.h"
#include "plataforma/recursos.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Suffix that design guides carry after their SKILL.md text; the tests check it with ends_with to
// tell design guides from the rest.
const std::string nota =
    "\n\n(Adáptala al tarvel con las reglas de guia(encargo): CSS en <style> o en línea, sin Tailwind ni JavaScript.)";

// Expected refusal text. The topic is echoed exactly as given, untrimmed, so " recetas " keeps its
// spaces. The list must match the real answer character for character, and its 16 names are what
// CadaTemaOfrecidoExiste counts.
std::string noHay(const std::string& tema) {
    return "No hay guía «" + tema +
           "». Temas: encargo, agente, nivel-agencia, territorios-visuales, sistema-visual, copy-es, sectores, "
           "secciones-web, landing-page, landing-dios, libreria-ui, ui-ux-pro-max, design, movil-y-accesible, "
           "imagenes-mockup, revisar-mockup. Las de vídeo y apps, con los nombres que da guia(agente).";
}

std::string leer(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Runs the "guia" tool through the shared Centro and blocks on the event loop until its task
// finishes.
Json guia(const Json& argumentos) {
    return esperarEnBucle(Centro::compartido().ejecutar("guia", argumentos, std::nullopt));
}

// Wraps a string as a content array with one text item, the shape the tool returns.
Json texto(const std::string& t) { return Json::array({{{"type", "text"}, {"text", t}}}); }

TEST(Guias, TemasPorLaHerramienta) {
    const auto recursos = Recursos::carpeta();
    ASSERT_TRUE(recursos);
    const std::string landing = leer(*recursos / "skills/landing-page/SKILL.md");
    ASSERT_FALSE(landing.empty());
    struct Caso {
        Json argumentos;
        std::string respuesta;
    };
    // Spaces and tabs around the topic are trimmed and case is ignored. An empty, blank, missing
    // or non-string topic gives the house brief. Spaces inside the topic, newlines, dots and
    // slashes are refused with the topic echoed.
    const Caso casos[] = {
        {{{"tema", "  Agente\t"}}, textoModoAgente()},
        {{{"tema", "agente"}}, textoModoAgente()},
        {{{"tema", "encargo"}}, IAsLocales::sistema()},
        {{{"tema", ""}}, IAsLocales::sistema()},
        {{{"tema", " \t "}}, IAsLocales::sistema()},
        {Json::object(), IAsLocales::sistema()},
        {{{"tema", 3}}, IAsLocales::sistema()},
        {{{"tema", "landing-page"}}, landing + nota},
        {{{"tema", " LANDING-PAGE "}}, landing + nota},
        {{{"tema", "tarvel-sorvenia"}}, leer(*recursos / "skills/tarvel-sorvenia/SKILL.md") + nota},
        {{{"tema", "landing page"}}, noHay("landing page")},
        {{{"tema", " recetas "}}, noHay(" recetas ")},
        {{{"tema", "agente\n"}}, noHay("agente\n")},  // only spaces and tabs are trimmed
        {{{"tema", "../../../../etc/passwd"}}, noHay("../../../../etc/passwd")},
        {{{"tema", "landing-page/../copy-es"}}, noHay("landing-page/../copy-es")},
        {{{"tema", ".."}}, noHay("..")},
        {{{"tema", "."}}, noHay(".")},
        {{{"tema", "skills"}}, noHay("skills")},
    };
    // The arguments are dumped on failure because several cases share the same expected text.
    for (const auto& c : casos) EXPECT_EQ(guia(c.argumentos), texto(c.respuesta)) << c.argumentos.dump();
}

TEST(Guias, CadaTemaOfrecidoExiste) {
    // The topics the "no guide" answer offers, read from that answer.
    const std::string respuesta = Centro::guia("?");
    const std::string marca = "Temas: ";
    const auto inicio = respuesta.find(marca) + marca.size();
    std::istringstream lista(respuesta.substr(inicio, respuesta.find(". ", inicio) + 1 - inicio));
    std::vector<std::string> temas;
    for (std::string tema; std::getline(lista, tema, ',');) {
        // Removes the space that follows each comma.
        tema.erase(0, tema.find_first_not_of(' '));
        if (!tema.empty() && tema.back() == '.') tema.pop_back();
        temas.push_back(tema);
    }
    // Sixteen is the number of names in the noHay list above.
    ASSERT_EQ(temas.size(), 16u);
    for (const auto& tema : temas) {
        const std::string g = Centro::guia(tema);
        EXPECT_EQ(g.find("No hay guía"), std::string::npos) << tema;
        // These two answers are built from the brief and the agent-mode text rather than a skill
        // folder, so they have no front matter and no nota.
        if (tema == "encargo" || tema == "agente") continue;
        // Every skill names itself, the way AI tools load skills from a folder.
        EXPECT_EQ(g.rfind("---\nname: " + tema + "\ndescription: ", 0), 0u) << tema;
        EXPECT_TRUE(g.ends_with(nota)) << tema;
    }
}

// The guide names the agents' briefs give, read from the sources: a
// hyphenated name or a prefix ending in "*" after "skill" or "skills", a
// prefix such as "(remotion-*)", a topic passed to guia(...), and every name
// in the parentheses of the house
// list ("Skills de la casa (...)."). C++ string literals continued on the
// next line are joined first, so that a name after a line break is read.
std::set<std::string> guiasNombradas(const fs::path& fuentes) {
    // Matches "skill" or "skills", an optional backtick, then either a name with at least one
    // hyphen or a prefix ending in "*". For example, "skill app-ios" captures "app-ios", while
    // "skill design" captures nothing here.
    const std::string trasSkill = R"(\bskills? `?([a-z0-9]+(?:-[a-z0-9]+)+|[a-z0-9-]+\*))";
    const std::string prefijo = R"(\(([a-z0-9]+-\*)\))";
    // Accepts guia(encargo), guia(tema: x) and quoted forms, including quotes escaped as \" inside
    // C++ literals.
    const std::string enGuia = R"(guia\((?:tema: ?)?\\?"?([a-z0-9-]+)\\?"?\))";
    const std::string grupo = R"(\(([^()]*)\))";
    // Lowercase letters and digits in runs joined by single hyphens; a part of the house list is
    // added only when prueba::coincideEntero accepts it against this.
    const std::string nombre = "[a-z0-9]+(?:-[a-z0-9]+)*";
    // A closing quote, whitespace including a newline, and an opening quote; deleting it joins two
    // adjacent C++ literals into one run of text.
    const std::string literalPartido = "\"\\s*\\n\\s*\"";
    std::set<std::string> nombres;
    const auto anadir = [&](const std::string& n) {
        if (n != "tema") nombres.insert(n);  // "guia(tema)" shows the call, it names no guide
    };
    const auto leerTexto = [&](const fs::path& archivo) {
        std::string texto = leer(archivo);
        // Markdown has no C++ literals, so only source files are joined.
        if (archivo.extension() != ".md") texto = prueba::sustituir(texto, literalPartido, "");
        for (const std::string* patron : {&trasSkill, &prefijo, &enGuia})
            for (const auto& m : prueba::buscarTodas(texto, *patron)) anadir(m[1]);
        for (auto casa = texto.find("Skills de la casa"); casa != std::string::npos;
             casa = texto.find("Skills de la casa", casa + 1)) {
            // Takes the text up to the first ")." after the marker, so that only that list's
            // parentheses are searched.
            const std::string lista = texto.substr(casa, texto.find(").", casa) + 1 - casa);
            for (const auto& g : prueba::buscarTodas(lista, grupo)) {
                std::istringstream partes(g[1]);
                for (std::string parte; std::getline(partes, parte, ',');) {
                    parte.erase(0, parte.find_first_not_of(' '));
                    if (prueba::coincideEntero(parte, nombre)) anadir(parte);
                }
            }
        }
    };
    // Sources under src are scanned for .cpp and .h files, and resources only for .md files.
    for (const auto& [carpeta, extensiones] : {std::pair{fuentes / "src", std::set<std::string>{".cpp", ".h"}},
                                               std::pair{fuentes / "resources", std::set<std::string>{".md"}}}) {
        for (const auto& entrada : fs::recursive_directory_iterator(carpeta))
            if (entrada.is_regular_file() && extensiones.contains(entrada.path().extension().string()))
                leerTexto(entrada.path());
    }
    return nombres;
}

TEST(Guias, CadaGuiaQueNombranLosEncargosExiste) {
    const auto recursos = Recursos::carpeta();
    ASSERT_TRUE(recursos);
    const auto nombres = guiasNombradas(SORVENIA_FUENTE);
    // Each form of naming is read: the house list, "skill <name>" in the
    // mobile and server briefs, prefixes, and guia(...) in the instructions.
    for (const char* esperado :
         {"hyperframes", "remotion-studio", "design", "app-android", "app-ios", "publicar-en-vps", "administrar-vps",
          "hyperframes*", "remotion-*", "encargo", "escenas-web"})
        EXPECT_TRUE(nombres.contains(esperado)) << esperado;

    std::vector<std::string> guias;
    for (const auto& entrada : fs::directory_iterator(*recursos / "skills"))
        if (entrada.is_directory()) guias.push_back(entrada.path().filename().string());
    for (const auto& n : nombres) {
        // A name ending in "*" is a prefix. "remotion-*" passes when any skill folder name starts
        // with "remotion-".
        if (n.ends_with('*')) {
            const std::string prefijo = n.substr(0, n.size() - 1);
            EXPECT_TRUE(std::any_of(guias.begin(), guias.end(), [&](const auto& g) { return g.starts_with(prefijo); }))
                << n;
            continue;
        }
        // Reads through textoGuia with the real resources folder rather than the tool.
        const std::string g = textoGuia(n, recursos);
        EXPECT_FALSE(g.starts_with("No hay guía")) << n;
        if (n == "encargo" || n == "agente") continue;
        EXPECT_TRUE(g.starts_with("---\nname: " + n + "\ndescription: ")) << n;
    }
}

TEST(Guias, SoloLasDeDisenoLlevanLasReglasDelTarvel) {
    const auto recursos = Recursos::carpeta();
    ASSERT_TRUE(recursos);
    // Guides for design carry the nota; video, app and server guides do not.
    const std::pair<const char*, bool> casos[] = {
        {"landing-page", true}, {"libreria-ui", true},      {"design", true},       {"tarvel-sorvenia", true},
        {"hyperframes", false}, {"remotion-render", false}, {"escenas-web", false}, {"app-android", false},
        {"app-ios", false},     {"publicar-en-vps", false},
    };
    for (const auto& [tema, conNota] : casos) {
        const std::string g = textoGuia(tema, recursos);
        ASSERT_FALSE(g.starts_with("No hay guía")) << tema;
        EXPECT_EQ(g.ends_with(nota), conNota) << tema;
    }
}

TEST(Guias, ElEncargoEsElDeLosRecursos) {
    const auto fichero = Recursos::ruta("skills/tarvel-sorvenia/encargo.md");
    ASSERT_TRUE(fichero);
    // The brief is the encargo.md file byte for byte, with nothing added.
    EXPECT_EQ(IAsLocales::sistema(), leer(*fichero));
    // Its sections are named by the agent-mode text and by the turn orders.
    EXPECT_NE(IAsLocales::sistema().find("FORMATO DE LA RESPUESTA"), std::string::npos);
    EXPECT_NE(IAsLocales::sistema().find("MODO CAMBIO"), std::string::npos);
    EXPECT_NE(textoModoAgente().find("«FORMATO DE LA RESPUESTA»"), std::string::npos);
}

// Counts non-overlapping occurrences, since each search resumes past the end of the last match;
// "aaaa" holds "aa" twice.
std::size_t veces(std::string_view texto, std::string_view trozo) {
    std::size_t n = 0;
    for (auto i = texto.find(trozo); i != std::string_view::npos; i = texto.find(trozo, i + trozo.size())) ++n;
    return n;
}

// The video switch's row in the settings, the agents' brief and the home
// screen's notice name one control: the row's own label.
TEST(InterruptorVideos, UnSoloNombreEnAjustesEncargoEInicio) {
    const auto ajustes = Recursos::ruta("editor/ajustes/ajustes.html");
    ASSERT_TRUE(ajustes);
    const std::string html = leer(*ajustes), marca = "<strong id=\"videos-nombre\">";
    const auto inicio = html.find(marca);
    ASSERT_NE(inicio, std::string::npos);
    const auto desde = inicio + marca.size();
    // The text between the marker and the next </strong> must be exactly the switch's name.
    EXPECT_EQ(html.substr(desde, html.find("</strong>", desde) - desde), interruptorVideos);
    // The switch's input takes its accessible name from that same element.
    EXPECT_NE(html.find("id=\"videos\" aria-labelledby=\"videos-nombre\""), std::string::npos);

    const std::string citado = "«" + std::string(interruptorVideos) + "»";
    const std::string& encargo = textoModoAgente();
    EXPECT_GE(veces(encargo, citado), 2u);
    // Every time the brief sends the user to the settings, it names this switch.
    EXPECT_EQ(veces(encargo, "Ajustes"), veces(encargo, citado));
    EXPECT_NE(avisoVideosApagados().find(citado + " en Ajustes → Integraciones"), std::string::npos);
}

// Builds a private resources tree in a fresh temporary folder for each test and deletes it
// afterwards. The tree holds valid, broken and empty skills, plus SKILL.md files placed where a
// topic escaping "skills" would land.
class CarpetaGuias : public ::testing::Test {
protected:
    void SetUp() override {
        std::string plantilla = (fs::temp_directory_path() / "guias-XXXXXX").string();
        // mkdtemp rewrites the XXXXXX in the buffer in place, which is why the string's own data
        // is passed and the string is only copied into raiz afterwards.
        ASSERT_NE(mkdtemp(plantilla.data()), nullptr);
        raiz = plantilla;
        recursos = raiz / "recursos";
        escribir(recursos / "skills/propia/SKILL.md", "propia");
        escribir(recursos / "skills/rota/SKILL.md", "\xC3\x28 no es UTF-8");
        // A skill folder with no SKILL.md.
        fs::create_directories(recursos / "skills/vacia");
        // SKILL.md files that must never be served: outside "skills".
        escribir(recursos / "fuera/SKILL.md", "secreto de los recursos");
        escribir(raiz / "x/SKILL.md", "secreto de fuera");
        // Reachable only by a topic that names the skills folder itself, such as "." or
        // "propia/..".
        escribir(recursos / "skills/SKILL.md", "el propio índice");
    }
    void TearDown() override { fs::remove_all(raiz); }

    static void escribir(const fs::path& p, const std::string& contenido) {
        fs::create_directories(p.parent_path());
        // The temporary stream closes at the end of the statement, so the file is complete before
        // any test reads it.
        std::ofstream(p, std::ios::binary) << contenido;
    }

    fs::path raiz, recursos;
};

TEST_F(CarpetaGuias, SoloLetrasCifrasYGuionesNombranUnaSkill) {
    // A guide that is not for the canvas comes without the canvas's rules.
    EXPECT_EQ(textoGuia("propia", recursos), "propia");
    // Surrounding whitespace is trimmed and case is folded before the folder name is used.
    EXPECT_EQ(textoGuia("\tPropia ", recursos), "propia");
    // Each of these tries to reach a file outside "skills" or the index itself through ..,
    // backslashes, an absolute path, a trailing slash or a leading "./".
    const std::string fuera[] = {"../fuera", "../../x", "..\\..\\x", "propia/../../fuera", "/etc",
                                 "propia/",  "./propia", ".",         ".."};
    for (const auto& tema : fuera) EXPECT_EQ(textoGuia(tema, recursos), noHay(tema)) << tema;
    // The length is given explicitly because constructing from the literal alone would stop at the
    // NUL; the 15 characters include it.
    const std::string conNulo("propia\0/../../x", 15);
    EXPECT_EQ(textoGuia(conNulo, recursos), noHay(conNulo));
    // Underscores and non-ASCII letters are outside the allowed characters, so these names are
    // refused before any file is looked up.
    EXPECT_EQ(textoGuia("prop_ia", recursos), noHay("prop_ia"));
    EXPECT_EQ(textoGuia("ñandú", recursos), noHay("ñandú"));

    // Missing, unreadable or not UTF-8: no guide either.
    EXPECT_EQ(textoGuia("rota", recursos), noHay("rota"));
    EXPECT_EQ(textoGuia("vacia", recursos), noHay("vacia"));
    EXPECT_EQ(textoGuia("no-esta", recursos), noHay("no-esta"));
    // Without a resources folder, no skill can be served.
    EXPECT_EQ(textoGuia("propia", std::nullopt), noHay("propia"));
    // An empty topic gives the brief even when a different resources folder is passed.
    EXPECT_EQ(textoGuia("", recursos), IAsLocales::sistema());
}

TEST_F(CarpetaGuias, ElEncargoSinFicheroEsUnaFrase) {
    const std::string frase = "Devuelve sólo un bloque <style> y un <div> raíz con el diseño.";
    // Falls back to this fixed sentence when there is no path, the file is missing, its text is
    // not UTF-8, or the path is a folder.
    EXPECT_EQ(IAsLocales::detalle::leerSistema(std::nullopt), frase);
    EXPECT_EQ(IAsLocales::detalle::leerSistema(recursos / "no-esta.md"), frase);
    EXPECT_EQ(IAsLocales::detalle::leerSistema(recursos / "skills/rota/SKILL.md"), frase);
    EXPECT_EQ(IAsLocales::detalle::leerSistema(recursos / "skills"), frase);
    // A readable UTF-8 file is returned as it is.
    EXPECT_EQ(IAsLocales::detalle::leerSistema(recursos / "skills/propia/SKILL.md"), "propia");
}

}  // namespace
}  // namespace sorvenia
