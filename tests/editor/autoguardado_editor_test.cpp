// The autosave of an open design (AutoguardadoEditor) with the real editor
// page and the local account service: each change uploaded once, a new
// design's first upload, conflicts and refusals, a lost connection, and the
// local copies that keep changes the account does not have yet.

#include "editor/gui/autoguardado_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "cuenta/copia_local.h"
#include "diseno_prueba.h"
#include "editor/chats_editor.h"
#include "editor_abierto_prueba.h"
#include "esperar_bucle.h"
#include "foto_prueba.h"
#include "marco_prueba.h"
#include "navegacion/salida.h"
#include "plataforma/gui/web_vista.h"
#include "otra_cuenta.h"
#include "puertos_prueba.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using prueba::esperarHasta;
using prueba::esperarTarea;
using prueba::subidas;

class AutoguardadoEditorTest : public prueba::EditorAbiertoPrueba {};

TEST_F(AutoguardadoEditorTest, ElAutoguardadoSubeElUltimoCambioUnaVez) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    const auto antes = subidas(servicio).size();
    // Five quick changes: one upload, of the last one, with the version seen.
    for (int i = 1; i <= 5; ++i)
        enviar({{"tipo", "cambio"},
                {"doc", {{"formato", 1}, {"n", i}}},
                {"nombre", "Barbería"},
                {"primera", {{"html", "<h1 style=\"color:#123456\">Hola</h1>"}, {"w", 800}, {"h", 300}}}});
    ASSERT_TRUE(esperarHasta([&] { return subidas(servicio).size() == antes + 1 && autoguardadoEnCalma(); }));
    prueba::dejarCorrer(std::chrono::milliseconds(1800));
    const auto todas = subidas(servicio);
    ASSERT_EQ(todas.size(), antes + 1);
    EXPECT_EQ(todas.back().at("doc"), json({{"formato", 1}, {"n", 5}}));
    EXPECT_EQ(todas.back().at("id"), id);
    EXPECT_EQ(todas.back().at("version"), 1);
    EXPECT_FALSE(todas.back().contains("cliente_ref"));
    EXPECT_TRUE(todas.back().value("miniatura", "").starts_with("data:image/jpeg;base64,"));
    EXPECT_EQ(modelo_->diseno().version, 2);
    EXPECT_EQ(ultimaLlamada("estado"), json({{"guardado", "guardado"}}));

    // Within 45 s of that thumbnail the next upload goes without one.
    enviar({{"tipo", "cambio"}, {"doc", {{"n", 6}}}});
    ASSERT_TRUE(esperarHasta([&] { return subidas(servicio).size() == antes + 2 && autoguardadoEnCalma(); }));
    EXPECT_FALSE(subidas(servicio).back().contains("miniatura"));
    EXPECT_EQ(subidas(servicio).back().at("version"), 2);
}

TEST_F(AutoguardadoEditorTest, UnDisenoNuevoSeSubeYGuardaSusChats) {
    abrir(std::nullopt, Plantilla::web());
    const json chats = json::array({{{"id", "c1"}, {"titulo", "Primera"}}});
    enviar({{"tipo", "guardarChats"}, {"chats", chats}});
    enviar({{"tipo", "cambio"}, {"doc", {{"nuevo", true}}}, {"nombre", "Mi web"}});
    ASSERT_TRUE(esperarHasta([&] { return modelo_->id().has_value() && autoguardadoEnCalma(); }));
    const json subida = subidas(servicio).back();
    EXPECT_EQ(subida.at("cliente_ref"), modelo_->diseno().ref);
    EXPECT_FALSE(subida.contains("id"));
    EXPECT_FALSE(subida.contains("version"));
    EXPECT_EQ(leerChats(modelo_->id()), chats);
    EXPECT_EQ(cuenta_->disenos().front().id, *modelo_->id());
}

TEST_F(AutoguardadoEditorTest, UnConflictoGuardaUnaCopiaComoDisenoNuevo) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    // Saved meanwhile from another computer: the account is at version 2.
    servicio.pedirComoAna("POST", "accion=guardar",
                          json({{"id", id}, {"nombre", "Barbería"}, {"doc", {{"otro", 1}}}}).dump());
    const std::string refAntes = modelo_->diseno().ref;
    enviar({{"tipo", "cambio"}, {"doc", {{"mio", 1}}}, {"nombre", "Barbería"}});
    ASSERT_TRUE(esperarHasta([&] { return modelo_->id() && *modelo_->id() != id && autoguardadoEnCalma(); }));
    EXPECT_EQ(modelo_->nombre(), "Barbería (copia)");
    EXPECT_NE(modelo_->diseno().ref, refAntes);
    EXPECT_EQ(modelo_->diseno().version, 1);
    const auto todas = subidas(servicio);
    EXPECT_EQ(todas.back().at("doc"), json({{"mio", 1}}));
    EXPECT_EQ(todas.back().at("nombre"), "Barbería (copia)");
    EXPECT_FALSE(todas.back().contains("id"));
}

// No answer at all (nothing listens where the account is): only then does
// the status say the connection is lost.
TEST_F(AutoguardadoEditorTest, SinConexionSeReintentaYAlSalirQuedaUnaCopia) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    ASSERT_TRUE(preferencias.fijarTexto("servidor", "http://127.0.0.1:" + std::to_string(prueba::puertoLibre())));
    enviar({{"tipo", "cambio"}, {"doc", {{"sin", "red"}}}, {"nombre", "Barbería"}});
    ASSERT_TRUE(
        esperarHasta([&] { return ultimaLlamada("estado").value("guardado", "") == "sin conexión: reintento"; }));
    EXPECT_EQ(ultimaLlamada("estado").value("error", false), true);
    // The failed upload left the changes on this computer.
    const auto copia = cuenta_->copiaLocal(id, std::nullopt);
    ASSERT_TRUE(copia);
    EXPECT_EQ(copia->doc.cadena(), R"({"sin":"red"})");

    // The flush at quit gives up, and says so; the copy stays.
    EXPECT_FALSE(esperarTarea(modelo_->guardarAhora()).value_or(true));
    EXPECT_TRUE(cuenta_->copiaLocal(id, std::nullopt));

    // Back online, the next attempt uploads it and the copy goes.
    ASSERT_TRUE(preferencias.fijarTexto("servidor", servicio.base()));
    enviar({{"tipo", "cambio"}, {"doc", {{"con", "red"}}}, {"nombre", "Barbería"}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("estado") == json({{"guardado", "guardado"}}); }));
    EXPECT_FALSE(cuenta_->copiaLocal(id, std::nullopt));
}

// The account's service ended and a program of another account listens at
// its address: the upload sends it nothing, the status says why, and the
// changes wait on this computer.
TEST_F(AutoguardadoEditorTest, OtraCuentaEnLaDireccionLoDiceYNoRecibeNada) {
    if (::getuid() != 0) GTEST_SKIP() << "only root can act as another account";
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    prueba::EscuchaAjena ajena(prueba::puertoLibre());
    ASSERT_TRUE(ajena.escuchando());
    ASSERT_TRUE(preferencias.fijarTexto("servidor", "http://127.0.0.1:" + std::to_string(ajena.puerto())));
    enviar({{"tipo", "cambio"}, {"doc", {{"para", "otro"}}}, {"nombre", "Barbería"}});
    ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("estado").value("error", false); }));
    EXPECT_EQ(ultimaLlamada("estado"),
              json({{"guardado",
                     "No se ha podido guardar: En esa dirección de este ordenador escucha un programa de otro usuario, "
                     "y no se le ha enviado nada."},
                    {"error", true}}));
    EXPECT_TRUE(cuenta_->copiaLocal(id, std::nullopt));
    EXPECT_TRUE(ajena.nadaRecibido()) << ajena.recibido();
    ASSERT_TRUE(preferencias.fijarTexto("servidor", servicio.base()));
}

// The account service answers a new design's upload with an error of its
// own: the status gives the service's reason, not a lost connection. A
// passing trouble of the server (a forced 500) is tried again; the plan's
// limit of designs (403) is told in a notice too, and not tried again.
TEST_F(AutoguardadoEditorTest, UnErrorDelServicioDiceSuMotivo) {
    const fs::path cuentas = servicio.datos() / "cuentas.json";
    const json sinLimite = json::parse(std::ifstream(cuentas));
    json conLimite = sinLimite;
    conLimite["clientes"][0]["max_disenos"] = 0;
    const struct {
        const char* caso;
        json interruptores;
        json clientes;
        std::string estado;
        bool reintenta;
    } casos[] = {
        {"500 forzado",
         {{"guardar", {{"status", 500}}}},
         sinLimite,
         "No se ha podido guardar: Fallo forzado de «guardar».",
         true},
        {"límite del plan", json::object(), conLimite,
         "No se guarda: Has llegado al máximo de diseños de tu plan (0): borra alguno o amplía el plan en tu panel.",
         false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        servicio.interruptores(c.interruptores);
        std::ofstream(cuentas) << c.clientes.dump();
        abrir(std::nullopt, Plantilla::web());
        const auto antes = subidas(servicio).size();
        enviar({{"tipo", "cambio"}, {"doc", {{"nuevo", true}}}, {"nombre", "Mi web"}});
        ASSERT_TRUE(esperarHasta([&] { return ultimaLlamada("estado").value("error", false); }));
        EXPECT_EQ(ultimaLlamada("estado"), json({{"guardado", c.estado}, {"error", true}}));
        const json aviso = ultimaLlamada("aviso");
        if (c.reintenta) {
            EXPECT_TRUE(aviso.is_null()) << aviso;
            // Asked again after a while, and failing the same way.
            ASSERT_TRUE(esperarHasta([&] { return subidas(servicio).size() >= antes + 2; }, std::chrono::seconds(30)));
            ASSERT_TRUE(esperarHasta([&] { return autoguardadoEnCalma(); }));
            EXPECT_EQ(ultimaLlamada("estado"), json({{"guardado", c.estado}, {"error", true}}));
        } else {
            EXPECT_EQ(aviso.value("texto", ""),
                      c.estado + " Lo de este ordenador queda a salvo y se ofrecerá al volver a abrirlo.");
            // The status as the page shows it: whole on hover, and kept
            // within the bar.
            EXPECT_EQ(pagina("return document.getElementById('guardado').title;"), c.estado);
            const auto png = esperarTarea(modelo_->web()->instantanea(1440, FormatoImagen::png));
            ASSERT_TRUE(png && png->ok());
            EXPECT_TRUE(prueba::guardarCaptura("editor-estado-limite.png", **png));
        }
        EXPECT_FALSE(modelo_->id()) << "still a new design";
        modelo_->cerrar();
        EXPECT_TRUE(prueba::esperarSubidasFinales());
        modelo_.reset();
    }
    servicio.interruptores(json::object());
    std::ofstream(cuentas) << sinLimite.dump();
}

// A server that refuses every save with a conflict, or says the design is
// gone, is not asked again and again at once: the design becomes a new one
// once (" (copia)" added once after a conflict), the saves back off, and
// when one finally succeeds no copy of the design's earlier names is left.
TEST_F(AutoguardadoEditorTest, LosRechazosSeguidosEsperanYNoDejanCopiasHuerfanas) {
    struct Caso {
        int status;
        const char* codigo;
        const char* nombre;
    };
    for (const Caso c : {Caso{409, "conflicto", "Barbería (copia)"}, Caso{404, "no_existe", "Barbería"}}) {
        SCOPED_TRACE(c.codigo);
        if (modelo_) modelo_->cerrar();
        const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
        abrir(id);
        const auto antes = subidas(servicio).size();
        const json rechazo = {{"error", {{"code", c.codigo}, {"message", "No."}}}};
        servicio.interruptores({{"guardar", {{"status", c.status}, {"cuerpo", rechazo.dump()}}}});
        enviar({{"tipo", "cambio"}, {"doc", {{"mio", c.status}}}, {"nombre", "Barbería"}});
        prueba::dejarCorrer(std::chrono::milliseconds(3500));
        const auto rechazadas = subidas(servicio).size() - antes;
        EXPECT_GE(rechazadas, 2u);
        EXPECT_LE(rechazadas, 4u) << "the saves wait between attempts";
        EXPECT_EQ(modelo_->nombre(), c.nombre);

        servicio.interruptores(json::object());
        ASSERT_TRUE(esperarHasta([&] { return modelo_->id() && *modelo_->id() != id && autoguardadoEnCalma(); },
                                 std::chrono::seconds(15)));
        EXPECT_EQ(subidas(servicio).back().at("nombre"), c.nombre);
        EXPECT_EQ(subidas(servicio).back().at("doc"), json({{"mio", c.status}}));
        EXPECT_TRUE(cuenta_->copiasLocales().empty()) << "no copy left behind";
    }
}

// An upload's document is on disk from the moment the upload starts: a
// server that keeps the request open (or a run killed meanwhile) must not
// leave the only copy in memory. The account's answer for that document
// removes the copy again.
TEST_F(AutoguardadoEditorTest, LaCopiaEstaEnDiscoDesdeQueEmpiezaLaSubida) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    servicio.interruptores({{"guardar", {{"colgar", 120}}}});  // held until let go below
    enviar({{"tipo", "cambio"}, {"doc", {{"en", "camino"}}}, {"nombre", "Barbería"}});
    ASSERT_TRUE(esperarHasta([&] { return subiendo(); }));
    const auto copia = cuenta_->copiaLocal(id, std::nullopt);
    ASSERT_TRUE(copia) << "written before the upload is sent";
    EXPECT_EQ(copia->doc.cadena(), R"({"en":"camino"})");
    EXPECT_EQ(fs::status(carpeta.ruta() / "copias" / (id + ".json")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    servicio.interruptores(json::object());
    ASSERT_TRUE(esperarHasta([&] { return autoguardadoEnCalma(); }, std::chrono::seconds(30)));
    EXPECT_EQ(subidas(servicio).back().at("doc"), json({{"en", "camino"}}));
    EXPECT_FALSE(cuenta_->copiaLocal(id, std::nullopt)) << "the account has it: the copy goes";
    EXPECT_FALSE(modelo_->soloEnMemoria());
}

// The local copies' folder cannot be made (a file stands in its place,
// which stops root as well) and the account refuses every save. The user
// is told at once, the change stays in memory and is tried again, quitting
// knows it is held nowhere else, and once the disk and the account are back
// it is uploaded with nothing left behind.
TEST_F(AutoguardadoEditorTest, SinCopiaNiCuentaElCambioSigueEnMemoriaYSeReintenta) {
    const std::string id = guardarEnLaCuenta("Barbería", prueba::disenoGuardado());
    abrir(id);
    const fs::path copias = carpeta.ruta() / "copias";
    fs::remove_all(copias);
    std::ofstream(copias) << "un archivo donde va la carpeta";
    servicio.interruptores({{"guardar", {{"status", 500}}}});
    const auto antes = subidas(servicio).size();
    enviar({{"tipo", "cambio"}, {"doc", {{"sin", "sitio"}}}, {"nombre", "Barbería"}});

    ASSERT_TRUE(esperarLlamada("aviso"));
    const json aviso = ultimaLlamada("aviso");
    EXPECT_TRUE(aviso.value("texto", "").starts_with("No se ha podido guardar una copia en este ordenador: ")) << aviso;
    EXPECT_NE(aviso.value("texto", "").find("no cierres el diseño"), std::string::npos) << aviso;
    EXPECT_EQ(aviso.value("error", false), true);
    ASSERT_TRUE(esperarHasta(
        [&] { return ultimaLlamada("estado").value("guardado", "") == "sin guardar en ningún sitio: reintento"; }));
    EXPECT_TRUE(modelo_->soloEnMemoria());
    EXPECT_TRUE(std::ranges::any_of(editoresSoloEnMemoria(), [&](const auto& e) { return e.get() == modelo_.get(); }));

    // The flush at quit can do neither: it says so, and the change is
    // still only in memory.
    EXPECT_FALSE(esperarTarea(modelo_->guardarAhora()).value_or(true));
    EXPECT_TRUE(modelo_->soloEnMemoria());

    // A quit nobody can answer leaves it in the last folder and names it.
    const fs::path ultima = carpeta.ruta() / "ultima";
    const std::string informe = dejarCopiasDeEmergencia({modelo_}, ultima);
    EXPECT_NE(informe.find("Los cambios de «Barbería» no se han podido guardar"), std::string::npos) << informe;
    EXPECT_NE(informe.find((ultima / (id + ".json")).string()), std::string::npos) << informe;
    std::ifstream archivo(ultima / (id + ".json"));
    const auto dejada = copias::decodificar(std::string(std::istreambuf_iterator<char>(archivo), {}));
    ASSERT_TRUE(dejada);
    EXPECT_EQ(dejada->doc.cadena(), R"({"sin":"sitio"})");

    // Disk and account back: the next attempt uploads it by itself.
    fs::remove(copias);
    servicio.interruptores(json::object());
    ASSERT_TRUE(esperarHasta(
        [&] {
            const auto todas = subidas(servicio);
            // Native state first: reading the page runs the main loop, in
            // which the next attempt may start.
            return todas.size() > antes && todas.back().at("doc") == json({{"sin", "sitio"}}) &&
                   !modelo_->soloEnMemoria() && autoguardadoEnCalma();
        },
        std::chrono::seconds(25)));
    EXPECT_EQ(ultimaLlamada("estado"), json({{"guardado", "guardado"}}));
    EXPECT_FALSE(cuenta_->copiaLocal(id, std::nullopt));
}

// A page's change against the stand-in frame: only a document JSON can
// hold becomes pending; its name and first mesa are taken when they have
// the right shape, each side of the mesa falling back on its own.
TEST(AutoguardadoEditorMarco, LoQueUnCambioAporta) {
    const struct {
        json mensaje;
        std::optional<std::string> pendiente;
        std::string nombre;
        std::optional<std::tuple<std::string, int, int>> primera;
    } casos[] = {
        {{{"doc", {{"a", 1}}}, {"nombre", "Nuevo"}, {"primera", {{"html", "<p>x</p>"}, {"w", 390}, {"h", 844}}}},
         R"({"a":1})",
         "Nuevo",
         std::tuple{"<p>x</p>", 390, 844}},
        {{{"doc", {{"a", 1}}}, {"nombre", 5}, {"primera", {{"html", 3}}}}, R"({"a":1})", "Sin título", std::nullopt},
        {{{"doc", {{"a", 1}}}, {"primera", {{"html", "<p>y</p>"}, {"w", "ancho"}, {"h", 1.5}}}},
         R"({"a":1})",
         "Sin título",
         std::tuple{"<p>y</p>", 1440, 900}},
        {{{"doc", nullptr}, {"nombre", "Nuevo"}}, std::nullopt, "Sin título", std::nullopt},
        {{{"nombre", "Nuevo"}}, std::nullopt, "Sin título", std::nullopt},
        {{{"doc", {{"n", std::nan("")}}}}, std::nullopt, "Sin título", std::nullopt},
    };
    for (const auto& caso : casos) {
        const auto marco = std::make_shared<prueba::MarcoPrueba>();
        auto& autoguardado = marco->anadir<AutoguardadoEditor>();
        json mensaje = caso.mensaje;
        mensaje["tipo"] = "cambio";
        marco->recibir(mensaje);
        const auto& pendiente = autoguardado.docPendiente();
        EXPECT_EQ(pendiente ? std::optional(pendiente->cadena()) : std::nullopt, caso.pendiente) << mensaje;
        EXPECT_EQ(marco->nombre(), caso.nombre) << mensaje;
        const auto& primera = autoguardado.primeraMesa();
        ASSERT_EQ(primera.has_value(), caso.primera.has_value()) << mensaje;
        if (primera) EXPECT_EQ(std::tuple(primera->html, primera->w, primera->h), *caso.primera) << mensaje;
        const std::vector<json> estados =
            caso.pendiente ? std::vector<json>{{{"guardado", "cambios sin guardar"}}} : std::vector<json>{};
        EXPECT_EQ(marco->llamadasA("estado"), estados) << mensaje;
        marco->cerrar();
    }
}

// Changes taken back from a local copy are uploaded once the design is in
// the page, and the page says so; with nothing taken back, nothing is said.
TEST(AutoguardadoEditorMarco, LoRecuperadoSeGuardaAlCargar) {
    const auto marco = std::make_shared<prueba::MarcoPrueba>();
    auto& autoguardado = marco->anadir<AutoguardadoEditor>();
    marco->cargado();
    EXPECT_TRUE(marco->llamadas.empty());
    autoguardado.recuperar(prueba::documento(R"({"recuperado":true})"));
    marco->cargado();
    EXPECT_EQ(marco->llamadasA("estado"), (std::vector<json>{{{"guardado", "cambios recuperados: guardando…"}}}));
    marco->cerrar();
    // The upload it launched starts (and holds the frame) before the test ends.
    prueba::dejarCorrer(std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace sorvenia
