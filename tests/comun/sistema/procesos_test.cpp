// The process table as /proc shows it: the stat line's reading, the walks
// (this user's processes, a process's children, a process group) and the
// stop of a whole process tree.
#include "comun/sistema/procesos.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>
#include <vector>

#include "aislado.h"
#include "ayuda.h"
#include "plataforma/proceso.h"

namespace sorvenia {
namespace {

TEST(Procesos, LeeLaLineaDeStat) {
    struct Caso {
        std::string texto;
        std::optional<Procesos::Stat> stat;
    };
    // Fields 10 to 17, priority, nice, threads, itrealvalue, the start time, more.
    const std::string cola = " 0 0 0 0 0 0 0 0 20 0 1 0 4242 1000 100\n";
    const std::vector<Caso> casos = {
        {"12 (sleep) S 1 12 12 0 -1 4194560" + cola, Procesos::Stat{'S', 1, 12, 4242}},
        {"7 (a) (b) c) Z 3 9 9 0 -1 0" + cola, Procesos::Stat{'Z', 3, 9, 4242}},
        {"7 (nombre con espacios y )) R 3 9 9 0 -1 0" + cola, Procesos::Stat{'R', 3, 9, 4242}},
        {"9 () S 2 9 9 0 -1 0" + cola, Procesos::Stat{'S', 2, 9, 4242}},
        {"12 (sleep) S 1 12", std::nullopt},
        {"12 sleep S 1 12 12 0 -1 4194560" + cola, std::nullopt},
        {"12 (sleep) S uno 12 12 0 -1 4194560" + cola, std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : casos) {
        const auto leido = Procesos::leerStat(c.texto);
        ASSERT_EQ(leido.has_value(), c.stat.has_value()) << c.texto;
        if (!leido) continue;
        EXPECT_EQ(leido->estado, c.stat->estado) << c.texto;
        EXPECT_EQ(leido->padre, c.stat->padre) << c.texto;
        EXPECT_EQ(leido->grupo, c.stat->grupo) << c.texto;
        EXPECT_EQ(leido->inicio, c.stat->inicio) << c.texto;
    }
    const auto propio = Procesos::statDe(::getpid());
    ASSERT_TRUE(propio);
    EXPECT_EQ(propio->padre, ::getppid());
    EXPECT_EQ(propio->grupo, ::getpgrp());
}

bool contiene(const std::vector<pid_t>& pids, pid_t pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

TEST(Procesos, LosRecorridosHallanLosHijosYElGrupo) {
    // A shell at the head of its own group with two sleeps of its own.
    auto proceso =
        Proceso::lanzar(Lanzamiento{"/bin/sh", {"-c", "sleep 1000 & sleep 1000 & wait"}, std::nullopt, std::nullopt});
    ASSERT_TRUE(proceso.ok());
    const pid_t shell = (*proceso)->pid();
    std::vector<pid_t> hijos;
    ASSERT_TRUE(prueba::iterarHasta(
        [&] {
            hijos = Procesos::hijos(shell);
            return hijos.size() == 2;
        },
        10));
    EXPECT_TRUE(std::is_sorted(hijos.begin(), hijos.end()));
    EXPECT_FALSE(contiene(hijos, shell));
    // The group is the shell and its sleeps, and nothing else: not this
    // process, which heads no group of the shell's.
    std::vector<pid_t> grupo = hijos;
    grupo.push_back(shell);
    std::sort(grupo.begin(), grupo.end());
    EXPECT_EQ(Procesos::delGrupo(shell), grupo);
    EXPECT_TRUE(Procesos::delGrupo(0).empty());
    EXPECT_TRUE(Procesos::delGrupo(-1).empty());
    // This process is among its parent's children and this user's processes,
    // and so is the shell.
    EXPECT_TRUE(contiene(Procesos::hijos(::getppid()), ::getpid()));
    EXPECT_TRUE(contiene(Procesos::hijos(::getpid()), shell));
    const auto propios = Procesos::propios();
    EXPECT_TRUE(contiene(propios, ::getpid()));
    EXPECT_TRUE(contiene(propios, shell));

    (*proceso)->senalar(SIGKILL);
    EXPECT_TRUE((*proceso)->esperar(10).has_value());
}

std::vector<pid_t> descendientes(pid_t pid) {
    std::vector<pid_t> todos;
    for (const pid_t h : Procesos::hijos(pid)) {
        todos.push_back(h);
        const auto mas = descendientes(h);
        todos.insert(todos.end(), mas.begin(), mas.end());
    }
    return todos;
}

bool algunoVivo(const std::vector<pid_t>& pids) {
    return std::any_of(pids.begin(), pids.end(), [](pid_t p) { return prueba::vivo(p); });
}

TEST(Procesos, MatarArbolNoDejaNingunProcesoDelArbol) {
    const auto fichero = prueba::raizAislada() / "arbol-pids";
    setenv("ARBOL_PIDS", fichero.c_str(), 1);
    // Each process is signalled by its own id through the parent links; no
    // group signal is sent.
    auto proceso = Proceso::lanzar(Lanzamiento{prueba::apoyoBin("arbol.sh"), {"4"}, std::nullopt, std::nullopt});
    ASSERT_TRUE(proceso.ok());
    const pid_t raiz = (*proceso)->pid();
    std::vector<pid_t> arbol;
    ASSERT_TRUE(prueba::iterarHasta(
        [&] {
            arbol = descendientes(raiz);
            return arbol.size() == 7;  // three more shells and four sleeps
        },
        10));
    arbol.push_back(raiz);
    Procesos::matarArbol(raiz);
    EXPECT_TRUE(prueba::iterarHasta([&] { return !algunoVivo(arbol); }, 10));
    // The root shell is signalled last: it either dies of it or, its
    // children gone first, returns from `wait` and ends on its own.
    const auto estado = (*proceso)->esperar(10);
    ASSERT_TRUE(estado.has_value()) << "La raíz del árbol sigue viva.";
    EXPECT_TRUE(*estado == SIGTERM || *estado == 0) << *estado;
    for (const pid_t p : arbol) EXPECT_FALSE(prueba::vivo(p)) << p;
}

}  // namespace
}  // namespace sorvenia
