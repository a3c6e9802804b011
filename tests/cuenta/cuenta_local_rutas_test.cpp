// The local account service's route table, walked: every route that
// changes anything, asked from a page of another origin with a credential
// that would otherwise work, is refused before its handler runs, and
// nothing changes. A route added later is walked too.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "navegador_crudo.h"
#include "plataforma/cripto.h"
#include "puertos_prueba.h"
#include "rutas.h"
#include "servicio_local_prueba.h"
#include "sitio_conexion.h"

namespace sorvenia::prueba {
namespace {

namespace fs = std::filesystem;
// Named apart: another file of this program has a Quien of its own.
using QuienLlama = cuenta_local::Quien;
using cuenta_local::Ruta;
using nlohmann::json;

// Every file of the data folder but the request log, with its bytes.
std::map<fs::path, std::string> contenidoDe(const fs::path& carpeta) {
    std::map<fs::path, std::string> ficheros;
    for (const auto& f : fs::recursive_directory_iterator(carpeta)) {
        if (!f.is_regular_file() || f.path().filename().string().starts_with("registro.jsonl")) continue;
        std::ostringstream bytes;
        bytes << std::ifstream(f.path(), std::ios::binary).rdbuf();
        ficheros[fs::relative(f.path(), carpeta)] = bytes.str();
    }
    return ficheros;
}

class CuentaLocalRutas : public ::testing::Test {
protected:
    // A request to `ruta` with a credential of its kind that the service
    // would take: the header lines and the body.
    struct Credencial {
        std::vector<std::string> cabeceras;
        std::string cuerpo;
    };
    Credencial credencial(const Ruta& ruta) {
        const std::string formulario = "Content-Type: application/x-www-form-urlencoded";
        switch (ruta.quien) {
            case QuienLlama::cualquiera: return {};
            case QuienLlama::clave:
                return {{"Authorization: Bearer clave-ana", "Content-Type: application/json"},
                        json{{"id", disenoDeAna}, {"nombre", "x"}, {"doc", 1}, {"ir", "/panel/"}}.dump()};
            case QuienLlama::panel:
                return {{formulario, "Cookie: " + cookie},
                        "ficha=" + ficha + "&pack_dominio=ataque.example&decision=pagar"};
            case QuienLlama::enlace: return {};
            case QuienLlama::conexion:
                return {{formulario},
                        "state=s&challenge=" + reto + "&invitacion=" + secreto + "&cliente=1&decision=permitir"};
            case QuienLlama::aplicacion: return {{"Content-Type: application/json"}, json{{"reto", reto}}.dump()};
            case QuienLlama::codigo:
                return {{"Content-Type: application/json"},
                        json{{"code", codigo}, {"verificador", verificador}}.dump()};
        }
        return {};
    }
    static std::string destino(const Ruta& ruta) {
        return std::string(ruta.ruta) + (ruta.accion.empty() ? "" : "?accion=" + std::string(ruta.accion));
    }

    ServicioLocalPrueba servicio;
    const std::string disenoDeAna =
        json::parse(servicio.pedirComoAna("POST", "accion=guardar", json{{"nombre", "x"}, {"doc", 1}}.dump()).cuerpo)
            .at("/diseno/id"_json_pointer);
    const std::string cookie = entrarEnElPanelComoAna(servicio);
    const std::string ficha = fichaDelPanel(servicio, cookie);
    const std::string verificador = std::string(43, 'v');
    const std::string reto = base64url(sha256(verificador));
    const std::string secreto = invitacionPara(servicio.base(), reto);
    // A sign-in code granted for `reto`, waiting for its redeem.
    const std::string codigo =
        itemDeUrl(decidirEnElSitio(enlaceDeConexion(servicio.base(), "s", reto, invitacionPara(servicio.base(), reto)),
                                   "permitir")
                      .destino,
                  "code");
};

TEST_F(CuentaLocalRutas, CadaRutaQueCambiaAlgoRechazaOtroOrigen) {
    ASSERT_FALSE(ficha.empty());
    ASSERT_FALSE(secreto.empty());
    ASSERT_FALSE(codigo.empty());
    const std::string puerto = std::to_string(servicio.puerto());
    const std::string otroPuerto = "http://127.0.0.1:" + std::to_string(puertoLibre());
    const struct {
        const char* que;
        std::vector<std::string> cabeceras;
    } ajenos[] = {
        {"another port of 127.0.0.1", {"Origin: " + otroPuerto, "Sec-Fetch-Site: same-site"}},
        {"127.0.0.2", {"Origin: http://127.0.0.2:" + puerto, "Sec-Fetch-Site: cross-site"}},
        {"a sandboxed page", {"Origin: null", "Sec-Fetch-Site: cross-site"}},
        {"Origin alone", {"Origin: http://127.0.0.2:" + puerto}},
        {"Sec-Fetch-Site alone", {"Sec-Fetch-Site: cross-site"}},
        {"a rebound name",
         {"Host: ataque.example:" + puerto, "Origin: http://ataque.example:" + puerto, "Sec-Fetch-Site: same-origin"}},
    };
    const auto antes = contenidoDe(servicio.datos());
    std::size_t rutasQueCambian = 0;
    for (const Ruta& ruta : cuenta_local::rutas()) {
        // The panel's entry comes from wherever the application opened it:
        // its one-time token is its only proof (the store window's tests).
        if (!ruta.cambia || ruta.quien == QuienLlama::enlace) continue;
        ++rutasQueCambian;
        SCOPED_TRACE(std::string(ruta.metodo) + " " + destino(ruta));
        const Credencial c = credencial(ruta);
        for (const auto& ajeno : ajenos) {
            SCOPED_TRACE(ajeno.que);
            auto cabeceras = c.cabeceras;
            cabeceras.insert(cabeceras.end(), ajeno.cabeceras.begin(), ajeno.cabeceras.end());
            const auto r = pedirCrudo(servicio.puerto(), std::string(ruta.metodo), destino(ruta), cabeceras, c.cuerpo);
            EXPECT_EQ(r.status, 403) << r.cuerpo;
            EXPECT_TRUE(r.codigo() == "origen_no_admitido" || r.codigo() == "host_no_admitido") << r.cuerpo;
        }
    }
    EXPECT_GE(rutasQueCambian, 10u);
    EXPECT_TRUE(contenidoDe(servicio.datos()) == antes) << "a file of the data folder changed";
    // What lives in memory is still there: the secret opens its page, the
    // code redeems, the key works.
    EXPECT_EQ(obtener(enlaceDeConexion(servicio.base(), "s", reto, secreto)).status, 200);
    const auto canje =
        pedirCrudo(servicio.puerto(), "POST", "/api/v1/tarvel?accion=canjear", {"Content-Type: application/json"},
                   json{{"code", codigo}, {"verificador", verificador}}.dump());
    EXPECT_EQ(canje.status, 200) << canje.cuerpo;
    EXPECT_EQ(servicio.pedirComoAna("GET", "").status, 200);
}

// The same requests from the service's own pages, or from the application
// (which sends neither header), are not taken for another origin's: with a
// credential that does not hold they get the route's own refusal.
TEST_F(CuentaLocalRutas, LoPropioNoPasaPorAjeno) {
    const std::string puerto = std::to_string(servicio.puerto());
    for (const Ruta& ruta : cuenta_local::rutas()) {
        if (!ruta.cambia || ruta.quien == QuienLlama::enlace) continue;
        SCOPED_TRACE(std::string(ruta.metodo) + " " + destino(ruta));
        Credencial c = credencial(ruta);
        c.cuerpo = "{}";  // no body of the route's shape
        for (auto& linea : c.cabeceras) {
            if (linea.starts_with("Authorization")) linea = "Authorization: Bearer no-vale";
            if (linea.starts_with("Cookie")) linea = "Cookie: panel=no-vale";
        }
        for (const std::vector<std::string>& propio :
             {std::vector<std::string>{},
              {"Origin: http://127.0.0.1:" + puerto, "Sec-Fetch-Site: same-origin"},
              {"Origin: http://localhost:" + puerto},
              {"Sec-Fetch-Site: none"}}) {
            auto cabeceras = c.cabeceras;
            cabeceras.insert(cabeceras.end(), propio.begin(), propio.end());
            const auto r = pedirCrudo(servicio.puerto(), std::string(ruta.metodo), destino(ruta), cabeceras, c.cuerpo);
            EXPECT_NE(r.status, 0);
            EXPECT_NE(r.codigo(), "origen_no_admitido") << (propio.empty() ? "" : propio.front()) << ": " << r.cuerpo;
        }
    }
}

}  // namespace
}  // namespace sorvenia::prueba
