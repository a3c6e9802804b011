#include "editor/gui/editor_abierto.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "aplicaciones/gui/vista_app.h"
#include "navegacion/navegacion.h"
#include "centro/centro.h"
#include "centro/trabajos.h"
#include "cuenta/cuenta.h"
#include "editor/gui/herramienta_editor.h"
#include "editor/gui/renderizador.h"
#include "editor/gui/web_editor.h"
#include "editor/nombres_editor.h"
#include "navegacion/navegacion.h"
#include "plataforma/cripto.h"
#include "plataforma/gui/llamada_js.h"
#include "plataforma/gui/web_vista.h"

namespace sorvenia {
namespace {

std::string uuidNuevo() {
    auto u = uuid();
    if (!u) throw std::runtime_error(u.fallo().mensaje);
    return *std::move(u);
}

// 16 lower-case hexadecimal digits from a UUID of its own.
std::string claveNueva() {
    std::string hex = uuidNuevo();
    std::erase(hex, '-');
    return hex.substr(0, 16);
}

// The account's photo service, while the account lives.
Tarea<std::string> fotosDeCuenta(std::weak_ptr<Cuenta> cuenta, std::string html) {
    const auto c = cuenta.lock();
    if (!c) co_return html;
    co_return co_await c->fotos(std::move(html));
}

}  // namespace

std::shared_ptr<EditorAbierto> EditorAbierto::crear(Agente::Lanzador lanzador) {
    return std::make_shared<EditorAbierto>(Clave{}, std::move(lanzador));
}

EditorAbierto::EditorAbierto(Clave, Agente::Lanzador lanzador)
    : PaginaNativa(paginaEditor()), clave_(claveNueva()), agente_(*this, ia_, app_, std::move(lanzador), [this] {
          // A design its user left is saved and closed now that its agent is done.
          if (aparcado_) cerrarAparcado();
      }) {
    diseno_.ref = DisenoAbierto::refNueva();
    registrarMensajes();
}

EditorAbierto::~EditorAbierto() = default;

WebVista& EditorAbierto::webEditor() {
    if (!webRetenida_) webRetenida_ = crearWebEditor(weak_from_this());
    return *webRetenida_;
}

void EditorAbierto::js(std::string funcion, nlohmann::json argumento) { PaginaNativa::js(funcion, argumento); }

Tarea<nlohmann::json> EditorAbierto::herramienta(std::string nombre, nlohmann::json argumentos,
                                                 std::optional<std::string> externo) {
    const std::weak_ptr<EditorAbierto> yo = weak_from_this();
    PuertaEditor puerta;
    puerta.id = diseno_.id;
    puerta.fotos = [cuenta = diseno_.cuenta](std::string html) { return fotosDeCuenta(cuenta, std::move(html)); };
    puerta.js = [yo](const std::string& funcion, const nlohmann::json& argumento) {
        if (const auto m = yo.lock()) m->js(funcion, argumento);
    };
    puerta.recurso = [yo](const std::string& src) -> std::string {
        const auto m = yo.lock();
        return m ? m->anadirRecursoGenerado(src) : std::string();
    };
    if (webRetenida_) {
        puerta.llamar = [yo](std::string cuerpo, nlohmann::json args) -> Tarea<Resultado<nlohmann::json>> {
            const auto m = yo.lock();
            if (!m || !m->webRetenida_) co_return Fallo{"El editor no está abierto.", "sin_editor"};
            co_return co_await m->webRetenida_->llamar(std::move(cuerpo), std::move(args));
        };
    }
    co_return co_await herramientaEnEditor(std::move(puerta), Renderizador::compartido(), std::move(nombre),
                                           std::move(argumentos), std::move(externo));
}

std::string EditorAbierto::anadirRecursoGenerado(const std::string& src) {
    const std::string nombre = recursosGenerados_.nombrarAhora();
    js("anadirRecurso", {{"nombre", nombre}, {"src", src}});
    return "recurso:" + nombre;
}

void EditorAbierto::renombrar(std::string nombre) {
    diseno_.nombre = nombreDiseno(nombre);
    js("estado", {{"guardado", "—"}, {"nombre", diseno_.nombre}});
}

void EditorAbierto::fijarErrorCarga(std::optional<std::string> error) {
    errorCarga_ = std::move(error);
    cambios_.avisar();
}

void EditorAbierto::preparar(std::weak_ptr<Cuenta> cuenta, std::weak_ptr<Navegacion> nav,
                             std::optional<std::string> id, std::optional<Plantilla> plantilla) {
    diseno_.cuenta = std::move(cuenta);
    nav_ = std::move(nav);
    const bool estabaAparcado = aparcado_;
    reservado_ = false;
    if (!estabaAparcado) {
        diseno_.id = std::move(id);
        diseno_.plantilla = std::move(plantilla);
    }
    Centro::compartido().editor = weak_from_this();
    Trabajos::compartido().registrar(shared_from_this());
    if (estabaAparcado) {
        aparcado_ = false;
        js("segundoPlano", {{"si", false}});
    }
    Trabajos::compartido().vistoDiseno(diseno_.id);
    if (!observadorTrabajos_) {
        const std::weak_ptr<EditorAbierto> yo = weak_from_this();
        observadorTrabajos_ = Trabajos::compartido().observar([yo] {
            if (const auto m = yo.lock()) m->enviarTrabajos();
        });
    }
    enviarTrabajos();
}

void EditorAbierto::enviarTrabajos() { js("trabajos", Trabajos::compartido().lista()); }

}  // namespace sorvenia
