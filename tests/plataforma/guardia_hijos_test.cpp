// No child outlives the application: the guardian program ends the groups it
// was told of once the application's end of its pipe closes (the
// application killed with SIGKILL included), and only those, only while
// their ids still name the announced processes; the sweep at the next start
// ends this user's processes marked with a run that no longer exists, and
// nothing else.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ayuda.h"
#include "espera.h"
#include "otra_cuenta.h"
#include "plataforma/descriptor.h"
#include "plataforma/guardia_hijos.h"
#include "plataforma/proceso.h"
#include "plataforma/procesos.h"

namespace sorvenia {
namespace {

constexpr double infinito = std::numeric_limits<double>::infinity();

std::shared_ptr<Proceso> lanzarOrden(const std::string& orden, Lanzamiento l = {}) {
    l.programa = "/bin/sh";
    l.argumentos = {"-c", orden};
    auto p = Proceso::lanzar(l);
    if (!p) throw std::runtime_error(p.fallo().mensaje);
    return *p;
}

std::uint64_t inicioDe(const std::shared_ptr<Proceso>& p) {
    const auto id = Procesos::identidad(p->pid());
    return id ? id->inicio : 0;
}

// Whether a process of group `grupo` other than a zombie still runs.
bool grupoVivo(pid_t grupo) {
    for (const pid_t pid : Procesos::propios()) {
        const auto s = Procesos::statDe(pid);
        if (s && s->grupo == grupo && s->estado != 'Z' && s->estado != 'X') return true;
    }
    return false;
}

// Past the shell: running the program whose environment counts.
bool esSleep(pid_t pid) { return Procesos::leer(pid, "cmdline").starts_with("sleep"); }

void acabar(const std::shared_ptr<Proceso>& p) {
    p->senalar(SIGKILL);
    p->esperar(infinito);
}

// The guardian program, reading the pipe whose writing end `tuberia` keeps.
struct Guardian {
    Tuberia tuberia = *crearTuberia();
    std::shared_ptr<Proceso> proceso;

    Guardian() {
        Lanzamiento l;
        l.programa = GUARDIA_BIN;
        l.entrada = tuberia.lectura.fd();
        proceso = *Proceso::lanzar(l);
        tuberia.lectura.cerrar();
    }
    void decir(const std::string& linea) const {
        const std::string texto = linea + "\n";
        ASSERT_EQ(::write(tuberia.escritura.fd(), texto.data(), texto.size()), static_cast<ssize_t>(texto.size()));
    }
    // Grace period 3 s, then SIGKILL: it ends within a few seconds.
    bool terminado() const { return proceso->esperar(prueba::holguraSegundos(30)).has_value(); }
};

TEST(GuardiaHijos, AlCerrarseLaTuberiaAcabaLoAnunciadoYNadaMas) {
    Guardian g;
    const auto grupo = lanzarOrden("sleep 1000 & exec sleep 1000");
    const auto sordo = lanzarOrden("trap '' TERM; exec sleep 1000");
    const auto suelto = lanzarOrden("exec sleep 1000");
    const auto olvidado = lanzarOrden("exec sleep 1000");
    const auto reusado = lanzarOrden("exec sleep 1000");
    g.decir("g " + std::to_string(grupo->pid()) + " " + std::to_string(inicioDe(grupo)));
    g.decir("g " + std::to_string(sordo->pid()) + " " + std::to_string(inicioDe(sordo)));
    g.decir("p " + std::to_string(suelto->pid()) + " " + std::to_string(inicioDe(suelto)));
    g.decir("g " + std::to_string(olvidado->pid()) + " " + std::to_string(inicioDe(olvidado)));
    g.decir("- " + std::to_string(olvidado->pid()));
    // As if the id had been reaped and taken by another process since.
    g.decir("g " + std::to_string(reusado->pid()) + " " + std::to_string(inicioDe(reusado) + 1));
    g.decir("basura que no es una orden");
    g.tuberia.escritura.cerrar();

    ASSERT_TRUE(g.terminado());
    EXPECT_EQ(grupo->esperar(0), SIGTERM);
    EXPECT_TRUE(prueba::iterarHasta([&] { return !grupoVivo(grupo->pid()); }, 20));
    EXPECT_EQ(sordo->esperar(0), SIGKILL);
    EXPECT_EQ(suelto->esperar(0), SIGTERM);
    EXPECT_TRUE(olvidado->enMarcha());
    EXPECT_TRUE(reusado->enMarcha());
    acabar(olvidado);
    acabar(reusado);
}

// What the kernel does when the application is killed: its end of the pipe
// closes with it, and the guardian ends its children.
TEST(GuardiaHijos, LaAplicacionMatadaDeGolpeNoDejaHijos) {
    Guardian g;
    Lanzamiento conTuberia;
    conTuberia.salida = g.tuberia.escritura.fd();
    const auto aplicacion = lanzarOrden("exec sleep 1000", conTuberia);
    const auto hijo = lanzarOrden("exec sleep 1000");
    g.decir("g " + std::to_string(hijo->pid()) + " " + std::to_string(inicioDe(hijo)));
    g.tuberia.escritura.cerrar();
    EXPECT_FALSE(g.proceso->esperar(0.5).has_value()) << "the guardian ended while the application lived";
    EXPECT_TRUE(hijo->enMarcha());

    aplicacion->senalar(SIGKILL);
    ASSERT_TRUE(g.terminado());
    EXPECT_EQ(hijo->esperar(0), SIGTERM);
}

// The mark every child of the application carries, and the sweep of the
// marked leftovers of runs that no longer exist.
class BarridoRestos : public ::testing::Test {
protected:
    static void SetUpTestSuite() { GuardiaHijos::arrancar(std::nullopt); }

    // A run that ended: a child that exited, read before it was reaped.
    static std::string ejecucionAcabada() {
        const auto p = lanzarOrden("exit 0");
        const auto retenido = p->retener();
        p->esperar(infinito);
        return std::to_string(p->pid()) + ":" + std::to_string(inicioDe(p));
    }

    static std::string marcaDe(pid_t pid) {
        const std::string entorno = Procesos::leer(pid, "environ");
        const std::string prefijo = std::string(GuardiaHijos::variableInstancia) + "=";
        for (std::size_t i = 0; i < entorno.size();) {
            const auto fin = std::min(entorno.find('\0', i), entorno.size());
            const auto entrada = entorno.substr(i, fin - i);
            if (entrada.starts_with(prefijo)) return entrada.substr(prefijo.size());
            i = fin + 1;
        }
        return "";
    }
};

TEST_F(BarridoRestos, CadaHijoLlevaLaMarcaDeSuEjecucionSalvoElQueSobrevive) {
    const std::string propia = GuardiaHijos::marca().value_or("=");
    Lanzamiento conOtraMarca;
    conOtraMarca.entorno = Entorno{{"PATH", "/usr/bin:/bin"}, {std::string(GuardiaHijos::variableInstancia), "1:2"}};
    const auto hijo = lanzarOrden("exec sleep 1000", conOtraMarca);
    auto libre = conOtraMarca;
    libre.sobrevivirALaAplicacion = true;
    const auto sobreviviente = lanzarOrden("exec sleep 1000", libre);
    ASSERT_TRUE(prueba::iterarHasta([&] { return esSleep(hijo->pid()); }, 20));
    EXPECT_EQ(marcaDe(hijo->pid()), propia.substr(propia.find('=') + 1));
    ASSERT_TRUE(prueba::iterarHasta([&] { return esSleep(sobreviviente->pid()); }, 20));
    EXPECT_EQ(marcaDe(sobreviviente->pid()), "");
    acabar(hijo);
    acabar(sobreviviente);
}

TEST_F(BarridoRestos, AcabaLosRestosDeEjecucionesQueYaNoExistenYNadaMas) {
    const std::string acabada = ejecucionAcabada();
    const auto conMarca = [](const std::string& valor) {
        Lanzamiento l;
        l.sobrevivirALaAplicacion = true;  // so that the test's mark stands
        return lanzarOrden("exec env " + std::string(GuardiaHijos::variableInstancia) + "='" + valor + "' sleep 1000",
                           l);
    };
    struct Caso {
        const char* que;
        std::shared_ptr<Proceso> proceso;
        bool acabado;
    };
    std::vector<Caso> casos = {
        {"a leftover of a run that ended", conMarca(acabada), true},
        {"a child of this run", lanzarOrden("exec sleep 1000"), false},
        {"a process without the mark",
         lanzarOrden("exec sleep 1000",
                     [] {
                         Lanzamiento l;
                         l.sobrevivirALaAplicacion = true;
                         return l;
                     }()),
         false},
        {"a mark that names no run", conMarca("no-es-una-ejecucion"), false},
        {"a mark of a process id alone", conMarca(acabada.substr(0, acabada.find(':'))), false},
    };
    for (const auto& c : casos)
        ASSERT_TRUE(prueba::iterarHasta([&] { return esSleep(c.proceso->pid()); }, 20)) << c.que;
    // Another account's leftover is never this user's to end.
    pid_t ajeno = -1;
    if (::getuid() == 0) {
        std::string marca = std::string(GuardiaHijos::variableInstancia) + "=" + acabada;
        ajeno = prueba::lanzarComoOtraCuenta([&] {
            char* const entorno[] = {marca.data(), nullptr};
            ::execle("/bin/sleep", "sleep", "1000", static_cast<char*>(nullptr), entorno);
            return 5;
        });
        ASSERT_TRUE(prueba::iterarHasta([&] { return Procesos::leer(ajeno, "cmdline").starts_with("sleep"); }, 20));
    }

    GuardiaHijos::barrerRestos(1.0);
    for (const auto& c : casos) {
        if (c.acabado) EXPECT_TRUE(c.proceso->esperar(prueba::holguraSegundos(10)).has_value()) << c.que;
        else EXPECT_TRUE(c.proceso->enMarcha()) << c.que;
        acabar(c.proceso);
    }
    if (ajeno > 0) {
        EXPECT_TRUE(prueba::vivo(ajeno));
        ::kill(ajeno, SIGKILL);
        ::waitpid(ajeno, nullptr, 0);
    }
}

}  // namespace
}  // namespace sorvenia
