/*
 * Answers server 0 on this computer and hands every other id to the ssh route. It builds a page
 * script that puts the servers page in a chosen state. instalarServidoresDePrueba installs two
 * hooks. One picks the start screen from the launch arguments. The other builds each screen's
 * EnPruebas from the command line as it is when that screen is made. conEsteOrdenador lists server
 * 0 at the loopback host and routes all servers through ViaEsteOrdenador over a new ViaSSH.
 */
#include "app/canal_pruebas/servidores_canal.h"

#include <memory>
#include <utility>

#include <nlohmann/json.hpp>

#include "comun/sistema/sockets_tcp.h"
#include "navegacion/argumentos_lanzamiento.h"
#include "plataforma/argumentos.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/path_terminal.h"
#include "servidores/via_ssh.h"

namespace sorvenia::CanalPruebas {
namespace {

// Every override tests this id first. Any other id goes to resto_ unchanged.
constexpr std::int64_t esteServidor = 0;

// This computer as server 0; any other server is handed on to ssh.
class ViaEsteOrdenador final : public ViaServidor {
public:
    explicit ViaEsteOrdenador(std::shared_ptr<ViaServidor> resto) : resto_(std::move(resto)) {}

    Tarea<AccesoVPS::Acceso> asegurar(std::int64_t servidor, std::string ip,
                                      std::optional<std::string> password) override {
        // For example, asegurar(7, ...) goes to ssh. asegurar(0, ...) completes at once with
        // estado dentro, and the ip and password are ignored.
        if (servidor != esteServidor) return resto_->asegurar(servidor, std::move(ip), std::move(password));
        return dentro();
    }
    Tarea<nlohmann::json> estado(std::int64_t servidor) override {
        if (servidor != esteServidor) return resto_->estado(servidor);
        return sinEstado();
    }
    Terminal terminal(std::int64_t servidor) override {
        if (servidor != esteServidor) return resto_->terminal(servidor);
        // env sets TROSCA_NOCLAUDE=1 and then starts the user's shell with -il, an interactive
        // login shell. The greeting ends in a carriage return, as Enter would send it.
        return {
            .programa = "/usr/bin/env",
            .argumentos = {"TROSCA_NOCLAUDE=1", shellDeUsuario(), "-il"},
            .saludo =
                "clear; echo \"Hola desde Sorvenia Code\"; echo \"columnas: $(tput cols) · filas: $(tput "
                "lines)\"; uname -sr\r",
        };
    }
    // No ssh connection is kept for this computer.
    void usar(std::int64_t servidor) override {
        if (servidor != esteServidor) resto_->usar(servidor);
    }
    // Always forwarded, since server 0 holds nothing to close.
    void cerrar() override { resto_->cerrar(); }

private:
    static Tarea<AccesoVPS::Acceso> dentro() {
        co_return AccesoVPS::Acceso{.estado = AccesoVPS::Acceso::Estado::dentro};
    }
    static Tarea<nlohmann::json> sinEstado() {
        co_return nlohmann::json{{"servidor", esteServidor}, {"error", "El modo de prueba no tiene estado."}};
    }

    std::shared_ptr<ViaServidor> resto_;
};

// The page's own controls do what a user would: the tab sets the view the
// chosen server opens with (or opens it, on a server already reached), and
// the first server's button chooses it.
std::string guionDeEstado(const std::optional<std::string>& vista, const std::optional<std::string>& chat) {
    // Each optional becomes a JSON string or null, and dump() quotes and escapes it, so quotes or
    // newlines in the text stay inside a script literal. For example, vista "shell" with no chat
    // gives: const vista = "shell", chat = null.
    const auto valor = [](const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); };
    // chat takes precedence over vista: with chat set, only the assistant tab is pressed. The
    // first server is clicked only when vista is set, so --chat alone opens the tab without
    // choosing a server.
    return "(() => { const vista = " + valor(vista).dump() + ", chat = " + valor(chat).dump() +
           ";\n"
           "const pestana = (v) => { const b = [...document.querySelectorAll('#pestanas button')]"
           ".find((b) => b.dataset.vista === v); if (b) b.click(); };\n"
           "if (chat !== null) { document.getElementById('chat-texto').value = chat; pestana('asistente'); }\n"
           "else if (vista !== null) pestana(vista);\n"
           "const primero = document.querySelector('.servidor');\n"
           "if (vista !== null && primero) primero.click(); })();";
}

// The command line is read when a screen is made: it is not known yet
// when the channel is switched on.
ServidoresModelo::EnPruebas segunLaLineaDeOrdenes() {
    const auto& args = Argumentos::todos();
    ServidoresModelo::EnPruebas enPruebas;
    // Without the flag, enPruebas stays default, and --vista or --chat can still add the script.
    if (Argumentos::contiene(args, "--servidores-prueba")) enPruebas = conEsteOrdenador();
    const auto vista = Argumentos::valorTras(args, "--vista");
    const auto chat = Argumentos::valorTras(args, "--chat");
    if (vista || chat)
        enPruebas.trasLista = [guion = guionDeEstado(vista, chat)](ServidoresModelo& modelo) {
            if (modelo.web()) modelo.web()->evaluar(guion);
        };
    return enPruebas;
}

std::optional<Navegacion::Pantalla> pantallaDeLanzamiento(const std::vector<std::string>& argumentos) {
    // nullopt: without the flag, this hook picks no screen.
    if (!Argumentos::contiene(argumentos, "--servidores-prueba")) return std::nullopt;
    return Navegacion::Pantalla::servidores();
}

}  // namespace

ServidoresModelo::EnPruebas conEsteOrdenador() {
    return {
        .antes = {{.id = esteServidor,
                   .nombre = "Este ordenador (prueba)",
                   .ip = std::string(SocketsTCP::hostBucle),
                   .so = "Linux",
                   .familia = "linux"}},
        .via = std::make_shared<ViaEsteOrdenador>(std::make_shared<ViaSSH>()),
    };
}

void instalarServidoresDePrueba() {
    fijarLanzamientoEnPruebas(&pantallaDeLanzamiento);
    ServidoresModelo::fijarEnPruebas(&segunLaLineaDeOrdenes);
}

}  // namespace sorvenia::CanalPruebas
