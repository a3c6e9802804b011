#pragma once
// The model of an open design (EditorAbierto) with its real editor page in a
// WebKitGTK view under Xvfb, against the local account service and Ana's
// account: the fixture of the tests of the editor and of its parts that need
// the page. The page's calls can be recorded and the page made to post
// messages as its own script does.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cuenta_prueba.h"
#include "editor/gui/editor_abierto.h"
#include "editor_prueba.h"
#include "esperar_bucle.h"
#include "navegacion/navegacion.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/ajustes.h"
#include "plataforma/navegador.h"
#include "plataforma/preferencias.h"

namespace sorvenia::prueba {

// The user defaults this process writes (the agents card seen...) stay its
// own: tests run in parallel under one home. ANDROID_HOME is there from the
// start, empty (no SDK named): a case that names one later only replaces
// its value, which never moves the environment under a thread reading it.
// Done once per process, before any case of the editor runs.
inline void entornoDelEditor() {
    static const bool hecho = [] {
        static CarpetaTemporal config;
        ::setenv("XDG_CONFIG_HOME", config.ruta().c_str(), 1);
        ::setenv("ANDROID_HOME", "", 1);
        return true;
    }();
    static_cast<void>(hecho);
}

using nlohmann::json;

class EditorAbiertoPrueba : public CuentaPrueba {
protected:
    static void SetUpTestSuite() {
        entornoDelEditor();
        ASSERT_TRUE(iniciarGtk());
    }

    void SetUp() override {
        CuentaPrueba::SetUp();
        // Every case starts with the agents' card not seen yet, whichever
        // case of the process saw it before.
        Preferencias::estandar().quitar(Ajustes::tarjetaAgentesVista);
        anaConectada();
        cuenta_ = crear();
        ASSERT_TRUE(cuenta_->cliente());
        anteriorAbridor_ = Navegador::usarAbridor([this](const std::string& uri) {
            abiertos_.push_back(uri);
            return true;
        });
    }

    void TearDown() override {
        if (modelo_) modelo_->cerrar();
        EXPECT_TRUE(esperarSubidasFinales()) << "un editor cerrado sigue guardando";
        Navegador::usarAbridor(anteriorAbridor_);
        CuentaPrueba::TearDown();
    }

    // A design stored in Ana's account; its id.
    std::string guardarEnLaCuenta(const std::string& nombre, const json& doc) {
        const auto r = servicio.pedirComoAna("POST", "accion=guardar", json({{"nombre", nombre}, {"doc", doc}}).dump());
        EXPECT_EQ(r.status, 200) << r.cuerpo;
        return json::parse(r.cuerpo).at("diseno").at("id").get<std::string>();
    }

    // Opens the editor as its screen does. Once the first load is over, the
    // test records every page call and has the page announce itself again
    // (each "listo" loads the design from scratch), so the calls of a whole
    // load are seen in order.
    void abrir(std::optional<std::string> id, std::optional<Plantilla> plantilla = std::nullopt) {
        cuenta_->usarCarpetaCopias(carpeta.ruta() / "copias");
        modelo_ = EditorAbierto::crear();
        WebVista& web = modelo_->vista();
        modelo_->preparar(cuenta_, nav_, std::move(id), std::move(plantilla));
        ASSERT_TRUE(esperarHasta([&] { return modelo_->listo() || modelo_->errorCarga(); }, std::chrono::seconds(20)));
        llamar(
            web,
            "window.__llamadas = [];\n"
            "for (const f of Object.keys(window.tarvel)) { const o = window.tarvel[f];\n"
            "  if (f !== 'herramienta') window.tarvel[f] = d => { window.__llamadas.push([f, d]); return o.call(window.tarvel, d); }; }\n"
            "return true;");
        enviar({{"tipo", "listo"}});
        if (modelo_->errorCarga()) {
            dejarCorrer(std::chrono::milliseconds(500));
        } else {
            ASSERT_TRUE(esperarLlamada("trabajos"));
        }
    }

    json llamar(WebVista& web, const std::string& cuerpo, json args = json::object()) {
        const auto r = esperarTarea(web.llamar(cuerpo, std::move(args)));
        return r && r->ok() ? **r : json("sin respuesta");
    }
    json pagina(const std::string& cuerpo, json args = json::object()) {
        return llamar(*modelo_->web(), cuerpo, std::move(args));
    }
    // The names of the page functions called so far, in order.
    std::vector<std::string> llamadas() {
        std::vector<std::string> r;
        for (const json& l : pagina("return window.__llamadas || [];")) r.push_back(l.at(0));
        return r;
    }
    json ultimaLlamada(const std::string& funcion) {
        return pagina(
            "const l = (window.__llamadas || []).filter(x => x[0] === f); return l.length ? l[l.length - 1][1] : null;",
            {{"f", funcion}});
    }
    bool esperarLlamada(const std::string& funcion) {
        return esperarHasta([&] { return !ultimaLlamada(funcion).is_null(); });
    }
    // The page posts `mensaje` to native code the way the page's own script does.
    void enviar(const json& mensaje) {
        pagina("document.dispatchEvent(new CustomEvent('sorvenia-mensaje', {detail: t})); return 1;",
               {{"t", mensaje.dump()}});
    }
    // The open editor's autosave, as its page shows it (enCalmaSegun): an
    // upload under way; nothing waiting to go up and nothing under way. A
    // closed editor has no page: its EditorModelo::porGuardar says that.
    // Reading the page runs the main loop, in which the autosave may move
    // on: a wait that also reads native state reads it first.
    bool subiendo() { return subiendoSegun(ultimaLlamada("estado")); }
    bool autoguardadoEnCalma() { return enCalmaSegun(ultimaLlamada("estado")); }
    std::string herramienta(const std::string& nombre, json args = json::object()) {
        const json r = esperarTarea(modelo_->herramienta(nombre, std::move(args), std::nullopt)).value();
        return r.at(0).value("text", "");
    }
    std::shared_ptr<Cuenta> cuenta_;
    std::shared_ptr<Navegacion> nav_ = std::make_shared<Navegacion>();
    std::shared_ptr<EditorAbierto> modelo_;
    std::vector<std::string> abiertos_;
    Navegador::Abridor anteriorAbridor_;
};

// The bodies of the uploads the account received, oldest first.
inline std::vector<json> subidas(const ServicioLocalPrueba& servicio) {
    std::vector<json> r;
    for (const json& e : servicio.registroDe("guardar"))
        r.push_back(json::parse(e.value("cuerpo", "{}"), nullptr, false));
    return r;
}

}  // namespace sorvenia::prueba
