// The home page's messages. The web view hands over only objects posted by
// our own page's top frame; each "tipo" is one short handler that reads the
// keys it needs (a key of another JSON type counts as absent), ignores the
// message when one is missing, and acts.

#include <algorithm>
#include <map>
#include <string_view>

#include "actualizacion/actualizacion.h"
#include "centro/editor_modelo.h"
#include "centro/interruptor_videos.h"
#include "centro/trabajos.h"
#include "comun/lectura_mensajes.h"
#include "cuenta/cuenta.h"
#include "cuenta/enlace_conexion.h"
#include "ias/estado_ias.h"
#include "navegacion/navegacion.h"
#include "pantallas/datos_inicio.h"
#include "pantallas/gui/inicio_modelo.h"
#include "pantallas/gui/sesion_desde_pagina.h"
#include "pantallas/gui/tienda_ventana.h"
#include "plataforma/ajustes.h"
#include "plataforma/gui/portapapeles.h"
#include "plataforma/marcas_tiempo.h"
#include "plataforma/preferencias.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;
using Pantalla = Navegacion::Pantalla;

using Mensaje::texto;
using Mensaje::verdadero;

// The template of a new design: the row the page names, else "web".
Plantilla plantillaDe(const Json& m) { return Plantilla::conId(texto(m, "plantilla").value_or("")); }

// The attached resources of a request: the empty list unless every entry is
// an object.
std::vector<Json> recursosDe(const Json& m) {
    const Json* lista = Mensaje::lista(m, "recursos");
    if (lista == nullptr) return {};
    std::vector<Json> recursos;
    for (const Json& r : *lista) {
        if (!r.is_object()) return {};
        recursos.push_back(r);
    }
    return recursos;
}

}  // namespace

InicioModelo::InicioModelo()
    : PaginaNativa({.nombre = "inicio", .archivo = std::filesystem::path("inicio") / "inicio.html"}) {
    manejarConectado("listo", &InicioModelo::listo);
    manejarConectado("abrir", &InicioModelo::abrir);
    manejarConectado("nuevo", &InicioModelo::nuevo);
    manejarConectado("crear", &InicioModelo::crear);
    manejarConectado("borrar", &InicioModelo::borrar);
    manejarConectado("pararTrabajo", &InicioModelo::pararTrabajo);
    manejarConectado("quitarTrabajo", &InicioModelo::quitarTrabajo);
    manejarConectado("abrirTrabajo", &InicioModelo::abrirTrabajo);
    manejarConectado("descartarCopia", &InicioModelo::descartarCopia);
    manejarConectado("abrirCopia", &InicioModelo::abrirCopia);
    manejarConectado("subirCopia", &InicioModelo::subirCopia);
    manejarConectado("conectarIA", &InicioModelo::conectarIA);
    manejarConectado("buscarIAs", &InicioModelo::buscarIAs);
    manejarConectado("copiar", &InicioModelo::copiar);
    manejarConectado("menu", &InicioModelo::menu);
    manejarConectado("descargarActualizacion", &InicioModelo::descargarActualizacion);
}

void InicioModelo::manejarConectado(std::string tipo, Conectado metodo) {
    manejar(std::move(tipo), [this, metodo](const Json& m) {
        const auto cuenta = cuenta_.lock();
        const auto nav = nav_.lock();
        if (cuenta && nav) (this->*metodo)(m, *cuenta, *nav);
    });
}

// The tools may have been installed or signed in to since the last
// detection; every screen hears of what this one finds.
void InicioModelo::listo(const Json&, Cuenta&, Navegacion&) { lanzar(EstadoIAs::compartido().detectar()); }

void InicioModelo::abrir(const Json& m, Cuenta&, Navegacion& nav) {
    marcas::marcar("clic en el inicio");
    if (auto id = texto(m, "id")) nav.fijarPantalla(Pantalla::editor(std::move(id), std::nullopt));
}

void InicioModelo::nuevo(const Json& m, Cuenta&, Navegacion& nav) {
    nav.fijarPantalla(Pantalla::editor(std::nullopt, plantillaDe(m)));
}

void InicioModelo::crear(const Json& m, Cuenta&, Navegacion& nav) {
    if (verdadero(m, "video") && !Preferencias::estandar().leer(Ajustes::videosIA)) {
        js("aviso", {{"texto", avisoVideosApagados()}});
        nav.fijarAjustes(true);
        return;
    }
    nav.iaPendiente = texto(m, "ia");
    nav.promptPendiente = texto(m, "texto");
    nav.recursosPendientes = recursosDe(m);
    nav.fijarPantalla(Pantalla::editor(std::nullopt, plantillaDe(m)));
}

void InicioModelo::borrar(const Json& m, Cuenta& cuenta, Navegacion&) {
    // The outcome reaches the page through the account's list and error.
    if (auto id = texto(m, "id")) lanzar(cuenta.borrar(std::move(*id)));
}

void InicioModelo::pararTrabajo(const Json& m, Cuenta&, Navegacion&) {
    const auto clave = texto(m, "clave");
    if (!clave) return;
    if (const auto editor = Trabajos::compartido().modelo(*clave)) editor->pararAgente();
}

void InicioModelo::quitarTrabajo(const Json& m, Cuenta&, Navegacion&) {
    if (const auto clave = texto(m, "clave")) Trabajos::compartido().visto(*clave);
}

void InicioModelo::abrirTrabajo(const Json& m, Cuenta&, Navegacion& nav) {
    if (const auto clave = texto(m, "clave")) Trabajos::compartido().abrir(*clave, &nav);
}

std::optional<CopiaLocal> InicioModelo::buscarCopia(const Json& m, const Cuenta& cuenta) {
    if (const auto archivo = texto(m, "archivo")) {
        for (auto& copia : cuenta.copiasLocales())
            if (Cuenta::nombreCopia(copia.id, copia.ref) == *archivo) return std::move(copia);
    }
    // Gone meanwhile (uploaded, discarded): the page shows what is left.
    enviar();
    return std::nullopt;
}

void InicioModelo::descartarCopia(const Json& m, Cuenta& cuenta, Navegacion&) {
    const auto copia = buscarCopia(m, cuenta);
    if (!copia) return;
    cuenta.descartarCopia(Cuenta::nombreCopia(copia->id, copia->ref));
    enviar();
}

void InicioModelo::abrirCopia(const Json& m, Cuenta& cuenta, Navegacion& nav) {
    auto copia = buscarCopia(m, cuenta);
    if (!copia) return;
    auto id = copia->id;
    nav.copiaParaAbrir = std::move(copia);
    nav.fijarPantalla(Pantalla::editor(std::move(id), std::nullopt));
}

void InicioModelo::subirCopia(const Json& m, Cuenta& cuenta, Navegacion&) {
    if (auto copia = buscarCopia(m, cuenta)) lanzar(subir(std::move(*copia), cuenta.shared_from_this()));
}

void InicioModelo::conectarIA(const Json& m, Cuenta&, Navegacion&) {
    // Only a tool that was detected can be signed in to.
    const auto& ias = EstadoIAs::compartido().ias();
    const auto id = texto(m, "id");
    const auto it = id ? std::ranges::find_if(ias, [&](const IA& ia) { return ia.id() == *id; }) : ias.end();
    if (it == ias.end()) return;
    // Whatever the login's end, the tools are detected again: this page and
    // every other screen show the new state.
    iniciarSesionDesdePagina(*it, weak_from_this(), [] { lanzar(EstadoIAs::compartido().detectar()); });
}

// After installing a tool from a terminal, the user asks for a new search.
void InicioModelo::buscarIAs(const Json&, Cuenta&, Navegacion&) { lanzar(EstadoIAs::compartido().detectar()); }

// The install command, from the page's «Copiar».
void InicioModelo::copiar(const Json& m, Cuenta&, Navegacion&) {
    if (const auto t = texto(m, "texto"); t && !t->empty()) copiarAlPortapapeles(*t);
}

void InicioModelo::descargarActualizacion(const Json&, Cuenta&, Navegacion&) {
    if (const auto& nueva = Actualizacion::disponible()) abrirEnlace(nueva->url);
}

void InicioModelo::menu(const Json& m, Cuenta& cuenta, Navegacion& nav) {
    const auto accion = texto(m, "accion").value_or("");
    if (accion == "agentes") nav.fijarAgentes(true);
    else if (accion == "ajustes") nav.fijarAjustes(true);
    else if (accion == "servidores") nav.fijarPantalla(Pantalla::servidores());
    else if (accion == "agencia") nav.fijarPantalla(Pantalla::agencia());
    else if (accion == "tienda") TiendaVentana::abrir(cuenta.shared_from_this(), nav_, "mio");
    else if (accion == "tutorial") nav.tutorial(cuenta.disenos());
    else if (accion == "panel") abrirEnlace(anadirRuta(cuenta.servidor(), "panel/"));
    else if (accion == "desconectar") lanzar(cuenta.desconectar(true));
    else if (accion == "refrescar") lanzar(cuenta.refrescar());
}

}  // namespace sorvenia
