#include "app/raiz.h"

#include "app/fondo.h"
#include "cuenta/gui/conectar_web.h"
#include "editor/gui/editor_vista.h"
#include "pantallas/gui/agencia_web.h"
#include "pantallas/gui/inicio_web.h"
#include "plataforma/gui/cargando.h"
#include "plataforma/gui/llamada_js.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/marcas_tiempo.h"
#include "servidores/gui/servidores_web.h"

namespace sorvenia {
namespace {

std::string nombreDe(Navegacion::Pantalla::Caso caso) {
    switch (caso) {
        case Navegacion::Pantalla::Caso::servidores: return "pantalla-servidores";
        case Navegacion::Pantalla::Caso::agencia: return "pantalla-agencia";
        default: return "pantalla-inicio";
    }
}

}  // namespace

Raiz::Raiz(std::shared_ptr<Cuenta> cuenta, std::shared_ptr<Navegacion> nav)
    : cuenta_(std::move(cuenta)),
      nav_(std::move(nav)),
      capas_(Ref<GtkOverlay>::adoptar(comoG<GtkOverlay>(gtk_overlay_new()))) {
    gtk_overlay_set_child(capas_.get(), crearFondo());
    cargando_ = crearCargando();
    gtk_overlay_add_overlay(capas_.get(), cargando_);
    suscripcion_ = cuenta_->observar([this](Cuenta::Cambio cambio) {
        if (cambio == Cuenta::Cambio::cliente) mostrarPantalla();
    });
    suscripcionNav_ = nav_->observar([this](Navegacion::Cambio cambio) {
        if (cambio == Navegacion::Cambio::pantalla) mostrarPantalla();
        if (cambio == Navegacion::Cambio::aviso && !cargando()) entregarAviso();
    });
    mostrarPantalla();
}

Raiz::~Raiz() { quitarPantalla(); }

std::string Raiz::pantallaDeseada() const {
    if (!cuenta_->cliente()) return "conectar";
    const auto& p = nav_->pantalla();
    if (!p.esEditor()) return nombreDe(p.caso());
    // A stored design's editor stays while the same design is asked for; a
    // new design is made anew at each request for one, even with a new
    // design of the same template on screen (the one leaving is kept as
    // any design an editor leaves).
    if (p.id()) return "editor:" + *p.id();
    return "editor:nuevo-" + std::to_string(nav_->peticion());
}

void Raiz::quitarPantalla() {
    if (pantalla_ != nullptr) gtk_overlay_remove_overlay(capas_.get(), pantalla_);
    pantalla_ = nullptr;
    conectar_.reset();
    editor_.reset();
    inicio_.reset();
    agencia_.reset();
    servidores_.reset();
}

void Raiz::mostrarPantalla() {
    const std::string deseada = pantallaDeseada();
    if (pantalla_ != nullptr && deseada == mostrada_) return;  // already the right one
    // The new screen's page starts in the web process of the page leaving.
    const WebVista* saliente = vistaMostrada();
    const MismoProceso mismoProceso(saliente != nullptr ? saliente->vistaWeb() : nullptr);
    quitarPantalla();
    mostrada_ = deseada;
    if (deseada == "conectar") {
        conectar_ = std::make_unique<ConectarWeb>(cuenta_);
        pantalla_ = conectar_->widget();
    } else if (const auto& p = nav_->pantalla(); p.esEditor()) {
        editor_ = std::make_unique<EditorVista>(cuenta_, nav_, p.id(), p.plantilla());
        pantalla_ = editor_->widget();
    } else if (p.caso() == Navegacion::Pantalla::Caso::inicio) {
        inicio_ = std::make_unique<InicioWeb>(cuenta_, nav_);
        pantalla_ = inicio_->widget();
    } else if (p.caso() == Navegacion::Pantalla::Caso::servidores) {
        servidores_ = std::make_unique<ServidoresWeb>(cuenta_, nav_);
        pantalla_ = servidores_->widget();
    } else {  // the agency, the one place left
        agencia_ = std::make_unique<AgenciaWeb>(cuenta_, nav_);
        pantalla_ = agencia_->widget();
    }
    gtk_overlay_add_overlay(capas_.get(), pantalla_);
    // The pages are see-through until they paint: «Cargando…» shows under
    // the new one until then.
    WebVista* vista = vistaMostrada();
    mostrarCargando(cargando_, vista != nullptr);
    if (vista != nullptr)
        vista->alPintarse([this] {
            marcas::marcar("página pintada: «Cargando…» fuera");
            mostrarCargando(cargando_, false);
            entregarAviso();
        });
}

void Raiz::entregarAviso() {
    WebVista* vista = vistaMostrada();
    if (vista == nullptr) return;  // it waits for a screen with a page
    const auto aviso = nav_->tomarAviso();
    if (!aviso) return;
    // Every screen's page shows it among its own notices (comun/avisos.js)
    // through the one call they all answer, window.<page>.aviso.
    if (const auto llamada =
            llamadaPagina(vista->manejador(), "aviso", {{"texto", aviso->texto}, {"error", aviso->error}}))
        vista->evaluar(*llamada);
}

WebVista* Raiz::vistaMostrada() const {
    if (conectar_) return &conectar_->vista();
    if (editor_) return editor_->web();
    if (inicio_) return &inicio_->vista();
    if (servidores_) return &servidores_->vista();
    if (agencia_) return &agencia_->vista();
    return nullptr;
}

}  // namespace sorvenia
