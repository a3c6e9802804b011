// The settings page's messages. The web view hands over only objects posted
// by our own page's top frame; each "tipo" is one short handler that reads
// the keys it needs (a key of another JSON type takes its default) and acts.
// The ones that wait start a task that holds the model.

#include <map>

#include "comun/lectura_mensajes.h"
#include "integraciones/conexion_agente.h"
#include "integraciones/conexiones.h"
#include "integraciones/servicio_clave.h"
#include "integraciones/texto_integraciones.h"
#include "medios/fuentes.h"
#include "medios/instalacion_video.h"
#include "pantallas/gui/ajustes_modelo.h"
#include "pantallas/gui/textos_ajustes.h"
#include "plataforma/ajustes.h"
#include "plataforma/gui/portapapeles.h"
#include "plataforma/preferencias.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

using Mensaje::texto;

// The connection a save message describes; "orden" is the command line.
Conexiones::Conexion conexionDe(const Json& m) {
    // Splits the command line on single spaces, so runs of spaces give no empty pieces, and quotes
    // are not honoured. "npx -y  pkg" gives orden "npx" and arguments ["-y", "pkg"]. An empty line
    // leaves orden empty.
    Conexiones::Conexion c;
    std::string linea = texto(m, "orden").value_or("");
    std::vector<std::string> piezas;
    // Going to size() inclusive lets the last piece end at the string's end, where find returns
    // npos and min clamps it.
    for (std::size_t i = 0; i <= linea.size();) {
        const auto fin = std::min(linea.find(' ', i), linea.size());
        if (fin > i) piezas.push_back(linea.substr(i, fin - i));
        i = fin + 1;
    }
    if (!piezas.empty()) {
        c.orden = piezas.front();
        c.argumentos.assign(piezas.begin() + 1, piezas.end());
    }
    c.id = texto(m, "id").value_or("");
    c.nombre = texto(m, "nombre").value_or("");
    // The defaults are the "mcp-http" type and the "Authorization" header. The URL and variable
    // lose horizontal blanks at their ends.
    c.tipo = texto(m, "clase").value_or("mcp-http");
    c.url = TextoIntegraciones::recortarHorizontal(texto(m, "url").value_or(""));
    c.cabecera = texto(m, "cabecera").value_or("Authorization");
    c.variable = TextoIntegraciones::recortarHorizontal(texto(m, "variable").value_or(""));
    c.para = texto(m, "para").value_or("");
    // Every connection saved from the page starts active.
    c.activa = true;
    return c;
}

// "mal" is added only for failures, so a successful result carries text alone.
Json resultado(std::string t, bool mal) {
    Json r = {{"texto", std::move(t)}};
    if (mal) r["mal"] = true;
    return r;
}

}  // namespace

// The sheet is never inspectable (ajustes_hoja.h).
AjustesModelo::AjustesModelo()
    : PaginaNativa({.nombre = "ajustes",
                    .archivo = std::filesystem::path("ajustes") / "ajustes.html",
                    .inspeccionable = false}) {
    manejar("pedirDatos", &AjustesModelo::pedirDatos);
    manejar("cerrar", &AjustesModelo::cerrar);
    manejar("abrir", &AjustesModelo::abrir);
    manejar("copiar", &AjustesModelo::copiar);
    manejar("guardarClave", &AjustesModelo::guardarClave);
    // The message "videoIA" goes to videosIA.
    manejar("videoIA", &AjustesModelo::videosIA);
    manejar("guardarConexion", &AjustesModelo::guardarConexion);
    manejar("activarConexion", &AjustesModelo::activarConexion);
    manejar("borrarConexion", &AjustesModelo::borrarConexion);
    manejar("probarConexion", &AjustesModelo::probarConexion);
    manejar("anadirFuentes", &AjustesModelo::anadirFuentes);
    manejar("borrarFuente", &AjustesModelo::borrarFuente);
    manejar("anadirAgente", &AjustesModelo::anadirAgente);
    manejar("conectarIA", &AjustesModelo::conectarIA);
}

AjustesModelo::~AjustesModelo() {
    // A listener is registered only while oyenteVideo_ is non-zero, so this removes the one this
    // model added, if any.
    if (oyenteVideo_ != 0) InstalacionVideo::global().dejar(oyenteVideo_);
}

void AjustesModelo::pedirDatos(const Json&) {
    // The subscription comes before the first send, so a state change during the send still
    // triggers another send.
    seguirIAs();
    lanzar(enviar());
    // The tools may have been installed or signed in to since the last
    // detection: every screen hears of what this one finds.
    lanzar(EstadoIAs::compartido().detectar());
    // A fetch of the video tool started before the page (re)opened goes on
    // showing its steps.
    if (InstalacionVideo::global().estado().fase != InstalacionVideo::Estado::Fase::nada) {
        // The current state is shown at once instead of waiting for the next step to be announced.
        seguirHerramientaVideo();
        js("herramientaVideo", estadoHerramientaVideo(InstalacionVideo::global().estado()));
    }
}

void AjustesModelo::cerrar(const Json&) { cerrar_(); }

void AjustesModelo::abrir(const Json& m) {
    const auto url = texto(m, "url");
    if (url) abrirEnlace(*url);
}

void AjustesModelo::copiar(const Json& m) { copiarAlPortapapeles(texto(m, "texto").value_or("")); }

void AjustesModelo::guardarClave(const Json& m) {
    const auto id = texto(m, "id");
    // An id that names no known service is dropped. A missing key is saved as an empty string.
    if (!id || !Servicios::desde(*id)) return;
    lanzar(guardarClaveTarea(*id, texto(m, "clave").value_or("")));
}

Tarea<void> AjustesModelo::guardarClaveTarea(std::string id, std::string clave) {
    // Holding the model keeps it alive across each co_await even if the page closes. Every task
    // below does the same.
    auto yo = shared_from_this();
    const auto guardado = co_await Servicios::guardarComprobando(*Servicios::desde(id), std::move(clave));
    // The page's data is refreshed before the result is shown, so the key's new state is already
    // on screen.
    co_await yo->enviar();
    yo->js("resultado", {{"texto", guardado.texto}, {"id", id}, {"mal", !guardado.ok}});
}

void AjustesModelo::videosIA(const Json& m) {
    // Only a true "on" turns videos on. The preference is stored either way, and turning it off
    // fetches nothing.
    const bool on = Mensaje::verdadero(m, "on");
    Preferencias::estandar().fijar(Ajustes::videosIA, on);
    if (!on) return;
    // The video tool's own copy is fetched now, once, so that the studio
    // never waits for it nor asks the package registry again.
    seguirHerramientaVideo();
    InstalacionVideo::global().pedir();
}

void AjustesModelo::seguirHerramientaVideo() {
    // One listener at most: later calls keep the existing one.
    if (oyenteVideo_ != 0) return;
    // The listener holds only a weak pointer, so it never keeps the model alive. The destructor
    // removes it.
    const std::weak_ptr<AjustesModelo> debil = weak_from_this();
    oyenteVideo_ = InstalacionVideo::global().escuchar([debil](const InstalacionVideo::Estado& e) {
        if (const auto yo = debil.lock()) yo->js("herramientaVideo", estadoHerramientaVideo(e));
    });
}

// Turns an install state into the page's payload. The "nada" phase, or any value outside the
// cases, gives empty text.
Json AjustesModelo::estadoHerramientaVideo(const InstalacionVideo::Estado& e) {
    using Fase = InstalacionVideo::Estado::Fase;
    switch (e.fase) {
        case Fase::enMarcha:
            return {{"texto", e.texto}, {"enMarcha", true}};
        case Fase::fallida:
            return {{"texto", e.texto}, {"mal", true}};
        case Fase::lista:
            return {{"texto", "Herramienta de vídeo lista."}};
        case Fase::nada:
            break;
    }
    return {{"texto", ""}};
}

void AjustesModelo::guardarConexion(const Json& m) { lanzar(guardarConexionTarea(m)); }

Tarea<void> AjustesModelo::guardarConexionTarea(Json m) {
    auto yo = shared_from_this();
    // An absent "secreto" stays nullopt and an empty string stays empty, so Conexiones::guardar
    // can tell the two apart.
    std::optional<std::string> secreto = texto(m, "secreto");
    auto c = conexionDe(m);
    const auto error = co_await enSegundoPlano(
        [c = std::move(c), secreto = std::move(secreto)] { return Conexiones::guardar(c, secreto); });
    // A failed save reports its error and skips the refresh.
    if (error) {
        yo->js("resultado", resultado(*error, true));
        co_return;
    }
    co_await yo->enviar();
    yo->js("resultado", resultado("Conexión guardada. Tu IA la tendrá desde el próximo encargo.", false));
    // The logo is looked up after the success message, followed by a second refresh so the page
    // shows it.
    if (const auto guardada = Conexiones::ultimaGuardada()) {
        co_await Conexiones::buscarLogo(*guardada);
        co_await yo->enviar();
    }
}

void AjustesModelo::activarConexion(const Json& m) {
    const auto id = texto(m, "id");
    // A missing or non-boolean "on" counts as activating.
    if (id) lanzar(cambiarConexion(*id, Mensaje::booleano(m, "on").value_or(true)));
}

void AjustesModelo::borrarConexion(const Json& m) {
    const auto id = texto(m, "id");
    if (id) lanzar(cambiarConexion(*id, std::nullopt));
}

// An activa of nullopt means delete; true or false switches the connection on or off.
Tarea<void> AjustesModelo::cambiarConexion(std::string id, std::optional<bool> activa) {
    auto yo = shared_from_this();
    co_await enSegundoPlano([id, activa] {
        if (activa) Conexiones::activar(id, *activa);
        else Conexiones::borrar(id);
    });
    co_await yo->enviar();
}

// A missing id is tested as an empty string.
void AjustesModelo::probarConexion(const Json& m) { lanzar(probarConexionTarea(texto(m, "id").value_or(""))); }

Tarea<void> AjustesModelo::probarConexionTarea(std::string id) {
    auto yo = shared_from_this();
    const auto prueba = co_await Conexiones::probar(id);
    yo->js("conexionProbada", {{"id", id}, {"ok", prueba.ok}, {"texto", prueba.texto}});
}

void AjustesModelo::anadirFuentes(const Json&) {
    // Without a chooser set, the message does nothing.
    if (elegirFuentes_) lanzar(anadirFuentesTarea());
}

Tarea<void> AjustesModelo::anadirFuentesTarea() {
    auto yo = shared_from_this();
    const auto rutas = co_await yo->elegirFuentes_();
    // A cancelled chooser changes nothing and reports nothing.
    if (!rutas) co_return;
    std::vector<std::filesystem::path> archivos(rutas->begin(), rutas->end());
    const std::string mensaje = co_await enSegundoPlano([archivos] { return Fuentes::anadir(archivos); });
    co_await yo->enviar();
    fuentesAlEditor();
    yo->js("resultado", resultado(mensaje, false));
}

void AjustesModelo::borrarFuente(const Json& m) {
    if (const auto familia = texto(m, "familia")) lanzar(borrarFuenteTarea(*familia));
}

Tarea<void> AjustesModelo::borrarFuenteTarea(std::string familia) {
    auto yo = shared_from_this();
    co_await enSegundoPlano([familia] { Fuentes::borrarFamilia(familia); });
    co_await yo->enviar();
    fuentesAlEditor();
}

void AjustesModelo::anadirAgente(const Json& m) {
    const auto id = texto(m, "id");
    // Only ids that agenteDesde recognises start the task, which is why the task dereferences the
    // lookup without checking it.
    if (id && agenteDesde(*id)) lanzar(anadirAgenteTarea(*id));
}

Tarea<void> AjustesModelo::anadirAgenteTarea(std::string id) {
    auto yo = shared_from_this();
    const Agentes agente = *agenteDesde(id);
    // Nothing to register in an app with no Linux build: its one sentence.
    if (agente == Agentes::claudeApp) {
        yo->js("resultado", resultado(std::string(ConexionAgente::detalle::sinClaudeApp), true));
        co_return;
    }
    std::string texto;
    try {
        texto = co_await ConexionAgente::anadir(agente);
    } catch (const std::exception& e) {
        yo->js("resultado", resultado(e.what(), true));
        co_return;
    }
    // The client's file changed: every screen that shows its state reads it
    // again, this page first.
    EstadoIAs::compartido().anunciar();
    // The registration's own text is followed by the restart instructions for that agent.
    yo->js("resultado", resultado(texto + " " + TextosAjustes::despues(agente), false));
}

}  // namespace sorvenia
