#pragma once
// The native side of the servers page ("servidores/servidores.html"): the
// customer's VPS servers (the account's and their own), access with the
// application's key, live status, terminals and the remote file browser.
//
//   native → page: window.servidores.<función>(<JSON>), guarded by
//                  `window.servidores &&`: lista, acceso, datos,
//                  terminalFin, estado, archivos, verArchivo, aviso, chat
//   page → native: {"tipo": ...} objects, one short handler per "tipo"
//
// Main thread only. Held by shared_ptr: the screen owns it, and the tasks a
// message starts hold it weakly and stop when it is gone. Terminal output is
// gathered per terminal and sent at most once every 16 ms, in Base64, so any
// bytes survive; the page draws it as terminal text, never as HTML.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ias/ia.h"
#include "plataforma/gui/pagina_nativa.h"
#include "plataforma/tarea.h"
#include "servidores/chat_administrador.h"
#include "servidores/lista_vps.h"
#include "servidores/rutas_listadas.h"
#include "servidores/via_servidor.h"

namespace sorvenia {

class Cuenta;
class Navegacion;
class TerminalPTY;

class ServidoresModelo : public PaginaNativa, public std::enable_shared_from_this<ServidoresModelo> {
public:
    using Json = nlohmann::json;

    ServidoresModelo();
    ~ServidoresModelo() override;
    ServidoresModelo(const ServidoresModelo&) = delete;
    ServidoresModelo& operator=(const ServidoresModelo&) = delete;

    void fijarCuenta(std::weak_ptr<Cuenta> cuenta) { cuenta_ = std::move(cuenta); }
    void fijarNav(std::weak_ptr<Navegacion> nav) { nav_ = std::move(nav); }

    // Ends every terminal's process group, every AI administrator run still
    // alive and the shared ssh connections this screen used. On "volver",
    // when the screen goes, and at quitting.
    void cerrarTodo();

    // What the test build changes in a screen: servers listed before the
    // account's, the way every server is reached in place of ssh (ViaSSH),
    // and what it does after each list reaches the page (put the page in a
    // state a test asks for). Each new screen asks `fuente` for it; the test
    // channel sets the source once at start, and the application sets none.
    struct EnPruebas {
        std::vector<ListaVPS::Servidor> antes;
        std::shared_ptr<ViaServidor> via;
        std::function<void(ServidoresModelo&)> trasLista;
    };
    static void fijarEnPruebas(std::function<EnPruebas()> fuente);

    // The open terminals' ids (tests).
    std::size_t terminalesAbiertas() const { return terminales_.size(); }

    // The AI administrator's chat; made on first use.
    ChatAdministrador& chat();
    // What the administrator's runs use (tests give their own); before the
    // first "chat" message.
    void fijarPiezasChat(ChatAdministrador::Piezas piezas) { piezasChat_ = std::move(piezas); }

private:
    void listo(const Json& m);
    void volver(const Json& m);
    void acceso(const Json& m);
    void abrirTerminal(const Json& m);
    void teclas(const Json& m);
    void tam(const Json& m);
    void cerrarTerminal(const Json& m);
    void pedirEstado(const Json& m);
    void pedirArchivos(const Json& m);
    void pedirVer(const Json& m);
    void pedirDescarga(const Json& m);
    void pedirSubida(const Json& m);
    void operacion(const Json& m);
    void anadirVPS(const Json& m);
    void enlace(const Json& m);
    void elegirModelo(const Json& m);
    void pedirChat(const Json& m);
    void parar(const Json& m);
    void olvidar(const Json& m);

    Tarea<void> enviarLista();
    Tarea<void> comprobarAcceso(std::int64_t servidor, std::string ip, std::optional<std::string> password);
    Tarea<void> estado(std::int64_t servidor);
    Tarea<void> listar(std::int64_t servidor, std::string ruta);
    Tarea<void> ver(std::int64_t servidor, std::string ruta);
    Tarea<void> descargar(std::int64_t servidor, std::string ruta);
    Tarea<void> subir(std::int64_t servidor, std::string ruta);
    Tarea<void> operar(std::string tipo, std::int64_t servidor, std::string orden, std::string carpeta);
    // The listed entry a message's "ruta" names, as its bytes; nothing when
    // it names none (the page is told so).
    std::optional<std::string> entradaPedida(std::int64_t servidor, const Json& m);
    // The remote command of a "carpeta", "renombrar" or "borrar" message and
    // the folder to list after it; nothing (the page told why) when the
    // message names no listed entry or a name that is not valid.
    std::optional<std::pair<std::string, std::string>> ordenDe(const std::string& tipo, std::int64_t servidor,
                                                               const Json& m);

    void encolar(const std::string& tid, std::string bytes);
    void vaciar();
    void usar(std::int64_t servidor) { via_->usar(servidor); }

    std::weak_ptr<Cuenta> cuenta_;
    std::weak_ptr<Navegacion> nav_;
    std::map<std::string, std::shared_ptr<TerminalPTY>> terminales_;
    std::map<std::string, std::string> pendiente_;
    bool vaciando_ = false;
    RutasListadas listadas_;  // the only paths the file browser acts on
    std::vector<IA> ias_;     // the local AI tools found by the last list
    std::shared_ptr<ChatAdministrador> chat_;
    std::optional<ChatAdministrador::Piezas> piezasChat_;
    // How the servers are reached (ssh in the application), and those
    // listed before the account's.
    std::shared_ptr<ViaServidor> via_;
    std::vector<ListaVPS::Servidor> antes_;
    std::function<void(ServidoresModelo&)> trasLista_;
};

}  // namespace sorvenia
