#include "editor/gui/editor_abierto.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "cuenta/cuenta.h"
#include "editor/gui/herramienta_editor.h"
#include "editor/gui/mensajes_editor.h"
#include "editor/gui/renderizador.h"
#include "editor/gui/web_editor.h"
#include "editor/nombres_editor.h"
#include "plataforma/cripto.h"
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
    : PaginaNativa(paginaEditor()),
      carga_(*this, ia_, app_, publicacion_,
             [this] {
                 const auto yo = shared_from_this();
                 return crearWebEditor(yo, yo);
             }),
      agente_(*this, ia_, app_, std::move(lanzador), [this] {
          // A design its user left is saved and closed now that its agent is done.
          if (cierre_.aparcado()) cierre_.cerrarAparcado();
      }) {
    diseno_.clave = claveNueva();
    diseno_.ref = DisenoAbierto::refNueva();
    for (const auto& [tipo, manejador] : mensajesEditor())
        manejar(tipo, [this, f = manejador](const nlohmann::json& m) {
            if (!cerrado()) f(*this, m);
        });
}

EditorAbierto::~EditorAbierto() = default;

Tarea<nlohmann::json> EditorAbierto::herramienta(std::string nombre, nlohmann::json argumentos,
                                                 std::optional<std::string> externo) {
    const std::weak_ptr<EditorAbierto> yo = weak_from_this();
    PuertaEditor puerta;
    puerta.id = diseno_.id;
    puerta.fotos = [cuenta = diseno_.cuenta](std::string html) { return fotosDeCuenta(cuenta, std::move(html)); };
    puerta.js = [yo](const std::string& funcion, const nlohmann::json& argumento) {
        if (const auto m = yo.lock()) m->js(funcion, argumento);
    };
    // A generated image (its URL, as a rule a "data:" one) goes into the
    // design the page holds under a name of its own, "generada-…", which
    // the design refers to as "recurso:generada-…".
    puerta.recurso = [yo](const std::string& src) -> std::string {
        const auto m = yo.lock();
        if (!m) return {};
        const std::string nombre = m->diseno_.recursosGenerados.nombrarAhora();
        m->js("anadirRecurso", {{"nombre", nombre}, {"src", src}});
        return "recurso:" + nombre;
    };
    if (web()) {
        puerta.llamar = [yo](std::string cuerpo, nlohmann::json args) -> Tarea<Resultado<nlohmann::json>> {
            const auto m = yo.lock();
            if (!m || !m->web()) co_return Fallo{"El editor no está abierto.", "sin_editor"};
            auto r = co_await m->web()->llamar(std::move(cuerpo), std::move(args));
            // The page fell (and is down, or loading again): the agent is
            // told so in words it can act on, not the engine's.
            if (!r && r.fallo().codigo == "caida") co_return Fallo{textoEditorCaido, "editor_caido"};
            co_return r;
        };
        puerta.cambio = [yo](const nlohmann::json& cambio) {
            if (const auto m = yo.lock(); m && !m->cerrado()) m->autoguardado().cambio(cambio);
        };
    }
    co_return co_await herramientaEnEditor(std::move(puerta), Renderizador::compartido(), std::move(nombre),
                                           std::move(argumentos), std::move(externo));
}

void EditorAbierto::renombrar(std::string nombre) {
    diseno_.nombre = nombreDiseno(nombre);
    js("estado", {{"guardado", "—"}, {"nombre", diseno_.nombre}});
}

}  // namespace sorvenia
