#include "plataforma/adelanto.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>

#include "esperar_bucle.h"

namespace sorvenia {
namespace {

using namespace std::chrono_literals;

// Notes in `pasos` when it starts and when it ends, then gives `valor`
// (or throws, when `valor` is negative).
Tarea<int> trabajo(std::string* pasos, double segundos, int valor) {
    *pasos += "empieza;";
    co_await dormir(segundos);
    *pasos += "acaba;";
    if (valor < 0) throw std::runtime_error("falló");
    co_return valor;
}

// The work runs before anybody awaits it, and awaiting it later gives its
// result whether it has already ended or not.
TEST(Adelanto, TrabajaSinQueNadieEspereYDaSuResultadoDespues) {
    struct Caso {
        const char* nombre;
        double segundos;
        bool esperarAQueAcabe;  // the result is asked for after the end, or while it runs
    };
    for (const Caso& c : {Caso{"ya acabado", 0.0, true}, Caso{"aún en marcha", 0.2, false}}) {
        SCOPED_TRACE(c.nombre);
        std::string pasos;
        Adelanto<int> adelanto(trabajo(&pasos, c.segundos, 7));
        EXPECT_TRUE(adelanto.valido());
        ASSERT_TRUE(prueba::esperarHasta([&] { return !pasos.empty(); }, 5s)) << "the work never started by itself";
        if (c.esperarAQueAcabe) {
            ASSERT_TRUE(prueba::esperarHasta([&] { return adelanto.terminado(); }, 5s)) << "the work never ended";
            EXPECT_EQ(pasos, "empieza;acaba;");
        } else {
            EXPECT_FALSE(adelanto.terminado());
        }
        EXPECT_EQ(esperarEnBucle(adelanto.tomar()), 7);
        EXPECT_EQ(pasos, "empieza;acaba;");
        EXPECT_FALSE(adelanto.valido()) << "the result is taken";
    }
}

TEST(Adelanto, LaExcepcionDelTrabajoLlegaAQuienTomaElResultado) {
    std::string pasos;
    Adelanto<int> adelanto(trabajo(&pasos, 0.05, -1));
    try {
        esperarEnBucle(adelanto.tomar());
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "falló");
    }
    EXPECT_EQ(pasos, "empieza;acaba;");
}

// Waiting without taking: several may wait for the same work, which then
// ends once; an empty one is no wait at all.
TEST(Adelanto, EsperarNoTomaElResultadoYVariosEsperanLoMismo) {
    int veces = 0;
    Adelanto<void> adelanto([](int* n) -> Tarea<void> {
        co_await dormir(0.1);
        ++*n;
    }(&veces));
    int despiertos = 0;
    const auto esperar = [](const Adelanto<void>& a, int* d) -> Tarea<void> {
        co_await a.esperar();
        ++*d;
    };
    lanzar(esperar(adelanto, &despiertos));
    lanzar(esperar(adelanto, &despiertos));
    ASSERT_TRUE(prueba::esperarHasta([&] { return despiertos == 2; }, 5s)) << "a waiter was never woken";
    EXPECT_EQ(veces, 1);
    EXPECT_TRUE(adelanto.terminado());
    EXPECT_TRUE(adelanto.valido());
    esperarEnBucle(adelanto.tomar());
    EXPECT_EQ(veces, 1) << "taking the result does not run the work again";
    esperarEnBucle(Adelanto<void>().esperar());
}

}  // namespace
}  // namespace sorvenia
