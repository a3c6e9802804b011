// Answering a complete request: the decision is pure (respuesta_mcp.h);
// here the handlers are called, on the worker pool, and the answer is sent.
#include <asio/post.hpp>

#include <atomic>
#include <exception>
#include <optional>
#include <variant>

#include "centro/conexion_mcp.h"
#include "centro/motor_mcp.h"

namespace sorvenia::detalle {
namespace {

template <class... F>
struct Casos : F... {
    using F::operator()...;
};
template <class... F>
Casos(F...) -> Casos<F...>;

// What the tool handler calls when it is done, from any thread. The shaping
// (counting letters of long texts) goes back to the pool. Once the server or
// the connection is gone, or on a second call, it does nothing.
AlTerminarHerramienta alTerminar(MotorMCP& motor, const std::shared_ptr<ConexionMCP>& conexion, std::string id) {
    auto llamada = std::make_shared<std::atomic<bool>>(false);
    return [debilMotor = motor.weak_from_this(), debil = std::weak_ptr<ConexionMCP>(conexion), id = std::move(id),
            llamada](nlohmann::json items) {
        if (llamada->exchange(true)) return;
        // The motor first: while it is held the connection's socket cannot
        // outlive its I/O context.
        const auto m = debilMotor.lock();
        if (!m) return;
        auto c = debil.lock();
        if (!c) return;
        asio::post(m->piscina, [c, id, items = std::move(items)]() mutable {
            try {
                c->enviar(respuestaDeHerramienta(id, std::move(items)));
            } catch (...) {
                c->abandonar();
            }
        });
    };
}

void llamar(MotorMCP& motor, const std::shared_ptr<ConexionMCP>& conexion, LlamarHerramienta llamada) {
    if (!motor.ejecutar) return conexion->enviar(respuestaDeHerramienta(llamada.id, itemsSinManejador()));
    auto terminar = alTerminar(motor, conexion, std::move(llamada.id));
    try {
        motor.ejecutar(std::move(llamada.peticion), terminar);
    } catch (const std::exception& e) {
        terminar(itemsDeError(e.what()));
    } catch (...) {
        terminar(itemsDeError(""));
    }
}

void inicializar(MotorMCP& motor, const std::shared_ptr<ConexionMCP>& conexion, Inicializar inicio) {
    if (motor.alInicializar) {
        try {
            motor.alInicializar(std::move(inicio.cliente));
        } catch (...) {
            // Only a display name is lost; the client still gets its answer.
        }
    }
    conexion->enviar(std::move(inicio.respuesta));
}

void despedir(MotorMCP& motor, const std::shared_ptr<ConexionMCP>& conexion, Despedida fin) {
    if (motor.alDespedir) {
        try {
            motor.alDespedir(std::move(fin.cliente));
        } catch (...) {
            // Only an indicator may stay up a while longer.
        }
    }
    conexion->enviar(std::move(fin.respuesta));
}

// What a decision asks for, on the worker pool.
void cumplir(MotorMCP& motor, const std::shared_ptr<ConexionMCP>& conexion, DecisionMCP decision) {
    std::visit(Casos{
                   [&](RespuestaEndpoint& r) { conexion->enviar(std::move(r)); },
                   [&](Inicializar& i) { inicializar(motor, conexion, std::move(i)); },
                   [&](LlamarHerramienta& l) { llamar(motor, conexion, std::move(l)); },
                   [&](Despedida& d) { despedir(motor, conexion, std::move(d)); },
               },
               decision);
}

}  // namespace

void responder(MotorMCP& motor, ConexionMCP& conexion, std::string_view cabecera, const CabecerasMCP& lista,
               std::string_view cuerpo, PeticionCompleta* propia) {
    // A small request is decided here on the I/O thread, in microseconds; when
    // no handler is needed (ping, tools/list, refusals) the answer is
    // written at once, without a trip to the pool and back. Larger requests
    // are parsed on the pool, so that no other connection waits for them.
    if (cabecera.size() + cuerpo.size() <= peticionDecididaAlLeer) {
        std::optional<DecisionMCP> decision;
        try {
            decision = decidir(cabecera, lista, cuerpo, motor.token, motor.instrucciones);
        } catch (...) {
            return conexion.cerrar();
        }
        if (auto* r = std::get_if<RespuestaEndpoint>(&*decision)) return conexion.responderYa(std::move(*r));
        asio::post(motor.piscina, [&motor, c = conexion.shared_from_this(), decision = std::move(*decision)]() mutable {
            try {
                cumplir(motor, c, std::move(decision));
            } catch (...) {
                c->abandonar();
            }
        });
        return;
    }
    // Up to 16 MiB: moved to the pool when it is already a copy of its own.
    PeticionCompleta copia =
        propia ? std::move(*propia) : PeticionCompleta{std::string(cabecera), std::string(cuerpo)};
    asio::post(motor.piscina, [&motor, c = conexion.shared_from_this(), peticion = std::move(copia)] {
        try {
            cumplir(motor, c, decidir(peticion.cabecera, peticion.cuerpo, motor.token, motor.instrucciones));
        } catch (...) {
            c->abandonar();
        }
    });
}

}  // namespace sorvenia::detalle
