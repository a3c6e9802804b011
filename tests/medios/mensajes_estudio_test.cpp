// The editor page's "video" messages made from the studio's states: the
// keys the page reads for each kind, the project's display name where the
// page shows one, and its engine only where the page asks for it.

#include "medios/gui/mensajes_estudio.h"

#include <gtest/gtest.h>

#include <vector>

namespace sorvenia {
namespace {

using Json = nlohmann::json;
using Tipo = EstadoEstudio::Tipo;

TEST(MensajesEstudio, CadaEstadoConLasClavesQueLeeLaPagina) {
    const ProyectoVideo remotion{"/v/escenas-remotion", "Remotion"};
    const ProyectoVideo hyperframes{"/v/Sorvenia Tarvel/anuncio-nuevo", "HyperFrames"};
    const Json linea{{"duration", 4}, {"tracks", Json::array({{{"rows", Json::array({{{"ref", "#a"}}})}}})}};
    const struct {
        EstadoEstudio estado;
        Json mensaje;
    } casos[] = {
        {{.tipo = Tipo::disponible, .proyecto = remotion},
         {{"estado", "disponible"}, {"nombre", "Escenas Remotion"}, {"motor", "Remotion"}}},
        {{.tipo = Tipo::sinVista, .proyecto = remotion},
         {{"estado", "sinVista"}, {"nombre", "Escenas Remotion"}, {"motor", "Remotion"}}},
        {{.tipo = Tipo::preparando, .proyecto = hyperframes, .texto = "Arrancando el reproductor…"},
         {{"estado", "preparando"},
          {"texto", "Arrancando el reproductor…"},
          {"nombre", "Anuncio Nuevo"},
          {"motor", "HyperFrames"}}},
        {{.tipo = Tipo::listo, .proyecto = hyperframes, .url = "http://127.0.0.1:4000/abc/"},
         {{"estado", "listo"},
          {"url", "http://127.0.0.1:4000/abc/"},
          {"nombre", "Anuncio Nuevo"},
          {"motor", "HyperFrames"}}},
        // A render names the project but not its engine.
        {{.tipo = Tipo::render, .proyecto = hyperframes, .mp4 = "/v/anuncio-nuevo/renders/corte.mp4"},
         {{"estado", "render"}, {"mp4", "/v/anuncio-nuevo/renders/corte.mp4"}, {"nombre", "Anuncio Nuevo"}}},
        // The timeline goes as the tool gave it.
        {{.tipo = Tipo::clips, .clips = linea}, {{"estado", "clips"}, {"clips", linea}}},
        // Failures and notices carry their sentence alone, even with a project.
        {{.tipo = Tipo::error, .proyecto = hyperframes, .texto = "El reproductor se ha cerrado."},
         {{"estado", "error"}, {"texto", "El reproductor se ha cerrado."}}},
        {{.tipo = Tipo::aviso, .texto = "No hay ningún cambio de clips que deshacer."},
         {{"estado", "aviso"}, {"texto", "No hay ningún cambio de clips que deshacer."}}},
    };
    for (const auto& c : casos) EXPECT_EQ(mensajeEstudio(c.estado), c.mensaje) << c.mensaje.dump();
}

}  // namespace
}  // namespace sorvenia
