#pragma once
// The native side of the settings page ("ajustes/ajustes.html"): the service
// keys, the AI clients that get the application's bridge, the user's own MCP
// connections, fonts and the AI-video switch.
//
//   native → page: window.ajustes.datos(<everything>), .resultado({"texto",
//                  "mal"?, "id"?}), .conexionProbada({"id", "ok", "texto"}),
//                  .herramientaVideo({"texto", "mal"?, "enMarcha"?}) and
//                  .sesiones({<client id>: signed in?}) for the command-line
//                  tools found
//   page → native: {"tipo": ...} objects, one short handler per "tipo"
//
// The page keeps no state: every change is answered with the whole data
// again, read afresh (the keychain and the clients' files off the main
// thread). The command-line tools are the AI tools' shared state
// (EstadoIAs::compartido()): asking for the data (the sheet opening,
// «Buscar de nuevo») starts a detection, and the page follows every change
// of that state, whichever screen caused it. Main thread only; held by
// shared_ptr, and the operations a message starts hold it until they end;
// their answers go nowhere once the view is gone.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "ias/estado_ias.h"
#include "ias/ia.h"
#include "medios/instalacion_video.h"
#include "plataforma/gui/pagina_nativa.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class AjustesModelo : public PaginaNativa, public std::enable_shared_from_this<AjustesModelo> {
public:
    // Registers the page's handlers (mensajes_ajustes.cpp).
    AjustesModelo();
    ~AjustesModelo();
    // The tab the page opens on: "integraciones" or "agentes".
    void fijarPestana(std::string pestana) { pestana_ = std::move(pestana); }
    const std::string& pestana() const { return pestana_; }
    // What closes the sheet; does nothing until set.
    void fijarCerrar(std::function<void()> cerrar) { cerrar_ = std::move(cerrar); }
    // The file chooser for fonts: the chosen paths, or nothing when the
    // user cancelled. Does nothing until set.
    using Elegir = std::function<Tarea<std::optional<std::vector<std::string>>>()>;
    void fijarElegirFuentes(Elegir elegir) { elegirFuentes_ = std::move(elegir); }

    // Gathers everything and calls window.ajustes.datos, then
    // window.ajustes.sesiones once a detection has ended.
    Tarea<void> enviar();

    // The data object for the page, read now, for the tools a detection
    // found (`ias`; nothing while none has ended). Blocking: worker threads
    // only.
    static nlohmann::json datos(const std::string& pestana, const std::optional<std::vector<IA>>& ias);
    // Its "agentes": each client with its EstadoIAs state and words (the
    // home screen's for the same tool and the same detection), "conectado",
    // "manual", "despues" and "logo". Blocking: worker threads only.
    static nlohmann::json agentes(const std::optional<std::vector<IA>>& ias);

private:
    void pedirDatos(const Json& m);
    void cerrar(const Json& m);
    void abrir(const Json& m);
    void copiar(const Json& m);
    void guardarClave(const Json& m);
    void videosIA(const Json& m);
    void guardarConexion(const Json& m);
    void activarConexion(const Json& m);
    void borrarConexion(const Json& m);
    void probarConexion(const Json& m);
    void anadirFuentes(const Json& m);
    void borrarFuente(const Json& m);
    void anadirAgente(const Json& m);
    // Signs in to a command-line tool found (sesiones_ajustes.cpp).
    void conectarIA(const Json& m);
    // The page follows the AI tools' shared state from now on
    // (sesiones_ajustes.cpp).
    void seguirIAs();
    // The page hears each step of the video tool's fetch
    // (window.ajustes.herramientaVideo({"texto", "mal"?, "enMarcha"?})).
    void seguirHerramientaVideo();
    static Json estadoHerramientaVideo(const InstalacionVideo::Estado& e);

    Tarea<void> guardarClaveTarea(std::string id, std::string clave);
    Tarea<void> guardarConexionTarea(Json m);
    Tarea<void> cambiarConexion(std::string id, std::optional<bool> activa);
    Tarea<void> probarConexionTarea(std::string id);
    Tarea<void> anadirFuentesTarea();
    Tarea<void> borrarFuenteTarea(std::string familia);
    Tarea<void> anadirAgenteTarea(std::string id);
    // The open editor's page gets the new font list.
    static void fuentesAlEditor();

    std::string pestana_ = "integraciones";
    std::function<void()> cerrar_ = [] {};
    Elegir elegirFuentes_;
    int oyenteVideo_ = 0;
    std::optional<EstadoIAs::Suscripcion> suscripcionIAs_;
    // enviar() calls started, and the newest whose data reached the page:
    // an older one that ends later would show an older state.
    std::uint64_t envios_ = 0;
    std::uint64_t enviado_ = 0;
};

}  // namespace sorvenia
