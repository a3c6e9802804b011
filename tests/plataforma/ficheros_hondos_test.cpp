// An agent, running as the user, writes a value nested 200,000 levels deep
// into each JSON file the application reads back. Each reader answers as it
// does for a file it cannot read, at once and without building the value,
// and the file then takes that reader's road: moved aside where the
// application rewrites the file whole, left where it is otherwise.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "aislado.h"
#include "aplicaciones/lecturas_ejecucion.h"
#include "aplicaciones/proyecto_aplicacion.h"
#include "comun/conexion_tarvel.h"
#include "cuenta/copias_locales.h"
#include "cuenta/error_api.h"
#include "cuenta/registros.h"
#include "editor/chats_editor.h"
#include "integraciones/conexion_agente.h"
#include "integraciones/conexiones.h"
#include "medios/fuentes.h"
#include "medios/lecturas_video.h"
#include "navegacion/plantilla.h"
#include "pantallas/fichero_agencia.h"
#include "plataforma/carpetas.h"
#include "plataforma/preferencias.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The attack: `n` arrays, one inside the other.
std::string hondo(std::size_t n = 200'000) { return std::string(n, '[') + std::string(n, ']'); }

std::string leerBytes(const fs::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The files beside `ruta` whose names start with its name and `sufijo`.
std::vector<fs::path> apartados(const fs::path& ruta, const std::string& sufijo) {
    std::vector<fs::path> r;
    for (const auto& e : fs::directory_iterator(ruta.parent_path()))
        if (e.path().filename().string().starts_with(ruta.filename().string() + sufijo)) r.push_back(e.path());
    return r;
}

fs::path carpetaDe(const std::string& nombre) {
    const fs::path carpeta = prueba::raizAislada() / "ficheros" / nombre;
    fs::create_directories(carpeta);
    return carpeta;
}

// What becomes of the file once read.
enum class Camino {
    apartado,            // moved aside at once, "<name>.ilegible-<date>"
    apartadoAlEscribir,  // moved aside by the next write, "<name>.apartado-<date>"
    intacto,             // left where it is, byte for byte
};

struct Caso {
    const char* nombre;
    // Where the application reads the file.
    std::function<fs::path()> ruta;
    // The file's bytes: a value of the file's own shape holding the deep one.
    std::string contenido;
    // Reads it as the application does: true when the answer is the one a
    // file that cannot be read gives.
    std::function<bool(const fs::path&)> leeIlegible;
    Camino camino;
    // For apartadoAlEscribir: the write that follows.
    std::function<void(const fs::path&)> escribir = nullptr;
};

// A failing case is named, not dumped byte by byte.
void PrintTo(const Caso& caso, std::ostream* salida) { *salida << caso.nombre; }

const std::vector<Caso>& casos() {
    static const std::vector<Caso> tabla = {
        {"preferencias", [] { return carpetaDe("preferencias") / "preferencias.json"; },
         R"({"servidor":"https://a.es","x":)" + hondo() + "}",
         [](const fs::path& r) { return !Preferencias(r).existe("servidor"); }, Camino::apartado},
        {"conexiones", [] { return Conexiones::fichero(); },
         R"([{"id":"a","nombre":"uno","tipo":"mcp-http","url":"https://a.es","x":)" + hondo() + "}]",
         [](const fs::path&) { return Conexiones::lista().empty(); }, Camino::apartado},
        {"agencia", [] { return carpetaDe("agencia") / "agencia.json"; },
         R"({"version":2,"x":)" + hondo() +
             R"(,"cuentas":{"ana@x.es":{"formato":2,"datos":{"clientes":[{"id":"c"}],"proyectos":[]}}}})",
         [](const fs::path& r) { return FicheroAgencia(r).entrada("ana@x.es").datos.empty(); },
         Camino::apartadoAlEscribir,
         [](const fs::path& r) {
             const json datos = {{"clientes", json::array()}, {"proyectos", json::array()}};
             ASSERT_TRUE(FicheroAgencia(r).guardarLocal("ana@x.es", datos, std::nullopt, std::nullopt, true));
         }},
        {"chats", [] { return *archivoChats("d1"); }, R"([{"titulo":"a","x":)" + hondo() + "}]",
         [](const fs::path&) { return leerChats("d1").empty(); }, Camino::apartado},
        {"copia_local", [] { return carpetaDe("copias") / CopiasLocales::nombreCopia("d1", std::nullopt); },
         R"({"id":"d1","nombre":"n","doc":{"a":1},"fecha":0,"x":)" + hondo() + "}",
         [](const fs::path& r) {
             CopiasLocales copias([] { return CopiasLocales::Dueno{}; });
             copias.usarCarpeta(r.parent_path());
             copias.usarCarpetaDeEmergencia(carpetaDe("copias-emergencia"));
             return !copias.leer("d1", std::nullopt);
         },
         Camino::intacto},
        {"estado_de_proyecto", [] { return carpetaDe("proyecto") / ".sorvenia-code.json"; },
         R"({"tipo":"movil","x":)" + hondo() + "}",
         [](const fs::path& r) { return !ProyectoAplicacion(r.parent_path()).esMovil(); }, Camino::intacto},
        {"package_json", [] { return carpetaDe("proyecto") / "package.json"; },
         R"({"dependencies":{"a":"1"},"x":)" + hondo() + "}",
         [](const fs::path& r) { return !LecturasEjecucion::hayDependencias(leerBytes(r)); }, Camino::intacto},
        {"candado_de_la_herramienta_de_video",
         [] { return carpetaDe("recursos/herramienta-video") / "package-lock.json"; },
         R"({"packages":{"node_modules/a":{"version":"1.0.0"}},"x":)" + hondo() + "}",
         [](const fs::path& r) { return LecturasVideo::paquetesDelCandado(leerBytes(r), "x64") == 0; },
         Camino::intacto},
        {"plantilla", [] { return carpetaDe("recursos/plantillas") / "bienvenida.json"; },
         R"({"mesas":[],"x":)" + hondo() + "}",
         [](const fs::path&) { return !Plantilla::bienvenida().documentoInicial(); }, Camino::intacto},
        // The deepest value the connection file's own size bound lets in.
        {"fichero_de_conexion", [] { return carpetaDe("conexion") / "mcp.json"; },
         R"({"puerto":4000,"token":"ab","x":)" + hondo(30'000) + "}",
         [](const fs::path& r) { return !ConexionTarvel::leer(r); }, Camino::intacto},
        {"indice_de_fuentes", [] { return Fuentes::carpeta() / "fuentes.json"; },
         R"([{"familia":"A","archivo":"a.ttf","x":)" + hondo() + "}]",
         [](const fs::path&) { return Fuentes::lista().empty(); }, Camino::apartado},
        {"configuracion_de_un_cliente_de_IA", [] { return carpetaDe("cliente") / "mcp.json"; },
         R"({"mcpServers":)" + hondo() + "}",
         [](const fs::path& r) {
             try {
                 (void)ConexionAgente::detalle::jsonConServidor(r.string(), "mcpServers", {{"command", "x"}});
             } catch (const ErrorAPI&) {
                 return true;
             }
             return false;
         },
         Camino::intacto},
    };
    return tabla;
}

class FicheroHondo : public ::testing::TestWithParam<Caso> {
protected:
    // The templates are read from a resources folder of the test's.
    static void SetUpTestSuite() {
        setenv("SORVENIA_RECURSOS", (prueba::raizAislada() / "ficheros" / "recursos").c_str(), 1);
    }
};

TEST_P(FicheroHondo, SeLeeComoIlegibleYSigueSuCamino) {
    const Caso& caso = GetParam();
    const fs::path ruta = caso.ruta();
    std::ofstream(ruta, std::ios::binary) << caso.contenido;

    // Checked first: a reader that took the value would have the write below
    // re-indent it.
    ASSERT_TRUE(caso.leeIlegible(ruta));
    switch (caso.camino) {
        case Camino::apartado: {
            EXPECT_FALSE(fs::exists(ruta)) << "the next write must not replace it";
            const auto aparte = apartados(ruta, ".ilegible-");
            ASSERT_EQ(aparte.size(), 1u);
            EXPECT_TRUE(leerBytes(aparte[0]) == caso.contenido) << "moved aside whole";
            EXPECT_TRUE(caso.leeIlegible(ruta)) << "and with no file, the defaults";
            break;
        }
        case Camino::apartadoAlEscribir: {
            caso.escribir(ruta);
            const auto aparte = apartados(ruta, ".apartado-");
            ASSERT_EQ(aparte.size(), 1u);
            EXPECT_TRUE(leerBytes(aparte[0]) == caso.contenido) << "moved aside whole";
            EXPECT_LT(fs::file_size(ruta), 1024u) << "written anew without the deep value";
            break;
        }
        case Camino::intacto: EXPECT_TRUE(leerBytes(ruta) == caso.contenido) << "left byte for byte"; break;
    }
}

INSTANTIATE_TEST_SUITE_P(CadaFichero, FicheroHondo, ::testing::ValuesIn(casos()),
                         [](const ::testing::TestParamInfo<Caso>& info) { return std::string(info.param.nombre); });

// The customer record kept in the settings is read within the settings'
// bounds too.
TEST(RegistroHondo, ElClienteGuardadoSeLeeComoIlegible) {
    EXPECT_FALSE(clienteDeTexto(R"({"id":1,"nombre":"a","email":"a@b.es","x":)" + hondo() + "}"));
    EXPECT_TRUE(clienteDeTexto(R"({"id":1,"nombre":"a","email":"a@b.es","x":)" + hondo(60) + "}"));
}

}  // namespace
}  // namespace sorvenia
