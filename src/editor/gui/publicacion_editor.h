#pragma once
// PublicacionEditor: the open design's publishing. The page's "publicar"
// saves first when the design is new or changed, then publishes the pages
// the message carries to one of the customer's hostings ("destino"
// "hosting") or as a temporary preview on the account, with the scene
// videos they use uploaded first, and answers the page ("publicadoHosting"
// or "publicado"). It also sends the page what the account said about this
// design's preview and destinations (kept in the shared record), answers
// the publish dialog's domain search and store, and keeps the one video
// export of a mesa under way, which the page may cancel. Saving first, the
// AI tools found and the agent run of a VPS publishing come through the
// frame.
//
// Part of one EditorAbierto, which owns it (marco_editor.h) and outlives its
// calls (each call holds the editor). Its code: publicacion_editor.cpp (the
// messages, "publicar", the video export's slot), _destinos.cpp, _pack.cpp,
// _vps.cpp and _escenas.cpp.

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "cuenta/registros.h"
#include "editor/gui/parte_editor.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class Cuenta;
class MarcoEditor;

class PublicacionEditor final : public ParteEditor {
public:
    explicit PublicacionEditor(MarcoEditor& editor) : editor_(editor) {}
    PublicacionEditor(const PublicacionEditor&) = delete;
    PublicacionEditor& operator=(const PublicacionEditor&) = delete;

    // ParteEditor: the page's "publicar", "publicarVPS", "comprarPack",
    // "exportarVideo", "cancelarVideo", "dominios" and "tienda"; once the
    // design is in the page, its remembered preview, its destinations (read
    // now when the account gave none) and the VPS it was published on.
    void registrar(MensajesEditor& mensajes) override;
    void alCargar() override;

    // The page's "publicar".
    Tarea<void> publicar(nlohmann::json mensaje);
    // The page's "comprarPack" (publicacion_editor_pack.cpp): a preview of the pages,
    // then the store window at the pack's checkout; once bought, the pages
    // are published on the new hosting of that domain.
    Tarea<void> comprarPack(nlohmann::json mensaje);
    // The page's "publicarVPS" (publicacion_editor_vps.cpp): ssh access to the
    // customer's VPS (asking the page for the root password when the
    // application's key is not accepted yet), the pages uploaded to the
    // server's upload folder, then a claude agent with the VPS as its target
    // that puts them in place; progress and outcome through "vps". Only a
    // run that ended well with the site answering is recorded in
    // "vpsPublicado" and announced as done.
    Tarea<void> publicarVPS(nlohmann::json mensaje);

    // The page's "exportarVideo" (the recording is exportar_video.h's): one
    // at a time; a second while one runs is refused with a notice.
    // "cancelarVideo" cancels the one under way.
    void exportarVideo(nlohmann::json mensaje);
    void cancelarVideo();

    // The publishing destinations as the page receives them.
    static nlohmann::json destinosJS(const RegistrosCuenta::Destinos& destinos);

    // Reads the account's hostings and VPS servers for the publish menu and
    // sends the page its destinations (publicacion_editor_destinos.cpp). The account
    // names its hostings only with a design it opens: a design it stores
    // gets them with that opening; one it has never stored gets the VPS
    // list now and its hostings once its first upload gives it an id (the
    // autosave asks again then). A failed read leaves the page as it was.
    Tarea<void> leerDestinos();

private:
    // The message's "paginas" when it is a non-empty list of objects.
    static std::optional<nlohmann::json> paginasDe(const nlohmann::json& mensaje);
    // What publishing and a pack's preview start from: the design saved
    // first (one never uploaded gets its id), then the site files of
    // `paginas` with the scene videos they use uploaded. The files are those
    // of the pages the page sent, not of the saved document: the page
    // flushed its latest state into them. Nothing when the account went
    // away meanwhile, or when the save failed, which the page is told
    // through `funcion`'s "error".
    struct SitioGuardado {
        std::shared_ptr<Cuenta> cuenta;
        std::string id;
        std::map<std::string, std::string> archivos;
    };
    Tarea<std::optional<SitioGuardado>> sitioGuardado(nlohmann::json paginas, std::string funcion);
    Tarea<void> publicarEnHosting(nlohmann::json mensaje, std::shared_ptr<Cuenta> cuenta, std::string id,
                                  std::map<std::string, std::string> archivos);
    Tarea<void> publicarPrevia(std::shared_ptr<Cuenta> cuenta, std::string id,
                               std::map<std::string, std::string> archivos);
    // The site files with the scene videos their pages use uploaded first
    // (publicacion_editor_escenas.cpp); never throws. subirEscenas gives the scenes
    // whose video is not in the account.
    Tarea<std::map<std::string, std::string>> conEscenasSubidas(
        std::vector<std::pair<std::string, std::string>> archivos, std::shared_ptr<Cuenta> cuenta, std::string id);
    Tarea<std::set<std::string>> subirEscenas(std::set<std::string> usadas, std::shared_ptr<Cuenta> cuenta,
                                              std::string id);

    // After a purchase: waits for the domain's hosting to show up on the
    // account (3 s, then a minute), publishes the pages there and sends
    // the page its new destinations.
    static Tarea<void> publicarTrasCompra(std::shared_ptr<MarcoEditor> editor, PublicacionEditor& publicacion,
                                          std::shared_ptr<Cuenta> cuenta, std::string id, std::string dominio,
                                          std::map<std::string, std::string> archivos);

    MarcoEditor& editor_;
    TareaLanzada exportacionVideo_;
};

}  // namespace sorvenia
