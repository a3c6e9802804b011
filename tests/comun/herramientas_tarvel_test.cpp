/*
 * Pins the MCP tool list that HerramientasTarvel offers: the names and their order, the shape of
 * every input schema, and the required members and enumerations of the tools most easily got
 * wrong. It also checks that the fichas stay one to one with that list and which side
 * quienResponde picks for each name. The helpers look tools up by exact name in lista(), and Json
 * is ordered_json, so key order inside the schemas is part of what is compared.
 */
#include "comun/herramientas_tarvel.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace sorvenia {
namespace {

using Json = nlohmann::ordered_json;

// Linear search by exact name. An unknown name throws, which gtest reports as a failure of the
// running test.
const Json& herramienta(const std::string& nombre) {
    for (const auto& h : HerramientasTarvel::lista())
        if (h["name"] == nombre) return h;
    throw std::runtime_error("no existe " + nombre);
}

// Every element must be a string, or get throws; used for required lists and enums.
std::vector<std::string> textos(const Json& lista) { return lista.get<std::vector<std::string>>(); }

// Keys come out in the order the schema holds them, since ordered_json iterates in insertion
// order, so the comparisons below check order as well.
std::vector<std::string> propiedades(const std::string& nombre) {
    std::vector<std::string> claves;
    for (const auto& [clave, valor] : herramienta(nombre)["inputSchema"]["properties"].items()) claves.push_back(clave);
    return claves;
}

TEST(HerramientasTarvel, VeinticuatroEnSuOrden) {
    // Twenty-four names, compared as a sequence: a reordering fails as surely as a missing tool.
    const std::vector<std::string> orden{
        "ver_tarvel", "leer",    "captura",  "escribir", "estilo",  "texto",          "borrar",
        "css",        "crear_mesa", "guia",  "terminar", "duplicar", "mover",         "codigo",
        "nombrar",    "variables", "paginas", "disenos",  "animar",  "mesas",         "proponer_conexion",
        "buscar_fotos", "generar_imagen", "enfocar"};
    std::vector<std::string> nombres;
    for (const auto& h : HerramientasTarvel::lista()) nombres.push_back(h["name"]);
    EXPECT_EQ(nombres, orden);
}

// Every entry is a valid MCP tool: three members, an object schema whose
// required names are properties, property types from the allowed set.
TEST(HerramientasTarvel, EsquemasBienFormados) {
    // The only property types accepted; integer, null or anything else fails.
    const std::set<std::string> tipos{"string", "number", "boolean", "array", "object"};
    for (const auto& h : HerramientasTarvel::lista()) {
        SCOPED_TRACE(h["name"].get<std::string>());
        // Three members, and name, description and inputSchema are all read here, so no fourth
        // member can slip in.
        EXPECT_EQ(h.size(), 3u);
        ASSERT_TRUE(h["description"].is_string());
        EXPECT_FALSE(h["description"].get<std::string>().empty());
        const Json& esquema = h["inputSchema"];
        // Likewise exactly type, properties and required, each checked just below.
        EXPECT_EQ(esquema.size(), 3u);
        EXPECT_EQ(esquema["type"], "object");
        ASSERT_TRUE(esquema["properties"].is_object());
        ASSERT_TRUE(esquema["required"].is_array());
        // Each required name must be declared as a property; an empty required list passes.
        for (const auto& r : esquema["required"]) EXPECT_TRUE(esquema["properties"].contains(r)) << r;
        for (const auto& [nombre, p] : esquema["properties"].items()) {
            EXPECT_TRUE(tipos.contains(p["type"].get<std::string>())) << nombre;
            // Compares two booleans: array properties must carry items, and no other type may.
            EXPECT_EQ(p["type"] == "array", p.contains("items")) << nombre;
            // Only these four keys may describe a property.
            for (const auto& [clave, v] : p.items())
                EXPECT_TRUE(clave == "type" || clave == "description" || clave == "enum" || clave == "items") << clave;
        }
    }
}

TEST(HerramientasTarvel, RequeridosYPropiedadesDeLosCasosDelicados) {
    // These two tools take no input at all.
    EXPECT_TRUE(herramienta("ver_tarvel")["inputSchema"]["properties"].empty());
    EXPECT_TRUE(herramienta("terminar")["inputSchema"]["properties"].empty());
    for (const char* sinRequeridos : {"leer", "captura", "variables", "paginas", "disenos", "buscar_fotos"})
        EXPECT_TRUE(herramienta(sinRequeridos)["inputSchema"]["required"].empty()) << sinRequeridos;
    // Required names in their declared order.
    const auto requeridos = [](const char* n) { return textos(herramienta(n)["inputSchema"]["required"]); };
    EXPECT_EQ(requeridos("crear_mesa"), (std::vector<std::string>{"nombre", "ancho"}));
    EXPECT_EQ(requeridos("codigo"), (std::vector<std::string>{"id"}));
    EXPECT_EQ(requeridos("animar"), (std::vector<std::string>{"id"}));
    EXPECT_EQ(requeridos("mesas"), (std::vector<std::string>{"accion"}));
    EXPECT_EQ(requeridos("proponer_conexion"), (std::vector<std::string>{"nombre"}));
    EXPECT_EQ(requeridos("escribir"), (std::vector<std::string>{"id", "modo", "html"}));
    // All eleven mesas properties in order; one added, dropped or moved fails here.
    EXPECT_EQ(propiedades("mesas"), (std::vector<std::string>{"accion", "id", "nombre", "x", "y", "ancho", "alto", "orden",
                                                             "grupos", "columnas", "separacion"}));
    EXPECT_EQ(propiedades("variables"), std::vector<std::string>{"variables"});
}

TEST(HerramientasTarvel, EnumeracionesYTiposQueSeConfunden) {
    const auto props = [](const char* n) -> const Json& { return herramienta(n)["inputSchema"]["properties"]; };
    EXPECT_EQ(textos(props("mover")["como"]["enum"]), (std::vector<std::string>{"dentro", "antes", "despues"}));
    EXPECT_EQ(textos(props("escribir")["modo"]["enum"]),
              (std::vector<std::string>{"reemplazar", "dentro", "despues", "antes"}));
    EXPECT_EQ(textos(props("mesas")["accion"]["enum"]),
              (std::vector<std::string>{"listar", "ordenar", "renombrar", "mover", "tamano", "portada", "borrar"}));
    // abrir is a number for paginas but a string for disenos, and swapping them is the confusion
    // this case catches.
    EXPECT_EQ(props("paginas")["abrir"]["type"], "number");
    EXPECT_EQ(props("disenos")["abrir"]["type"], "string");
    // alto is typed as a string, not a number, so the "auto" its description allows can be passed.
    EXPECT_EQ(props("mesas")["alto"], (Json{{"type", "string"}, {"description", "número en px o \"auto\""}}));
    EXPECT_EQ(props("variables")["variables"]["items"]["properties"].size(), 3u);
    // Items of variables declare three properties yet require none of them.
    EXPECT_FALSE(props("variables")["variables"]["items"].contains("required"));
    // grupos items are plain objects with no inner schema.
    EXPECT_EQ(props("mesas")["grupos"]["items"], (Json{{"type", "object"}}));
}

// The application's own facts of each tool follow the offered list one to
// one, and routing looks names up whole: a name no tool bears, or one that
// only resembles a hub tool's, is the page's to refuse.
TEST(HerramientasTarvel, FichasYRespondedores) {
    using HerramientasTarvel::Responde;
    const auto& fichas = HerramientasTarvel::fichas();
    // ASSERT so lista()[i] in the loop never reads past the end.
    ASSERT_EQ(fichas.size(), HerramientasTarvel::lista().size());
    for (std::size_t i = 0; i < fichas.size(); ++i) {
        EXPECT_EQ(fichas[i].nombre, HerramientasTarvel::lista()[i]["name"]);
        EXPECT_FALSE(fichas[i].verbo.empty()) << fichas[i].nombre;
    }
    // Lookup is exact and sensitive to case and spaces: "Guia", "guia ", an unknown name and the
    // empty name all fall to pagina, the same side as page tools such as leer.
    const std::pair<const char*, Responde> casos[] = {{"guia", Responde::centro},
                                                      {"disenos", Responde::centro},
                                                      {"buscar_fotos", Responde::centro},
                                                      {"proponer_conexion", Responde::centro},
                                                      {"generar_imagen", Responde::editor},
                                                      {"leer", Responde::pagina},
                                                      {"enfocar", Responde::pagina},
                                                      {"no_existe", Responde::pagina},
                                                      {"Guia", Responde::pagina},
                                                      {"guia ", Responde::pagina},
                                                      {"", Responde::pagina}};
    for (const auto& [nombre, quien] : casos) EXPECT_EQ(HerramientasTarvel::quienResponde(nombre), quien) << nombre;
    // Only the page's picture tool answers with markup the editor renders.
    for (const auto& f : fichas) EXPECT_EQ(f.imagen, f.nombre == "captura") << f.nombre;
    // ficha matches exact names too: captura is found and flagged, while Captura gives nullptr.
    ASSERT_NE(HerramientasTarvel::ficha("captura"), nullptr);
    EXPECT_TRUE(HerramientasTarvel::ficha("captura")->imagen);
    EXPECT_EQ(HerramientasTarvel::ficha("Captura"), nullptr);
}

}  // namespace
}  // namespace sorvenia
