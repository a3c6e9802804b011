#include "editor_prueba.h"

#include <utility>

#include "editor/subidas_finales.h"
#include "esperar_bucle.h"
#include "plataforma/gui/iniciar_gtk.h"

namespace sorvenia::prueba {

using nlohmann::json;

bool esperarSubidasFinales() {
    return esperarHasta([] { return SubidasFinales::lista().empty(); }, std::chrono::seconds(30));
}

std::filesystem::path carpetaEditor() { return std::filesystem::path(SORVENIA_FUENTE) / "resources/editor"; }

json cargaEditor(json doc, const std::string& nombre, const json& cambios) {
    json carga = {{"doc", std::move(doc)},          {"nombre", nombre},
                  {"ias", json::array()},           {"chats", json::array()},
                  {"fuentes", json::array()},       {"tarjetaAgentes", false},
                  {"integraciones", json::array()}, {"agentesConectados", json::array()}};
    carga.update(cambios);
    return carga;
}

namespace {

std::string textoGuardado(const json& estado) { return estado.is_object() ? estado.value("guardado", "") : ""; }

}  // namespace

bool subiendoSegun(const json& estado) { return textoGuardado(estado).ends_with("guardando…"); }

bool enCalmaSegun(const json& estado) {
    return !subiendoSegun(estado) && textoGuardado(estado) != "cambios sin guardar";
}

void EditorPrueba::SetUpTestSuite() { ASSERT_TRUE(iniciarGtk()) << "Hace falta una pantalla (xvfb-run)."; }

void EditorPrueba::abrirEditor(const OpcionesWebVista& opciones, const std::function<void(WebVista&)>& antesDeCargar) {
    vista_ = std::make_unique<WebVista>("tarvel", opciones);
    if (antesDeCargar) antesDeCargar(*vista_);
    buzon_ = std::make_unique<Buzon>(*vista_);
    vista_->cargarPagina(carpetaEditor() / "tarvel" / "index.html", carpetaEditor());
    ASSERT_NE(buzon_->esperar("listo"), nullptr) << "La página no ha dicho «listo».";
}

json EditorPrueba::llamar(const std::string& cuerpo, json argumentos) {
    return llamarEnPagina(*vista_, cuerpo, std::move(argumentos));
}

void EditorPrueba::cargar(const json& carga) { llamar("window.tarvel.cargar(dato); return true;", {{"dato", carga}}); }

void EditorPrueba::dimensionar(int ancho, int alto) {
    ASSERT_TRUE(esperarTarea(vista_->instantanea(ancho, FormatoImagen::png)).value().ok());
    llamar("document.documentElement.style.height = alto + 'px'; window.dispatchEvent(new Event('resize')); return 1;",
           {{"alto", alto}});
}

std::optional<Foto> EditorPrueba::fotografiarPagina(int ancho, const std::string& nombre) {
    const auto png = esperarTarea(vista_->instantanea(ancho, FormatoImagen::png));
    if (!png.has_value()) {
        ADD_FAILURE() << nombre << ": la vista no ha dado la imagen a tiempo.";
        return std::nullopt;
    }
    if (!png->ok()) {
        ADD_FAILURE() << nombre << ": " << png->fallo().mensaje;
        return std::nullopt;
    }
    return guardarFoto(**png, nombre);
}

}  // namespace sorvenia::prueba
