#pragma once
// Inside ServidorMCP: the endpoint's handler on the local HTTP server. It
// holds what the endpoint decides with (the token, the instructions, the
// tool and client handlers) and answers each complete request: the decision
// is pure (respuesta_mcp.h); the handlers are called on the server's worker
// pool. The server keeps it alive as long as its threads run.

#include <string>
#include <string_view>

#include "centro/respuesta_mcp.h"
#include "comun/servidor_http/servidor_http.h"

namespace sorvenia::detalle {

// Requests up to this size, header block and body together, are decided on
// the connection's I/O thread as they complete.
inline constexpr std::size_t peticionDecididaAlLeer = 16 * 1024;

class ManejadorMCP final : public ManejadorHTTP {
public:
    explicit ManejadorMCP(std::string t) : token(std::move(t)) {}

    // Ends in exactly one response on the connection or in closing it.
    // Tool and initialize handlers, and larger requests, go to the pool.
    void atender(const Respondedor& respondedor, const PeticionLeida& peticion) override;

    // Set before the server listens; read without a lock afterwards.
    const std::string token;
    std::string instrucciones{instruccionesIniciales};
    ManejadorHerramienta ejecutar;
    ManejadorCliente alInicializar;
    ManejadorCliente alDespedir;
};

}  // namespace sorvenia::detalle
