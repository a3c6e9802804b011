/*
 * Puts the MCP handler behind the local HTTP server. The constructor draws the token into a shared
 * handler, and the setters write straight into that handler. arrancar listens only when a token
 * was drawn.
 */
#include "centro/servidor_mcp.h"

#include <utility>

#include "centro/manejador_mcp.h"

namespace sorvenia {
namespace {

constexpr std::string_view noSeAbre = "No se ha podido abrir el servidor del tarvel.";

std::string tokenNuevo(const FuenteAzar& azar) {
    auto token = tokenMCP(azar);
    // A failed draw leaves the token empty, which arrancar turns into a failure with cause "azar".
    return token ? *token : std::string();
}

}  // namespace

ServidorMCP::ServidorMCP(LimitesServidorMCP limites, const FuenteAzar& azar)
    : manejador_(std::make_shared<detalle::ManejadorMCP>(tokenNuevo(azar))),
      servidor_(manejador_, limites, "tarvel.mcp") {}

ServidorMCP::~ServidorMCP() = default;

const std::string& ServidorMCP::token() const { return manejador_->token; }
std::uint16_t ServidorMCP::puerto() const { return servidor_.puerto(); }
void ServidorMCP::ponerEjecutar(ManejadorHerramienta ejecutar) { manejador_->ejecutar = std::move(ejecutar); }
void ServidorMCP::ponerAlInicializar(ManejadorCliente alInicializar) {
    manejador_->alInicializar = std::move(alInicializar);
}

void ServidorMCP::ponerAlDespedir(ManejadorCliente alDespedir) { manejador_->alDespedir = std::move(alDespedir); }
void ServidorMCP::ponerInstrucciones(std::string instrucciones) {
    manejador_->instrucciones = std::move(instrucciones);
}
const std::string& ServidorMCP::instrucciones() const { return manejador_->instrucciones; }
std::size_t ServidorMCP::retenidos() const { return servidor_.retenidos(); }
std::size_t ServidorMCP::maximoRetenido() const { return servidor_.maximoRetenido(); }

// The port asked for first, then any the system picks.
Hecho ServidorMCP::arrancar(std::optional<std::uint16_t> puerto) {
    if (manejador_->token.empty()) return Fallo{std::string(noSeAbre), "azar"};
    using Escucha = ServidorHTTP::Escucha;
    // No port, or port 0, goes straight to a system-picked port. If the requested port gives any
    // result other than hecha or imposible, a system-picked port is tried next.
    if (puerto && *puerto != 0) {
        const Escucha primera = servidor_.escuchar(*puerto);
        if (primera == Escucha::hecha) return hecho();
        // imposible ends the attempt without trying another port.
        if (primera == Escucha::imposible) return Fallo{std::string(noSeAbre), "mcp"};
    }
    if (servidor_.escuchar(0) == Escucha::hecha) return hecho();
    return Fallo{std::string(noSeAbre), "mcp"};
}

void ServidorMCP::parar() { servidor_.parar(); }

}  // namespace sorvenia
