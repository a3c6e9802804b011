/*
 * Tests the coroutine type Tarea and its helpers. enSegundoPlano runs work on another thread and
 * resumes the coroutine on the main thread, and dormir sleeps. lanzar starts a task whose handle
 * reports terminada and can cancel it; conRetrollamada turns a callback into an awaitable, and
 * conTiempoLimite turns a task into an optional result. The tests advance tasks by pumping the
 * GLib main context, through esperarEnBucle or through bombearHasta until a condition holds.
 * Cancellation shows up as a TareaCancelada exception at the suspended await, and as a stop
 * request on a worker's stop_token.
 */
#include "plataforma/tarea.h"

#include <gtest/gtest.h>
#include <glib.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "esperar_bucle.h"
#include "espera.h"

namespace sorvenia {
namespace {

using namespace std::chrono_literals;

// Runs the main context until `listo` holds or the time (times the wait
// factor) runs out.
template <class P>
bool bombearHasta(P listo, std::chrono::milliseconds limite = 5s) {
    // holgura scales the limit by the wait factor, so slow machines get proportionally longer.
    const auto fin = std::chrono::steady_clock::now() + prueba::holgura(limite);
    while (!listo()) {
        if (std::chrono::steady_clock::now() > fin) return false;
        // The iteration never blocks; when nothing was dispatched, a 1 ms sleep keeps the loop
        // from spinning a core while workers run.
        if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(1ms);
    }
    return true;
}

Tarea<int> dobleEnSegundoPlano(int x) {
    // Before its first await the coroutine runs on the calling main thread; after the await it is
    // back there, though the lambda ran elsewhere.
    EXPECT_TRUE(esHiloPrincipal());
    const bool fueraDelPrincipal = co_await enSegundoPlano([] { return !esHiloPrincipal(); });
    EXPECT_TRUE(fueraDelPrincipal);
    EXPECT_TRUE(esHiloPrincipal());
    co_return x * 2;
}

Tarea<int> sumaAnidada() {
    // Each child runs to its co_return before the parent resumes: 2*2 + 3*2 = 10, the value the
    // test expects.
    const int a = co_await dobleEnSegundoPlano(2);
    const int b = co_await dobleEnSegundoPlano(3);
    co_return a + b;
}

TEST(Tarea, ReanudaSiempreEnElHiloPrincipal) { EXPECT_EQ(esperarEnBucle(sumaAnidada()), 10); }

Tarea<int> fallaEnSegundoPlano() {
    // The exception thrown on the worker is rethrown at this co_await and leaves the task through
    // its result, reaching whoever awaits it.
    co_return co_await enSegundoPlano([]() -> int { throw std::runtime_error("roto"); });
}

Tarea<std::string> capturaDeHija() {
    try {
        co_await fallaEnSegundoPlano();
    } catch (const std::runtime_error& e) {
        co_return std::string("capturado: ") + e.what();
    }
    // Reached only if the child returned normally, which the test rules out.
    co_return "no llegó";
}

TEST(Tarea, LasExcepcionesSubenPorLaCadena) {
    EXPECT_EQ(esperarEnBucle(capturaDeHija()), "capturado: roto");
    // With no catch inside, esperarEnBucle itself rethrows the worker's exception.
    EXPECT_THROW(esperarEnBucle(fallaEnSegundoPlano()), std::runtime_error);
}

Tarea<void> dormirYMarcar(double s, std::vector<int>* orden, int marca) {
    co_await dormir(s);
    orden->push_back(marca);
}

TEST(Tarea, DormirDespiertaEnOrdenDeTiempo) {
    std::vector<int> orden;
    // a is launched first but sleeps 0.08 s, b only 0.01 s, so b marks first and the order is {2,
    // 1}.
    auto a = lanzar(dormirYMarcar(0.08, &orden, 1));
    auto b = lanzar(dormirYMarcar(0.01, &orden, 2));
    ASSERT_TRUE(bombearHasta([&] { return a.terminada() && b.terminada(); }));
    EXPECT_EQ(orden, (std::vector<int>{2, 1}));
}

// Cancelling the launched task reaches a sleep two coroutines down, and work
// on a worker that watches the token.
struct Registro {
    bool cancelada = false;
    bool trabajoVioLaParada = false;
    bool siguio = false;
};

// The worker polls its token every millisecond for up to 10 s and returns whether a stop was
// requested.
Tarea<void> nieta(Registro* r) {
    r->trabajoVioLaParada = co_await enSegundoPlano([](std::stop_token token) {
        const auto fin = std::chrono::steady_clock::now() + 10s;
        while (!token.stop_requested() && std::chrono::steady_clock::now() < fin) std::this_thread::sleep_for(1ms);
        return token.stop_requested();
    });
    // A 30 s sleep outlasts any pump limit, so siguio stays false only if cancellation ends the
    // chain here or above.
    co_await dormir(30);
    r->siguio = true;
}

Tarea<void> hija(Registro* r) {
    try {
        co_await nieta(r);
    } catch (const TareaCancelada&) {
        r->cancelada = true;
    }
}

TEST(Tarea, CancelarLlegaATodaLaCadena) {
    Registro r;
    auto lanzada = lanzar(hija(&r));
    // 20 ms lets the chain reach the worker's polling loop before the cancel.
    prueba::dejarCorrer(20ms);
    lanzada.cancelar();
    ASSERT_TRUE(bombearHasta([&] { return lanzada.terminada(); })) << "the cancelled chain did not end";
    EXPECT_TRUE(r.trabajoVioLaParada);
    EXPECT_TRUE(r.cancelada);
    EXPECT_FALSE(r.siguio);
}

TEST(Tarea, CanceladaAntesDeEmpezarNoDuerme) {
    Registro r;
    auto lanzada = lanzar(hija(&r));
    lanzada.cancelar();  // before its first step on the main context
    ASSERT_TRUE(bombearHasta([&] { return lanzada.terminada(); }, 2s));
    EXPECT_TRUE(r.cancelada);
    // The flag is set only if the await returned true, so the worker body still ran, with its
    // token already stopped, before the cancellation surfaced at the sleep.
    EXPECT_TRUE(r.trabajoVioLaParada);
}

// A task keeps running after whoever launched it is gone; it reaches its
// owner only through a weak reference.
struct Dueno : std::enable_shared_from_this<Dueno> {
    int valor = 0;
    // debil and fin are coroutine parameters, so they are copied into the coroutine frame; lambda
    // captures would dangle once the lambda temporary is destroyed after the call.
    TareaLanzada empezar(std::shared_ptr<bool> fin) {
        return lanzar([](std::weak_ptr<Dueno> debil, std::shared_ptr<bool> f) -> Tarea<void> {
            co_await dormir(0.02);
            // Here the Dueno is gone by the time the sleep ends, so lock fails and only fin is
            // set.
            if (auto yo = debil.lock()) yo->valor = 1;
            *f = true;
        }(weak_from_this(), fin));
    }
};

TEST(Tarea, SobreviveASuDuenoYASuAsa) {
    auto fin = std::make_shared<bool>(false);
    {
        auto dueno = std::make_shared<Dueno>();
        (void)dueno->empezar(fin);  // the handle is dropped at once
    }
    // fin is shared with the coroutine frame, so the test still sees the flag after the Dueno and
    // the handle are destroyed.
    ASSERT_TRUE(bombearHasta([&] { return *fin; }));
}

TEST(Tarea, LanzarDesdeOtroHiloCorreEnElPrincipal) {
    std::atomic<bool> enPrincipalFue{false};
    // lanzar is called on a worker thread, yet the body records that it ran on the main thread
    // once the test pumps.
    std::thread([&] {
        (void)lanzar([](std::atomic<bool>* r) -> Tarea<void> {
            r->store(esHiloPrincipal());
            co_return;
        }(&enPrincipalFue));
    }).join();
    ASSERT_TRUE(bombearHasta([&] { return enPrincipalFue.load(); }));
}

Tarea<int> esperarRetrollamada(std::function<void(std::function<void(int)>)> iniciar) {
    co_return co_await conRetrollamada<int>(std::move(iniciar));
}

TEST(Tarea, RetrollamadasDesdeCualquierHilo) {
    // Answered inside the start function itself, and from another thread.
    EXPECT_EQ(esperarEnBucle(esperarRetrollamada([](auto listo) { listo(7); })), 7);
    // Answered from a detached thread after 5 ms; the first answer, 8, is the result.
    EXPECT_EQ(esperarEnBucle(esperarRetrollamada([](auto listo) {
                  std::thread([listo] {
                      std::this_thread::sleep_for(5ms);
                      listo(8);
                      listo(9);  // a second answer is ignored
                  }).detach();
              })),
              8);
}

TEST(Tarea, RetrollamadaCanceladaIgnoraLaRespuestaTardia) {
    std::function<void(int)> guardada;
    bool cancelada = false;
    // The start function keeps listo and never calls it, so the task stays suspended until
    // cancelled.
    auto lanzada = lanzar([](std::function<void(int)>* g, bool* c) -> Tarea<void> {
        try {
            co_await conRetrollamada<int>([g](std::function<void(int)> listo) { *g = listo; });
        } catch (const TareaCancelada&) {
            *c = true;
        }
    }(&guardada, &cancelada));
    ASSERT_TRUE(bombearHasta([&] { return static_cast<bool>(guardada); }));
    lanzada.cancelar();
    ASSERT_TRUE(bombearHasta([&] { return lanzada.terminada(); }));
    EXPECT_TRUE(cancelada);
    guardada(1);  // the operation finishing late must not touch the ended task
    // Pumping for 20 ms dispatches anything the late answer queued, at a time when the task has
    // already ended.
    prueba::dejarCorrer(20ms);
}

}  // namespace
}  // namespace sorvenia

namespace sorvenia {
namespace {

Tarea<int> tardaSegundos(double s, int valor) {
    co_await dormir(s);
    co_return valor;
}

TEST(Tarea, TiempoLimite) {
    // A 0.01 s task within a 2 s limit yields the engaged optional 5.
    EXPECT_EQ(esperarEnBucle(conTiempoLimite(tardaSegundos(0.01, 5), 2.0)), std::optional<int>(5));
    // The late value would have come had the limit not ended the wait.
    EXPECT_EQ(esperarEnBucle(conTiempoLimite(tardaSegundos(30, 5), 0.05)), std::nullopt);
    // A task that throws also yields nullopt rather than rethrowing.
    EXPECT_EQ(esperarEnBucle(conTiempoLimite(fallaEnSegundoPlano(), 2.0)), std::nullopt);
}

}  // namespace
}  // namespace sorvenia
