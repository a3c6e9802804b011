// The servers page's frame: page calls, the message table, access, the
// server list, live status and the terminals. The file browser is in
// archivos_servidores.cpp.

#include "servidores/gui/servidores_modelo.h"

#include <glib.h>

#include <algorithm>
#include <functional>
#include <span>
#include <utility>

#include "comun/lectura_mensajes.h"
#include "cuenta/cuenta.h"
#include "cuenta/enlace_conexion.h"
#include "editor/gui/tienda_editor.h"
#include "ias/estado_ias.h"
#include "ias/modelos.h"
#include "navegacion/navegacion.h"
#include "plataforma/cripto.h"
#include "plataforma/navegador.h"
#include "servidores/acceso_vps.h"
#include "servidores/administrador_vps.h"
#include "servidores/lista_vps.h"
#include "servidores/terminal_pty.h"
#include "servidores/via_ssh.h"
#include "servidores/vps_propios.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

// Terminal output gathered within this window goes to the page as one message per terminal.
constexpr double segundosVaciado = 0.016;
// The delay, in seconds, before a terminal's greeting is written into it.
constexpr double segundosSaludo = 1.2;

// A function-local static that fijarEnPruebas sets and each new screen's constructor reads.
std::function<ServidoresModelo::EnPruebas()>& fuenteEnPruebas() {
    static std::function<ServidoresModelo::EnPruebas()> fuente;
    return fuente;
}

// The path of an address; empty when it does not parse.
std::string rutaDe(const std::string& url) {
    // G_URI_FLAGS_ENCODED keeps percent escapes as they are, so the path compared later is the raw
    // one.
    GUri* u = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (u == nullptr) return {};
    std::string ruta = g_uri_get_path(u) != nullptr ? g_uri_get_path(u) : "";
    g_uri_unref(u);
    return ruta;
}

// A server as the page lists it: ten keys, and "propio" for an own one.
Json servidorDe(const ListaVPS::Servidor& v) {
    Json s = {
        {"id", v.id},         {"nombre", v.nombre},     {"ip", v.ip},
        {"so", v.so},         {"familia", v.familia},   {"cpu", v.cpu},
        {"ram_mb", v.ram_mb}, {"disco_gb", v.disco_gb}, {"ubicacion", v.ubicacion},
        {"pais", v.pais},
    };
    if (v.propio) s["propio"] = true;
    return s;
}

// Waits segundosVaciado, then calls vaciar only if the screen still exists.
Tarea<void> vaciarTras(std::weak_ptr<ServidoresModelo> modelo, std::function<void(ServidoresModelo&)> vaciar) {
    co_await dormir(segundosVaciado);
    if (const auto m = modelo.lock()) vaciar(*m);
}

// The terminal is held strongly across the delay, even if its map entry is removed meanwhile.
Tarea<void> saludar(std::shared_ptr<TerminalPTY> terminal, std::string saludo) {
    co_await dormir(segundosSaludo);
    terminal->escribir(saludo);  // nothing once it is closed
}

// Views the string's bytes as unsigned for base64, without copying them.
std::span<const std::uint8_t> bytesDe(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

// The page's messages, one handler per "tipo".
ServidoresModelo::ServidoresModelo()
    : PaginaNativa({.nombre = "servidores", .archivo = std::filesystem::path("servidores") / "servidores.html"}),
      via_(std::make_shared<ViaSSH>()) {
    // Each "tipo" has one handler. "carpeta", "renombrar" and "borrar" share operacion, which
    // tells them apart by the message's "tipo".
    manejar("listo", &ServidoresModelo::listo);
    manejar("volver", &ServidoresModelo::volver);
    manejar("acceso", &ServidoresModelo::acceso);
    manejar("abrirTerminal", &ServidoresModelo::abrirTerminal);
    manejar("teclas", &ServidoresModelo::teclas);
    manejar("tam", &ServidoresModelo::tam);
    manejar("cerrarTerminal", &ServidoresModelo::cerrarTerminal);
    manejar("estado", &ServidoresModelo::pedirEstado);
    manejar("archivos", &ServidoresModelo::pedirArchivos);
    manejar("ver", &ServidoresModelo::pedirVer);
    manejar("descargar", &ServidoresModelo::pedirDescarga);
    manejar("subir", &ServidoresModelo::pedirSubida);
    manejar("carpeta", &ServidoresModelo::operacion);
    manejar("renombrar", &ServidoresModelo::operacion);
    manejar("borrar", &ServidoresModelo::operacion);
    manejar("anadirVPS", &ServidoresModelo::anadirVPS);
    manejar("modelo", &ServidoresModelo::elegirModelo);
    manejar("chat", &ServidoresModelo::pedirChat);
    manejar("parar", &ServidoresModelo::parar);
    manejar("olvidar", &ServidoresModelo::olvidar);
    manejar("enlace", &ServidoresModelo::enlace);
    // Only with a test source set: its servers, its way of reaching servers and its after-list
    // hook replace the defaults, and a null via keeps ViaSSH.
    if (fuenteEnPruebas()) {
        auto enPruebas = fuenteEnPruebas()();
        antes_ = std::move(enPruebas.antes);
        if (enPruebas.via) via_ = std::move(enPruebas.via);
        trasLista_ = std::move(enPruebas.trasLista);
    }
}

// Closing on destruction covers a screen that goes away without a "volver" message.
ServidoresModelo::~ServidoresModelo() { cerrarTodo(); }

void ServidoresModelo::fijarEnPruebas(std::function<EnPruebas()> fuente) { fuenteEnPruebas() = std::move(fuente); }

// Terminals are closed and then forgotten. The chat is stopped only if it was ever made.
void ServidoresModelo::cerrarTodo() {
    for (auto& [tid, terminal] : terminales_) terminal->cerrar();
    terminales_.clear();
    if (chat_) chat_->parar();
    via_->cerrar();
}

void ServidoresModelo::listo(const Json&) { lanzar(enviarLista()); }

void ServidoresModelo::volver(const Json&) {
    cerrarTodo();
    // Everything is closed before going back to the start screen. If the navigation is gone, only
    // the closing happens.
    if (const auto nav = nav_.lock()) nav->fijarPantalla(Navegacion::Pantalla::inicio());
}

void ServidoresModelo::acceso(const Json& m) {
    lanzar(comprobarAcceso(Mensaje::entero(m, "servidor"), Mensaje::texto(m, "ip").value_or(""),
                           Mensaje::texto(m, "password")));
}

void ServidoresModelo::abrirTerminal(const Json& m) {
    std::string tid = Mensaje::texto(m, "tid").value_or("");
    // An empty or absent "tid" gets a fresh uuid. When none can be made, nothing opens and the
    // page is not told.
    if (tid.empty()) {
        const auto nuevo = uuid();
        if (!nuevo) return;
        tid = *nuevo;
    }
    const auto servidor = Mensaje::entero(m, "servidor");
    const auto orden = via_->terminal(servidor);
    auto terminal = std::make_shared<TerminalPTY>();
    const std::weak_ptr<ServidoresModelo> yo = weak_from_this();
    // Both callbacks hold the screen weakly and carry the tid, so output and end reach the page
    // only while the screen lives.
    terminal->salida = [yo, tid](std::string bytes) {
        if (const auto s = yo.lock()) s->encolar(tid, std::move(bytes));
    };
    terminal->fin = [yo, tid] {
        if (const auto s = yo.lock()) s->js("terminalFin", {{"tid", tid}});
    };
    const auto arrancado =
        terminal->arrancar(orden.programa, orden.argumentos, static_cast<int>(Mensaje::entero(m, "cols")),
                           static_cast<int>(Mensaje::entero(m, "filas")));
    if (!arrancado) {
        // A failed start is reported through terminalFin with its error, and nothing is stored.
        js("terminalFin", {{"tid", tid}, {"error", arrancado.fallo().mensaje}});
        return;
    }
    // The server is marked as used only once the process has started.
    usar(servidor);
    terminales_[tid] = terminal;  // a terminal replaced under the same id closes as it goes
    if (!orden.saludo.empty()) lanzar(saludar(terminal, orden.saludo));
}

void ServidoresModelo::teclas(const Json& m) {
    const auto t = terminales_.find(Mensaje::texto(m, "tid").value_or(""));
    const auto b64 = Mensaje::texto(m, "b64");
    if (t == terminales_.end() || !b64) return;
    const auto bytes = desdeBase64(*b64);
    // Keystrokes arrive in Base64 so any byte gets through. An unknown terminal, a missing "b64"
    // or Base64 that does not decode is ignored.
    if (!bytes) return;
    t->second->escribir(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
}

void ServidoresModelo::tam(const Json& m) {
    const auto t = terminales_.find(Mensaje::texto(m, "tid").value_or(""));
    if (t == terminales_.end()) return;
    t->second->redimensionar(static_cast<int>(Mensaje::entero(m, "cols")),
                             static_cast<int>(Mensaje::entero(m, "filas")));
}

void ServidoresModelo::cerrarTerminal(const Json& m) {
    const auto t = terminales_.find(Mensaje::texto(m, "tid").value_or(""));
    if (t == terminales_.end()) return;
    // The map entry is erased first, and this local copy keeps the terminal alive through cerrar.
    const auto terminal = t->second;
    terminales_.erase(t);
    terminal->cerrar();
}

void ServidoresModelo::encolar(const std::string& tid, std::string bytes) {
    // Bytes are appended to the terminal's pending text. Only the first call after a flush starts
    // a timer, so a burst of output becomes one message per terminal per segundosVaciado.
    pendiente_[tid] += bytes;
    if (vaciando_) return;
    vaciando_ = true;
    lanzar(vaciarTras(weak_from_this(), [](ServidoresModelo& m) { m.vaciar(); }));
}

void ServidoresModelo::vaciar() {
    vaciando_ = false;
    // The flag is cleared and the map swapped out before sending, so output queued after this
    // point forms a new batch with its own timer.
    const auto lote = std::exchange(pendiente_, {});
    for (const auto& [tid, bytes] : lote) js("datos", {{"tid", tid}, {"b64", base64(bytesDe(bytes))}});
}

void ServidoresModelo::pedirEstado(const Json& m) { lanzar(estado(Mensaje::entero(m, "servidor"))); }

void ServidoresModelo::anadirVPS(const Json& m) {
    const auto anadido =
        VPSPropios::anadirEscrita(Mensaje::texto(m, "nombre").value_or(""), Mensaje::texto(m, "ip").value_or(""));
    // A refused server's reason goes to the page as a warning. An added one makes the whole list
    // be sent again.
    if (!anadido) {
        js("aviso", {{"texto", anadido.fallo().mensaje}});
        return;
    }
    lanzar(enviarLista());
}

void ServidoresModelo::enlace(const Json& m) {
    const auto url = Mensaje::texto(m, "url");
    if (!url) return;
    // The panel's upgrade page is the store's VPS section, signed in; after
    // a purchase the list is asked for again, so the new server shows.
    // Only a web link the one link check lets through counts, and nothing of
    // it but its path is passed on; any other link is the page base's to
    // check and open (or refuse).
    const bool alPanel = !Navegador::enlaceRechazado(*url) && rutaDe(*url) == "/panel/ampliar.php";
    // Without an account, or when the store does not open, the link falls to abrirEnlace like any
    // other.
    if (const auto cuenta = cuenta_.lock(); cuenta && alPanel) {
        const bool abierta = abrirTienda(cuenta, "vps", std::nullopt, [debil = weak_from_this()] {
            // Holds the screen weakly, as the callback may run after the screen is gone.
            if (const auto m = debil.lock()) lanzar(m->enviarLista());
        });
        if (abierta) return;
    }
    abrirEnlace(*url);
}

ChatAdministrador& ServidoresModelo::chat() {
    if (!chat_) {
        const std::weak_ptr<ServidoresModelo> yo = weak_from_this();
        auto enviar = [yo](Json m) {
            if (const auto s = yo.lock()) s->js("chat", m);
        };
        // Made once, with the pieces fijarPiezasChat set earlier or else the real ones. Its
        // messages reach the page only while the screen lives.
        chat_ = std::make_shared<ChatAdministrador>(std::move(enviar),
                                                    piezasChat_ ? *piezasChat_ : ChatAdministrador::piezasReales());
    }
    return *chat_;
}

void ServidoresModelo::elegirModelo(const Json& m) {
    const bool hayClaude =
        std::any_of(ias_.begin(), ias_.end(), [](const IA& ia) { return ia.tipo == IA::Tipo::claude; });
    if (!hayClaude) return;  // the page has no list yet
    IAsLocales::fijarModelo("claude", Mensaje::texto(m, "modelo").value_or(""));
}

void ServidoresModelo::pedirChat(const Json& m) {
    lanzar(chat().chat(ias_, Mensaje::entero(m, "servidor"), Mensaje::texto(m, "ip").value_or(""),
                       Mensaje::texto(m, "texto").value_or("")));
}

void ServidoresModelo::parar(const Json&) {
    if (chat_) chat_->parar();
}

// Goes through chat(), so forgetting makes the chat when there is none yet.
void ServidoresModelo::olvidar(const Json& m) { chat().olvidar(Mensaje::entero(m, "servidor")); }

Tarea<void> ServidoresModelo::enviarLista() {
    const std::weak_ptr<ServidoresModelo> yo = weak_from_this();
    // With no account, no list is sent at all.
    if (cuenta_.expired()) co_return;
    co_await EstadoIAs::compartido().detectar();
    auto ias = EstadoIAs::compartido().ias();
    // The local AI tools are kept on the screen for later "modelo" and "chat" messages.
    if (const auto m = yo.lock()) m->ias_ = ias;
    else co_return;
    auto cuenta = cuenta_.lock();
    if (!cuenta) co_return;
    const auto lista = co_await ListaVPS::leer(cuenta);
    const auto m = yo.lock();
    if (!m) co_return;
    Json vps = Json::array();
    // Test servers come before the account's, and the account list's error, if any, is sent
    // alongside them.
    for (const auto& v : m->antes_) vps.push_back(servidorDe(v));
    for (const auto& v : lista.servidores) vps.push_back(servidorDe(v));
    const Json error = lista.error ? Json(*lista.error) : Json(nullptr);
    const auto& cliente = cuenta->cliente();
    Json ia = nullptr;
    if (const auto administrador = AdministradorVPS::herramienta(ias)) {
        // The administrator tool, when one is found, is sent with only four of the page fields
        // IAsLocales::json gives it.
        const Json pagina = IAsLocales::json({*administrador})[0];
        ia = {{"id", pagina["id"]},
              {"nombre", pagina["nombre"]},
              {"modelo", pagina["modelo"]},
              {"modelos", pagina["modelos"]}};
    }
    // "panel": the account site's panel, whose upgrade page («Ampliar») the
    // page links to; the link itself opens the store window.
    m->js("lista", {{"vps", vps},
                    {"ia", ia},
                    {"cliente", cliente ? cliente->email : ""},
                    {"error", error},
                    {"panel", anadirRuta(cuenta->servidor(), "panel/")}});
    // The test hook runs after each list has reached the page.
    if (m->trasLista_) m->trasLista_(*m);
}

Tarea<void> ServidoresModelo::comprobarAcceso(std::int64_t servidor, std::string ip,
                                              std::optional<std::string> password) {
    const std::weak_ptr<ServidoresModelo> yo = weak_from_this();
    const auto responder = [yo, servidor](bool ok, std::optional<std::string> error = std::nullopt) {
        const auto m = yo.lock();
        if (!m) return;
        Json r = {{"servidor", servidor}, {"ok", ok}};
        if (error) r["error"] = *error;
        m->js("acceso", r);
    };
    // An empty password field counts as none.
    if (password && password->empty()) password.reset();
    // Copying via_ into a local shared_ptr keeps that object alive across the await, even if the
    // screen goes.
    const auto via = via_;
    const auto acceso = co_await via->asegurar(servidor, std::move(ip), std::move(password));
    using Estado = AccesoVPS::Acceso::Estado;
    if (acceso.inalcanzable) {
        // Not a missing key: the page says the server does not answer and
        // offers to try again, never the root password.
        const auto m = yo.lock();
        if (m)
            m->js("acceso", {{"servidor", servidor}, {"ok", false}, {"inalcanzable", true}, {"error", acceso.motivo}});
        co_return;
    }
    // A failure sends its reason. Otherwise ok is true only for the state dentro, with no error.
    if (acceso.estado == Estado::fallo) co_return responder(false, acceso.motivo);
    responder(acceso.estado == Estado::dentro);
}

Tarea<void> ServidoresModelo::estado(std::int64_t servidor) {
    const std::weak_ptr<ServidoresModelo> yo = weak_from_this();
    const auto via = via_;
    // The reading from via goes to the page as it comes.
    const Json respuesta = co_await via->estado(servidor);
    if (const auto m = yo.lock()) m->js("estado", respuesta);
}

}  // namespace sorvenia
