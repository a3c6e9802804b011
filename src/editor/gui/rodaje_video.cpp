#include "editor/gui/rodaje_video.h"

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <utility>

#include "editor/fotogramas_quietos.h"
#include "editor/gui/guion_tiempo.h"
#include "editor/gui/pagina_render.h"
#include "plataforma/gui/web_vista.h"

namespace sorvenia {
namespace {

using Foto = Resultado<Ref<GdkTexture>>;

Fallo sinRespuesta() { return Fallo{"La mesa no responde, así que no se ha podido grabar su vídeo.", "video"}; }
Fallo sinRenderizador() { return Fallo{"Sin renderizador.", "video"}; }

// Sets the page to `ms`; false when it gave no answer in time.
Tarea<Hecho> ponerEn(std::shared_ptr<PaginaRender> pagina, double ms, double limite) {
    auto tiempo = co_await conTiempoLimite(pagina->ejecutar(guionTiempo(ms)), limite);
    if (!tiempo) co_return sinRespuesta();
    if (!*tiempo) co_return sinRenderizador();
    co_return hecho();
}

// The animations' intervals as guionTramos() gives them; none when the
// answer is not that list (the page may move on its own).
std::optional<std::vector<TramoAnimado>> leerTramos(const nlohmann::json& j) {
    if (!j.is_array()) return std::nullopt;
    std::vector<TramoAnimado> tramos;
    for (const auto& t : j) {
        if (!t.is_array() || t.size() != 2 || !t[0].is_number() || !(t[1].is_number() || t[1].is_null()))
            return std::nullopt;
        tramos.push_back({t[0].get<double>(), t[1].is_null() ? std::nullopt : std::optional(t[1].get<double>())});
    }
    return tramos;
}

}  // namespace

struct Rodaje::Estado {
    struct Pagina {
        std::shared_ptr<PaginaRender> pagina;
        bool libre = false;  // loaded and not taking a frame
        TareaLanzada tarea;
    };

    AjustesRodaje ajustes;
    std::vector<Pagina> paginas;
    std::map<int, Foto> listas;  // frames taken, waiting for their turn
    std::vector<bool> quietos;   // frames that repeat the one before (empty: not known)
    bool tramosPedidos = false;
    TareaLanzada tareaQuietos;
    std::set<int> repetidos;         // frames no page takes: the picture before, again
    Ref<GdkTexture> ultima;          // the picture handed out last
    int tomadas = 0;                 // frames handed to a page or skipped so far
    int pintados = 0;                // frames handed to a page
    int entregadas = 0;              // frames handed out in order so far
    std::optional<Fallo> sinCargar;  // a page that did not load
    std::function<void(bool)> despertar;
    bool cerrado = false;

    void repartir(const std::shared_ptr<Estado>& yo);
    void avisar(int i);
    bool quieto(int i) const {
        return i > 0 && static_cast<std::size_t>(i) < quietos.size() && quietos[static_cast<std::size_t>(i)];
    }
    static Tarea<void> cargar(std::shared_ptr<Estado> e, std::size_t k);
    static Tarea<void> medirQuietos(std::shared_ptr<Estado> e, std::shared_ptr<PaginaRender> pagina);
    static Tarea<void> tomar(std::shared_ptr<Estado> e, std::size_t k, int i);
    static Tarea<Foto> fotografiar(std::shared_ptr<Estado> e, std::size_t k, int i);
};

// Gives each free page the next frame, within the window past the one the
// caller waits for. A frame that repeats the one before is skipped: no page
// paints it, and a caller waiting for it is woken to take the picture again.
void Rodaje::Estado::repartir(const std::shared_ptr<Estado>& yo) {
    const int hasta = std::min(ajustes.fotogramas, entregadas + ajustes.adelanto);
    const auto saltar = [&] {
        while (tomadas < hasta && quieto(tomadas)) repetidos.insert(tomadas++);
    };
    saltar();
    for (std::size_t k = 0; k < paginas.size() && !cerrado && tomadas < hasta; ++k) {
        if (!paginas[k].libre) continue;
        paginas[k].libre = false;
        paginas[k].tarea = lanzar(tomar(yo, k, tomadas++));
        ++pintados;
        saltar();
    }
    if (repetidos.contains(entregadas)) avisar(entregadas);
}

// Wakes the caller waiting for frame i (-1: whatever it waits for).
void Rodaje::Estado::avisar(int i) {
    if (i < 0 || i == entregadas)
        if (auto listo = std::exchange(despertar, {})) listo(true);
}

// Loads page k; once loaded it is set to time zero: the first seek reveals
// the elements shown on scroll, which may start transitions, and after it
// every page holds the same animations, so a frame looks the same whichever
// page takes it.
Tarea<void> Rodaje::Estado::cargar(std::shared_ptr<Estado> e, std::size_t k) {
    const auto pagina = e->paginas[k].pagina;
    Hecho listo = sinRespuesta();
    if (co_await pagina->cargar(e->ajustes.html, e->ajustes.limites))
        listo = co_await ponerEn(pagina, 0, e->ajustes.limites.evaluacion);
    if (!listo) {
        if (!e->sinCargar) e->sinCargar = listo.fallo();
        e->avisar(-1);
        co_return;
    }
    if (!e->tramosPedidos) {
        // The first page set to its first frame asks which frames will
        // repeat; the pages start meanwhile, and frames not yet taken when
        // the answer comes are skipped from then on.
        e->tramosPedidos = true;
        e->tareaQuietos = lanzar(medirQuietos(e, pagina));
    }
    e->paginas[k].libre = true;
    e->repartir(e);
}

Tarea<void> Rodaje::Estado::medirQuietos(std::shared_ptr<Estado> e, std::shared_ptr<PaginaRender> pagina) {
    auto respuesta = co_await conTiempoLimite(pagina->ejecutar(guionTramos()), e->ajustes.limites.evaluacion);
    if (!respuesta || !*respuesta) co_return;
    const auto tramos = leerTramos(**respuesta);
    if (!tramos || e->cerrado) co_return;
    e->quietos = fotogramasQuietos(*tramos, e->ajustes.fotogramas, e->ajustes.fps);
    e->repartir(e);
}

Tarea<Foto> Rodaje::Estado::fotografiar(std::shared_ptr<Estado> e, std::size_t k, int i) {
    const auto pagina = e->paginas[k].pagina;
    const double limite = e->ajustes.limites.evaluacion;
    if (Hecho puesto = co_await ponerEn(pagina, 1000.0 * i / e->ajustes.fps, limite); !puesto) co_return puesto.fallo();
    auto foto = co_await pagina->capturar(limite);
    if (!foto) co_return sinRenderizador();
    co_return foto;
}

// One frame on page k; when it is done the page takes the next one.
Tarea<void> Rodaje::Estado::tomar(std::shared_ptr<Estado> e, std::size_t k, int i) {
    std::optional<Foto> foto;
    try {
        foto.emplace(co_await fotografiar(e, k, i));
    } catch (const TareaCancelada&) {
        throw;
    } catch (...) {
        foto.emplace(sinRenderizador());
    }
    e->listas.emplace(i, std::move(*foto));
    e->paginas[k].libre = true;
    e->avisar(i);
    e->repartir(e);
}

int paginasRodaje() { return static_cast<int>(std::clamp(std::thread::hardware_concurrency() / 2, 2U, 4U)); }

Rodaje::Rodaje(AjustesRodaje ajustes) : estado_(std::make_shared<Estado>()) {
    estado_->ajustes = std::move(ajustes);
    const AjustesRodaje& a = estado_->ajustes;
    for (int k = 0; k < a.paginas; ++k)
        estado_->paginas.push_back(
            {.pagina = std::make_shared<PaginaRender>(a.doc, a.ancho, a.alto, a.anchoPintado, a.altoPintado)});
    for (std::size_t k = 0; k < estado_->paginas.size(); ++k)
        estado_->paginas[k].tarea = lanzar(Estado::cargar(estado_, k));
}

Rodaje::~Rodaje() {
    estado_->cerrado = true;
    for (const Estado::Pagina& p : estado_->paginas) p.tarea.cancelar();
    if (estado_->tareaQuietos.valida()) estado_->tareaQuietos.cancelar();
}

int Rodaje::pintados() const { return estado_->pintados; }

Tarea<Resultado<Ref<GdkTexture>>> Rodaje::siguiente() {
    const auto e = estado_;
    if (e->entregadas >= e->ajustes.fotogramas) co_return sinRenderizador();
    for (;;) {
        if (e->repetidos.contains(e->entregadas) && e->ultima) {
            e->repetidos.erase(e->entregadas++);
            e->repartir(e);
            co_return Ref<GdkTexture>::compartir(e->ultima.get());
        }
        if (e->listas.contains(e->entregadas)) break;
        if (e->sinCargar) co_return *e->sinCargar;
        co_await conRetrollamada<bool>([e](std::function<void(bool)> listo) { e->despertar = std::move(listo); });
    }
    auto nodo = e->listas.extract(e->entregadas++);
    if (nodo.mapped()) e->ultima = Ref<GdkTexture>::compartir(nodo.mapped()->get());
    e->repartir(e);
    co_return std::move(nodo.mapped());
}

}  // namespace sorvenia
