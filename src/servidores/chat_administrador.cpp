// The AI administrator's runs: one conversation per server, and the runs
// still alive.
#include "servidores/chat_administrador.h"

#include <system_error>
#include <utility>

#include "aplicaciones/publicar_vps_lanzador.h"
#include "centro/centro.h"
#include "centro/servidor_mcp.h"
#include "comun/sistema/sockets_tcp.h"
#include "plataforma/matar.h"
#include "servidores/administrador_vps.h"
#include "servidores/identidad_ssh.h"

namespace sorvenia {
namespace fs = std::filesystem;
using nlohmann::json;

// One run: its process once the runner reports it, and whether it was
// asked to stop before that.
struct ChatAdministrador::Corrida {
    std::shared_ptr<Proceso> proceso;
    bool parada = false;
    std::optional<std::string> motivo;  // why the agent failed, when it did

    void parar() {
        parada = true;
        Hijos::matar(proceso);
    }
};

ChatAdministrador::Piezas ChatAdministrador::piezasReales() {
    std::error_code ec;
    fs::path temporal = fs::temp_directory_path(ec);
    if (ec) temporal = "/tmp";
    return Piezas{
        .lanzador = &Agente::lanzar,
        .lanzadorVPS = [](std::string_view alias) { return PublicarVPS::lanzador(alias); },
        .mcpURL =
            [] {
                auto& mcp = Centro::compartido().mcp();
                return SocketsTCP::urlBucle(mcp.puerto(), "/mcp/" + mcp.token());
            },
        .carpeta = std::move(temporal),
    };
}

ChatAdministrador::ChatAdministrador(Enviar enviar, Piezas piezas)
    : enviar_(std::move(enviar)), piezas_(std::move(piezas)) {}

ChatAdministrador::~ChatAdministrador() { parar(); }

std::optional<std::string> ChatAdministrador::sesion(std::int64_t servidor) const {
    const auto it = sesiones_.find(servidor);
    if (it == sesiones_.end()) return std::nullopt;
    return it->second;
}

void ChatAdministrador::parar() {
    for (const auto& corrida : corridas_) corrida->parar();
}

void ChatAdministrador::alEvento(std::int64_t servidor, const EventoAgente& evento) {
    if (const auto* s = std::get_if<EventoAgente::Sesion>(&evento.valor)) {
        sesiones_[servidor] = s->id;
        return;
    }
    // A session the agent could not find is not asked for again: the next
    // message starts a new conversation.
    if (const auto* s = std::get_if<EventoAgente::Salida>(&evento.valor); s && s->sinSesion) sesiones_.erase(servidor);
    if (auto m = AdministradorVPS::mensaje(evento)) enviar_(std::move(*m));
}

Tarea<void> ChatAdministrador::chat(std::vector<IA> ias, std::int64_t servidor, std::string ip, std::string texto) {
    const auto ia = AdministradorVPS::herramienta(ias);
    if (!ia) {
        enviar_({{"tipo", "error"}, {"texto", AdministradorVPS::sinClaude}});
        co_return;
    }
    const std::string nombre = IdentidadSSH::alias(servidor);
    const auto lanzador = piezas_.lanzadorVPS(nombre);
    if (!lanzador) {
        enviar_({{"tipo", "error"}, {"texto", AdministradorVPS::servidorNoValido}});
        co_return;
    }
    enviar_({{"tipo", "empieza"}});

    Agente::PeticionAgente p;
    p.ia = *ia;
    p.peticion = AdministradorVPS::peticion(texto, nombre, ip, *lanzador);
    p.mcpURL = piezas_.mcpURL ? piezas_.mcpURL() : std::string();
    p.sesion = sesion(servidor);
    // One working folder per server, so that the next message finds this
    // conversation whatever claude the user has.
    p.conversacion = "servidor:" + std::to_string(servidor);
    p.esfuerzo = "medium";
    p.vps = Agente::DestinoVPS{nombre, piezas_.carpeta};
    p.sistemaPropio = AdministradorVPS::sistema();
    // Looking after the server needs none of the user's connections: their
    // secrets and MCP tools stay out of a run that only talks to the VPS.
    p.conexiones = false;

    const auto corrida = std::make_shared<Corrida>();
    corridas_.insert(corrida);
    const std::weak_ptr<ChatAdministrador> yo = weak_from_this();
    // The process may be reported after a stop was asked for, or after this
    // object is gone (the application is quitting): then it is stopped at once.
    auto alProceso = [corrida](std::shared_ptr<Proceso> proceso) {
        enPrincipal([corrida, proceso = std::move(proceso)] {
            corrida->proceso = proceso;
            if (corrida->parada) Hijos::matar(proceso);
        });
    };
    auto alEvento = [yo, servidor, corrida](EventoAgente evento) {
        enPrincipal([yo, servidor, corrida, evento = std::move(evento)] {
            if (const auto* s = std::get_if<EventoAgente::Salida>(&evento.valor)) corrida->motivo = s->motivo;
            if (const auto c = yo.lock()) c->alEvento(servidor, evento);
        });
    };
    Resultado<std::int32_t> fin = Fallo{"No se ha podido hablar con tu servidor.", "fallo_interno"};
    const auto lanzar = piezas_.lanzador;
    try {
        fin = co_await lanzar(std::move(p), std::move(alProceso), std::move(alEvento));
    } catch (...) {
        // The runner itself broke: the run ends as failed, and its process with it.
    }
    // Events and the process report handed to the main thread come first.
    co_await alPrincipal();
    Hijos::matar(corrida->proceso);  // whatever is left of its process group
    const auto c = yo.lock();
    if (!c) co_return;
    c->corridas_.erase(corrida);
    if (fin && corrida->motivo && *fin != 0 && !corrida->parada) c->enviar_({{"tipo", "termina"}, {"codigo", *fin}, {"motivo", *corrida->motivo}});
    else if (fin) c->enviar_({{"tipo", "termina"}, {"codigo", *fin}});
    else c->enviar_({{"tipo", "error"}, {"texto", fin.fallo().mensaje}});
}

}  // namespace sorvenia
