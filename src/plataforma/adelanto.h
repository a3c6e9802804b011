#pragma once
// A task started ahead of the moment its result is needed: the work runs
// (launched on the main context) while the caller goes on with other steps,
// and whoever needs the result later awaits it, at once when it is already
// there. Opening a design starts the design's fetch this way when the click
// arrives, while the editor page is still loading.
//
//   Adelanto<Diseno> pedido(cuenta->abrir(id));   // starts now
//   ...                                           // other work
//   Diseno d = co_await pedido.tomar();           // waits only if still running
//
// The result (or the task's exception) is kept until taken. Main thread only.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "plataforma/tarea.h"

namespace sorvenia {

template <class T>
class Adelanto {
    using Valor = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct Estado {
        bool hecho = false;
        std::optional<Valor> valor;
        std::exception_ptr error;
        std::vector<std::function<void()>> esperando;
        TareaLanzada lanzada;

        void terminar() {
            hecho = true;
            for (auto& avisar : std::exchange(esperando, {})) avisar();
        }
    };

    // Resumes once the task behind `estado` has ended; at once without one.
    static Tarea<void> esperarFin(std::shared_ptr<Estado> estado) {
        if (!estado || estado->hecho) co_return;
        co_await conRetrollamada<bool>([estado](std::function<void(bool)> listo) {
            estado->esperando.push_back([listo = std::move(listo)] { listo(true); });
        });
    }

    static Tarea<void> correr(Tarea<T> tarea, std::shared_ptr<Estado> estado) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(tarea);
                estado->valor.emplace();
            } else {
                estado->valor.emplace(co_await std::move(tarea));
            }
        } catch (...) {
            estado->error = std::current_exception();
        }
        estado->terminar();
    }

public:
    // Nothing started: valido() is false.
    Adelanto() = default;
    // Starts `tarea` (at the main context's next iteration).
    explicit Adelanto(Tarea<T> tarea) : estado_(std::make_shared<Estado>()) {
        estado_->lanzada = lanzar(correr(std::move(tarea), estado_));
    }

    bool valido() const { return estado_ != nullptr; }
    // Whether the task has ended (with a result or an exception).
    bool terminado() const { return estado_ && estado_->hecho; }

    // Waits for the end of the task, without taking its result.
    Tarea<void> esperar() const { return esperarFin(estado_); }

    // The result, waiting for it when the task is still running; the
    // task's exception is thrown here. The result is taken: this Adelanto is
    // empty (valido() false) afterwards.
    Tarea<T> tomar() {
        const auto estado = std::exchange(estado_, nullptr);
        if (!estado) throw std::logic_error("Adelanto::tomar sin tarea");
        co_await esperarFin(estado);
        if (estado->error) std::rethrow_exception(estado->error);
        if constexpr (!std::is_void_v<T>) co_return std::move(*estado->valor);
    }

    // Stops the task (its stop token is requested) and forgets it.
    void cancelar() {
        if (estado_) estado_->lanzada.cancelar();
        estado_.reset();
    }

private:
    std::shared_ptr<Estado> estado_;
};

}  // namespace sorvenia
