// Answering a complete request: the decision is pure (respuesta_mcp.h);
// here the handlers are called, on the worker pool, and the answer is sent.
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <variant>

#include "centro/manejador_mcp.h"
#include "comun/servidor_http/marco_http.h"

namespace sorvenia::detalle {
namespace {

template <class... F>
struct Casos : F... {
    using F::operator()...;
};
template <class... F>
Casos(F...) -> Casos<F...>;

// The endpoint's answers are all JSON.
RespuestaServidor servida(RespuestaEndpoint&& respuesta) {
    RespuestaServidor r;
    r.estado = std::move(respuesta.estado);
    r.cuerpo = std::move(respuesta.cuerpo);
    return r;
}

// What the tool handler calls when it is done, from any thread. The shaping
// (counting letters of long texts) goes back to the pool. Once the server or
// the connection is gone, or on a second call, it does nothing.
AlTerminarHerramienta alTerminar(const Respondedor& respondedor, std::string id) {
    auto llamada = std::make_shared<std::atomic<bool>>(false);
    return [debil = respondedor.debil(), id = std::move(id), llamada](nlohmann::json items) {
        if (llamada->exchange(true)) return;
        debil.trabajar([id, items = std::move(items)](const Respondedor& c) mutable {
            try {
                c.responder(servida(respuestaDeHerramienta(id, std::move(items))));
            } catch (...) {
                c.abandonar();
            }
        });
    };
}

void llamar(const ManejadorMCP& m, const Respondedor& r, LlamarHerramienta llamada) {
    if (!m.ejecutar) return r.responder(servida(respuestaDeHerramienta(llamada.id, itemsSinManejador())));
    auto terminar = alTerminar(r, std::move(llamada.id));
    try {
        m.ejecutar(std::move(llamada.peticion), terminar);
    } catch (const std::exception& e) {
        terminar(itemsDeError(e.what()));
    } catch (...) {
        terminar(itemsDeError(""));
    }
}

void inicializar(const ManejadorMCP& m, const Respondedor& r, Inicializar inicio) {
    if (m.alInicializar) {
        try {
            m.alInicializar(std::move(inicio.cliente));
        } catch (...) {
            // Only a display name is lost; the client still gets its answer.
        }
    }
    r.responder(servida(std::move(inicio.respuesta)));
}

void despedir(const ManejadorMCP& m, const Respondedor& r, Despedida fin) {
    if (m.alDespedir) {
        try {
            m.alDespedir(std::move(fin.cliente));
        } catch (...) {
            // Only an indicator may stay up a while longer.
        }
    }
    r.responder(servida(std::move(fin.respuesta)));
}

// What a decision asks for, on the worker pool.
void cumplir(const ManejadorMCP& m, const Respondedor& r, DecisionMCP decision) {
    std::visit(Casos{
                   [&](RespuestaEndpoint& e) { r.responder(servida(std::move(e))); },
                   [&](Inicializar& i) { inicializar(m, r, std::move(i)); },
                   [&](LlamarHerramienta& l) { llamar(m, r, std::move(l)); },
                   [&](Despedida& d) { despedir(m, r, std::move(d)); },
               },
               decision);
}

}  // namespace

void ManejadorMCP::atender(const Respondedor& r, const PeticionLeida& p) {
    // A small request is decided here on the I/O thread, in microseconds; when
    // no handler is needed (ping, tools/list, refusals) the answer is
    // written at once, without a trip to the pool and back. Larger requests
    // are parsed on the pool, so that no other connection waits for them.
    if (p.cabecera.size() + p.cuerpo.size() <= peticionDecididaAlLeer) {
        std::optional<DecisionMCP> decision;
        try {
            decision = decidir(p.cabecera, p.lista, p.cuerpo, token, instrucciones);
        } catch (...) {
            return r.cerrarYa();
        }
        if (auto* e = std::get_if<RespuestaEndpoint>(&*decision)) return r.responderYa(servida(std::move(*e)));
        r.trabajar([this, r, decision = std::move(*decision)]() mutable {
            try {
                cumplir(*this, r, std::move(decision));
            } catch (...) {
                r.abandonar();
            }
        });
        return;
    }
    // Up to 16 MiB: moved to the pool when it is already a copy of its own.
    PeticionCompleta copia =
        p.propia ? std::move(*p.propia) : PeticionCompleta{std::string(p.cabecera), std::string(p.cuerpo)};
    r.trabajar([this, r, peticion = std::move(copia)] {
        try {
            cumplir(*this, r, decidir(peticion.cabecera, peticion.cuerpo, token, instrucciones));
        } catch (...) {
            r.abandonar();
        }
    });
}

}  // namespace sorvenia::detalle
