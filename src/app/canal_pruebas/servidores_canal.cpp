#include "app/canal_pruebas/servidores_canal.h"

#include <nlohmann/json.hpp>

#include "plataforma/argumentos.h"
#include "plataforma/gui/web_vista.h"
#include "plataforma/path_terminal.h"

namespace sorvenia::CanalPruebas {
namespace {

// The page's own controls do what a user would: the tab sets the view the
// chosen server opens with (or opens it, on a server already reached), and
// the first server's button chooses it.
std::string guionDeEstado(const std::optional<std::string>& vista, const std::optional<std::string>& chat) {
    const auto valor = [](const std::optional<std::string>& v) { return v ? nlohmann::json(*v) : nlohmann::json(); };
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
    if (Argumentos::contiene(args, "--servidores-prueba")) enPruebas.local = esteOrdenador();
    const auto vista = Argumentos::valorTras(args, "--vista");
    const auto chat = Argumentos::valorTras(args, "--chat");
    if (vista || chat)
        enPruebas.trasLista = [guion = guionDeEstado(vista, chat)](ServidoresModelo& modelo) {
            if (modelo.web()) modelo.web()->evaluar(guion);
        };
    return enPruebas;
}

}  // namespace

ServidoresModelo::ServidorLocal esteOrdenador() {
    return {
        .ficha = {.id = 0, .nombre = "Este ordenador (prueba)", .ip = "127.0.0.1", .so = "Linux", .familia = "linux"},
        .programa = "/usr/bin/env",
        .argumentos = {"TROSCA_NOCLAUDE=1", shellDeUsuario(), "-il"},
        .sinEstado = "El modo de prueba no tiene estado.",
        .saludo =
            "clear; echo \"Hola desde Sorvenia Code\"; echo \"columnas: $(tput cols) · filas: $(tput lines)\"; "
            "uname -sr\r",
    };
}

void instalarServidoresDePrueba() { ServidoresModelo::fijarEnPruebas(&segunLaLineaDeOrdenes); }

}  // namespace sorvenia::CanalPruebas
