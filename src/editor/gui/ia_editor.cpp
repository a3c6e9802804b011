// One-shot AI designs from the editor and signing the AI tools in. The
// page's "ia" asks the chosen local tool for one piece of HTML: its status
// lines ("iaProgreso") and the page as it grows ("iaParcial") reach the
// page while it works, then "respuestaIA" with the cleaned HTML or the
// error. The sign-in runs the tool's login in a terminal of ours and asks
// the page for the code the browser gives ("elegirIA").

#include <algorithm>
#include <utility>

#include "comun/lectura_mensajes.h"
#include "editor/gui/ia_editor.h"
#include "editor/gui/marco_editor.h"
#include "editor/gui/renderizador.h"
#include "ias/disenar.h"
#include "ias/inicio_sesion.h"
#include "ias/modelos.h"
#include "plataforma/matar.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

using Mensaje::texto;

// A side of the asked design in pixels: a number from 1 to 100000, any
// fraction dropped; else `defecto`.
int lado(std::optional<double> valor, int defecto) {
    return valor && *valor >= 1 && *valor <= 100000 ? static_cast<int>(*valor) : defecto;
}

std::vector<std::pair<std::string, std::string>> recursosDe(const Json& m) {
    std::vector<std::pair<std::string, std::string>> recursos;
    const Json* lista = Mensaje::lista(m, "recursos");
    if (!lista) return recursos;
    for (const Json& r : *lista) {
        const auto nombre = texto(r, "nombre");
        const auto src = texto(r, "src");
        if (r.is_object() && nombre && src) recursos.emplace_back(*nombre, *src);
    }
    return recursos;
}

}  // namespace

IAEditor::IAEditor(MarcoEditor& marco)
    : marco_(marco), suscripcion_(EstadoIAs::compartido().observar([this] {
          if (paginaLista_ && !marco_.cerrado()) enviarIAs();
      })) {}

void IAEditor::enviarIAs() {
    versionEnviada_ = EstadoIAs::compartido().version();
    marco_.js("ias", IAsLocales::json(ias()));
}

void IAEditor::registrar(MensajesEditor& mensajes) {
    mensajes.en("redetectarIAs", [this](const Json&) { marco_.lanzarRetenida(redetectar()); });
    mensajes.en("modeloIA", [this](const Json& m) {
        const auto ia = texto(m, "ia");
        const auto modelo = texto(m, "modelo");
        if (!ia || !modelo || !IA::tipoDesde(*ia)) return;
        IAsLocales::fijarModelo(*ia, *modelo);
        enviarIAs();
    });
    mensajes.en("ia", [this](const Json& m) { empezar(m); });
    mensajes.en("iniciarSesionIA", [this](const Json& m) { iniciarSesion(m); });
    mensajes.en("codigoIA", [this](const Json& m) { codigo(m); });
    mensajes.en("cancelarSesionIA", [this](const Json&) { cancelarSesion(); });
}

// The page hears of the result as every screen does (the shared state's
// observers); it asks again when nothing changed, so it always gets an
// answer.
Tarea<void> IAEditor::redetectar() {
    const auto yo = marco_.retener();
    co_await detectar();
    if (!marco_.cerrado() && versionEnviada_ != EstadoIAs::compartido().version()) enviarIAs();
}

Tarea<std::vector<IA>> IAEditor::encontradas() {
    const auto yo = marco_.retener();
    co_await detectadas();
    co_return ias();
}

Tarea<void> IAEditor::detectar() {
    const auto yo = marco_.retener();
    co_await EstadoIAs::compartido().detectar();
}

Tarea<void> IAEditor::disenar(Json m) {
    const auto yo = marco_.retener();
    co_await detectadas();
    const Json req = m.contains("req") && m["req"].is_number() ? m["req"] : Json(0);
    const auto nombre = texto(m, "ia");
    const auto elegida = iaPedida(ias(), nombre);
    if (!elegida) {
        marco_.js("respuestaIA", {{"req", req}, {"error", textoSinIA(ias(), nombre)}});
        co_return;
    }
    IAsLocales::PedidoDiseno pedido;
    pedido.peticion = texto(m, "peticion").value_or("");
    pedido.html = texto(m, "html");
    pedido.ancho = lado(Mensaje::numero(m, "ancho"), 1440);
    pedido.alto = lado(Mensaje::numero(m, "alto"), 900);
    pedido.web = Mensaje::verdadero(m, "web");
    pedido.cambio = Mensaje::verdadero(m, "cambio");
    pedido.recursos = recursosDe(m);

    // The page's calls hold the editor weakly: a turn's last reports may
    // arrive after it has been closed.
    const std::weak_ptr<MarcoEditor> debil = yo;
    IAsLocales::AvisosTurno avisos{[debil, req](std::string texto) {
                                       if (auto e = debil.lock())
                                           e->js("iaProgreso", {{"req", req}, {"texto", std::move(texto)}});
                                   },
                                   [debil, req](std::string html) {
                                       if (auto e = debil.lock())
                                           e->js("iaParcial", {{"req", req}, {"html", std::move(html)}});
                                   }};
    std::optional<IAsLocales::Capturar> capturar;
    if (Mensaje::booleano(m, "revisar").value_or(true)) {
        const int ancho = std::min(pedido.ancho, 1440);
        const int alto = pedido.alto;
        capturar = [ancho, alto,
                    id = marco_.diseno().id](std::string html) -> Tarea<std::optional<std::vector<std::uint8_t>>> {
            co_return co_await Renderizador::compartido().png(std::move(html), ancho, alto, ancho, false, id);
        };
    }
    auto respuesta = co_await IAsLocales::disenar(*elegida, std::move(pedido), std::move(avisos), std::move(capturar));
    if (marco_.cerrado()) co_return;
    if (respuesta) marco_.js("respuestaIA", {{"req", req}, {"html", std::move(*respuesta)}});
    else marco_.js("respuestaIA", {{"req", req}, {"error", respuesta.fallo().mensaje}});
}

void IAEditor::empezar(const Json& m) {
    // Kept so that closing the editor stops the turn (and its tool) too.
    std::erase_if(turnos_, [](const TareaLanzada& t) { return t.terminada(); });
    turnos_.push_back(marco_.lanzarRetenida(disenar(m)));
}

void IAEditor::parar() {
    for (const TareaLanzada& t : turnos_) t.cancelar();
    turnos_.clear();
    cancelarSesion();
}

void IAEditor::iniciarSesion(const Json& m) {
    const auto id = texto(m, "ia");
    if (!id) return;
    const auto it = std::ranges::find_if(ias(), [&](const IA& ia) { return ia.id() == *id; });
    if (it == ias().end()) return;
    cancelarSesion();
    const std::weak_ptr<MarcoEditor> debil = marco_.retener();
    const std::string ia = *id;
    // Each login reports only while it is still this editor's current one.
    auto propio = std::make_shared<std::shared_ptr<IAsLocales::Inicio>>();
    const auto vigente = [this, debil, propio]() -> std::shared_ptr<MarcoEditor> {
        auto e = debil.lock();
        return e && !e->cerrado() && inicioSesion_ == *propio ? e : nullptr;
    };
    *propio = IAsLocales::iniciarSesion(
        *it,
        [vigente, ia] {
            if (auto e = vigente()) e->js("elegirIA", {{"ia", ia}, {"estado", "pideCodigo"}});
        },
        [vigente, ia] {
            if (auto e = vigente()) e->js("elegirIA", {{"ia", ia}, {"estado", "codigoMalo"}});
        },
        [this, debil, propio, ia](bool sesion) {
            auto e = debil.lock();
            if (!e || e->cerrado()) return;
            if (inicioSesion_ == *propio) inicioSesion_.reset();
            lanzar(finDeSesion(ia, sesion));
        },
        [vigente](const std::string& url) {
            const auto e = vigente();
            return e && e->abrirEnlace(url);
        });
    inicioSesion_ = *propio;
    if (!inicioSesion_) marco_.js("elegirIA", {{"ia", ia}, {"estado", "fin"}, {"sesion", false}});
}

// The detection's result reaches this page (and every other screen) before
// the login's end does.
Tarea<void> IAEditor::finDeSesion(std::string ia, bool sesion) {
    const auto yo = marco_.retener();
    co_await detectar();
    if (marco_.cerrado()) co_return;
    marco_.js("elegirIA", {{"ia", ia}, {"estado", "fin"}, {"sesion", sesion}});
}

void IAEditor::codigo(const Json& m) {
    const auto escrito = texto(m, "codigo");
    if (escrito && inicioSesion_) inicioSesion_->enviar(*escrito);
}

void IAEditor::cancelarSesion() {
    if (inicioSesion_ && inicioSesion_->proceso()->enMarcha()) Hijos::matar(inicioSesion_->proceso());
}

std::optional<IA> IAEditor::iaPedida(const std::vector<IA>& ias, const std::optional<std::string>& nombre) {
    if (nombre && !nombre->empty()) {
        const auto tipo = IA::tipoDesde(*nombre);
        if (!tipo) return std::nullopt;
        const auto it = std::ranges::find_if(ias, [&](const IA& ia) { return ia.tipo == *tipo; });
        if (it == ias.end()) return std::nullopt;
        return *it;
    }
    const auto conSesion = std::ranges::find_if(ias, [](const IA& ia) { return ia.sesion; });
    if (conSesion != ias.end()) return *conSesion;
    if (!ias.empty()) return ias.front();
    return std::nullopt;
}

std::string IAEditor::textoSinIA(const std::vector<IA>& ias, const std::optional<std::string>& nombre) {
    if (ias.empty()) return std::string(textoNingunaIA);
    const auto tipo = nombre ? IA::tipoDesde(*nombre) : std::nullopt;
    std::string texto = tipo ? std::string(IA::nombreDe(*tipo)) : "Esa IA";
    texto += " no está instalada en este ordenador. Elige otra en el menú de la IA (tienes: ";
    for (std::size_t i = 0; i < ias.size(); ++i) {
        if (i > 0) texto += ", ";
        texto += ias[i].nombre.empty() ? ias[i].id() : ias[i].nombre;
    }
    return texto + ").";
}

}  // namespace sorvenia
