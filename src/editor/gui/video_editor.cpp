// The video studio's part of the editor: the studio's states to the page,
// the page's "video" actions to the studio, and what agent runs hear of it.

#include "editor/gui/video_editor.h"

#include <glib.h>

#include "comun/lectura_mensajes.h"
#include "editor/escenas.h"
#include "editor/gui/imagenes_editor.h"
#include "editor/gui/marco_editor.h"
#include "medios/gui/mensajes_estudio.h"
#include "medios/lecturas_video.h"
#include "plataforma/ajustes.h"
#include "plataforma/gui/mostrar_en_carpeta.h"
#include "plataforma/navegador.h"
#include "plataforma/preferencias.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

// A file's URI for the desktop's default application; false when nothing
// took it.
bool abrirConAplicacion(const std::filesystem::path& ruta) {
    gchar* uri = g_filename_to_uri(ruta.c_str(), nullptr, nullptr);
    if (uri == nullptr) return false;
    const bool abierto = Navegador::abrir(uri);
    g_free(uri);
    return abierto;
}

// {"x", "y", "w", "h"} or {"x", "y"}, every value a finite number.
bool puntos(const Json& m, const char* clave, bool conTamano) {
    const Json* p = Mensaje::objeto(m, clave);
    if (!p || !Mensaje::numero(*p, "x") || !Mensaje::numero(*p, "y")) return false;
    return !conTamano || (Mensaje::numero(*p, "w") && Mensaje::numero(*p, "h"));
}

}  // namespace

VideoEditor::VideoEditor(MarcoEditor& marco) : marco_(marco), estudio_(VideoEnDirecto::crear()) {
    // A render that no application opens is not left at a click that did
    // nothing: the page says where the file is.
    const std::weak_ptr<VideoEnDirecto> estudio = estudio_;
    const auto ver = [estudio](const std::filesystem::path& ruta) {
        if (abrirConAplicacion(ruta)) return;
        if (const auto e = estudio.lock())
            e->avisar("No hay ninguna aplicación para ver el vídeo. Está en " + ruta.string() + ".");
    };
    estudio_->fijarMostradores(ver, [](const std::filesystem::path& ruta) { mostrarEnCarpeta(ruta); });
}

// The player goes with the editor, closed or not.
VideoEditor::~VideoEditor() { estudio_->parar(); }

void VideoEditor::registrar(MensajesEditor& mensajes) {
    mensajes.en("video", [this](const Json& m) { mensaje(m); });
}

void VideoEditor::preparar() {
    const std::weak_ptr<MarcoEditor> debil = marco_.retener();
    estudio_->fijarEnviar([debil](const EstadoEstudio& estado) {
        if (const auto m = debil.lock(); m && !m->cerrado()) m->js("video", mensajeEstudio(estado));
    });
}

void VideoEditor::alCargar() { estudio_->recordar(marco_.diseno().id); }

void VideoEditor::alGuardar() { estudio_->asociar(marco_.diseno().id); }

void VideoEditor::alCerrar() { estudio_->parar(); }

void VideoEditor::mensaje(const Json& m) {
    const auto accion = Mensaje::texto(m, "accion");
    if (!accion) return;
    const auto ref = [&]() -> std::optional<std::string> {
        auto r = Mensaje::texto(m, "ref");
        if (!r || !LecturasVideo::refValida(*r)) return std::nullopt;
        return r;
    };
    if (*accion == "abrir") {
        estudio_->abrir();
    } else if (*accion == "verMP4") {
        estudio_->verMP4();
    } else if (*accion == "finder") {
        estudio_->mostrarEnCarpeta();
    } else if (*accion == "moverClip") {
        const auto r = ref();
        const auto inicio = LecturasVideo::segundos(m, "inicio", false);
        if (r && inicio) estudio_->editarClip(*r, inicio, std::nullopt);
    } else if (*accion == "recortarClip") {
        const auto r = ref();
        const auto dura = LecturasVideo::segundos(m, "dura", true);
        if (r && dura) estudio_->editarClip(*r, std::nullopt, dura);
    } else if (*accion == "deshacerClip") {
        estudio_->deshacerClip();
    } else if (*accion == "captura") {
        captura(m);
    }
}

void VideoEditor::captura(const Json& m) {
    const auto req = m.find("req");
    if (req == m.end() || !req->is_number_integer() || !puntos(m, "rect", true)) return;
    if (m.contains("punto") && !puntos(m, "punto", false)) return;
    fotografiarZona(marco_, m, [](MarcoEditor& e, std::int64_t n, const std::string& src) {
        e.js("video", {{"estado", "captura"}, {"req", n}, {"src", src}});
    });
}

bool VideoEditor::alEmpezarAgente(std::string& brief, bool claudeEnDiseno) {
    if (!Preferencias::estandar().leer(Ajustes::videosIA)) return false;
    if (const auto contexto = estudio_->contextoAgente()) brief += "\n\n" + *contexto;
    if (!claudeEnDiseno) return false;
    const auto& id = marco_.diseno().id;
    estudio_->vigilar(id);
    brief += "\n\n" + Escenas::contexto(id);
    return true;
}

void VideoEditor::alTerminarAgente() {
    estudio_->agenteTermino();
    marco_.js("escenasCambiadas", Json::object());
}

}  // namespace sorvenia
