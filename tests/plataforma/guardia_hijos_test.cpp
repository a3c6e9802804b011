// No child outlives the application: the guardian program ends the groups it
// was told of once the application's end of its pipe closes (the
// application killed with SIGKILL included), and only those, only while
// their ids still name the announced processes; the run's record holds what
// was announced, and the sweep at the next start ends what a dead run's
// record names and still runs as announced, and nothing else: not what
// merely descends from a child, not what carries an old run's mark.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "ayuda.h"
#include "comun/sistema/leer_fichero.h"
#include "comun/sistema/procesos.h"
#include "comun/sistema/registro_ejecucion.h"
#include "espera.h"
#include "esperar_bucle.h"
#include "otra_cuenta.h"
#include "plataforma/carpetas.h"
#include "plataforma/descriptor.h"
#include "plataforma/guardia_hijos.h"
#include "plataforma/proceso.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using RegistroEjecucion::Anunciado;

constexpr double infinito = std::numeric_limits<double>::infinity();

std::shared_ptr<Proceso> lanzarOrden(const std::string& orden, Lanzamiento l = {}) {
    l.programa = "/bin/sh";
    l.argumentos = {"-c", orden};
    auto p = Proceso::lanzar(l);
    if (!p) throw std::runtime_error(p.fallo().mensaje);
    return *p;
}

// A child that is not announced to any run (when this test process is one).
std::shared_ptr<Proceso> sinAnunciar(const std::string& orden) {
    Lanzamiento l;
    l.sobrevivirALaAplicacion = true;
    return lanzarOrden(orden, l);
}

std::uint64_t inicioDe(const std::shared_ptr<Proceso>& p) {
    const auto id = Procesos::identidad(p->pid());
    return id ? id->inicio : 0;
}

Procesos::Identidad identidadDe(const std::shared_ptr<Proceso>& p) { return {p->pid(), inicioDe(p)}; }

Anunciado grupoDe(const std::shared_ptr<Proceso>& p) { return {identidadDe(p), true}; }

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

// The guardian program, reading the pipe whose writing end `tuberia` keeps,
// with the run's record `registro` when one is given.
struct Guardian {
    Tuberia tuberia = *crearTuberia();
    std::shared_ptr<Proceso> proceso;

    explicit Guardian(const std::optional<fs::path>& registro = std::nullopt) {
        Lanzamiento l;
        l.programa = GUARDIA_BIN;
        if (registro) l.argumentos = {registro->string()};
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
    // Ignoring SIGTERM once it runs sleep, not before the shell got there.
    ASSERT_TRUE(prueba::iterarHasta([&] { return esSleep(sordo->pid()); }, 20));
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

// A line lost on the way (a full pipe drops it) is still in the run's
// record: at its end the guardian ends what the record names as well, and
// removes the record, since the run is over.
TEST(GuardiaHijos, AlAcabarBarreElRegistroDeSuEjecucionYLoBorra) {
    auto carpeta = CarpetaTemporal::crear("registros-");
    ASSERT_TRUE(carpeta);
    const fs::path registro = carpeta->ruta() / "registro";
    const auto dicho = sinAnunciar("exec sleep 1000");
    const auto perdido = sinAnunciar("sleep 1000 & exec sleep 1000");
    std::ofstream(registro) << RegistroEjecucion::cabecera(RegistroEjecucion::arranqueActual())
                            << RegistroEjecucion::lineaAnuncio(grupoDe(dicho))
                            << RegistroEjecucion::lineaAnuncio(grupoDe(perdido));
    Guardian g(registro);
    g.decir("g " + std::to_string(dicho->pid()) + " " + std::to_string(inicioDe(dicho)));
    g.tuberia.escritura.cerrar();

    ASSERT_TRUE(g.terminado());
    EXPECT_EQ(dicho->esperar(0), SIGTERM);
    EXPECT_EQ(perdido->esperar(prueba::holguraSegundos(10)), SIGTERM);
    EXPECT_TRUE(prueba::iterarHasta([&] { return !grupoVivo(perdido->pid()); }, 20));
    EXPECT_FALSE(fs::exists(registro));
}

// This test process as the application's run: what it announces goes to
// its record, as it happens.
class RegistroDeLaEjecucion : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        carpeta_ = CarpetaTemporal::crear("registros-");
        ASSERT_TRUE(carpeta_);
        GuardiaHijos::arrancar(fs::path(GUARDIA_BIN), carpeta_->ruta() / "ejecuciones");
    }

    static std::vector<Anunciado> anunciados() {
        const auto fichero = GuardiaHijos::registro();
        if (!fichero) return {};
        const auto r = RegistroEjecucion::leer(leerFichero(*fichero).value_or(""));
        EXPECT_TRUE(r) << "the record reads as one";
        return r ? r->anunciados : std::vector<Anunciado>{};
    }
    static bool anunciado(const Anunciado& a) {
        const auto todos = anunciados();
        return std::find(todos.begin(), todos.end(), a) != todos.end();
    }
    static bool anunciadoElId(pid_t pid) {
        const auto todos = anunciados();
        return std::any_of(todos.begin(), todos.end(), [pid](const Anunciado& a) { return a.proceso.pid == pid; });
    }

    static inline Resultado<CarpetaTemporal> carpeta_ = Fallo{};
};

TEST_F(RegistroDeLaEjecucion, GuardaLoAnunciadoConSuInicioYOlvidaLoRecogido) {
    const auto fichero = GuardiaHijos::registro();
    ASSERT_TRUE(fichero);
    EXPECT_EQ(fichero->parent_path(), carpeta_->ruta() / "ejecuciones");
    EXPECT_EQ(fichero->filename(), RegistroEjecucion::nombreDe(*Procesos::identidad(::getpid())));
    struct stat st {};
    ASSERT_EQ(::stat(fichero->parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(::stat(fichero->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(RegistroEjecucion::leer(leerFichero(*fichero).value_or(""))->arranque,
              RegistroEjecucion::arranqueActual());

    const auto hijo = lanzarOrden("exec sleep 1000");
    const auto libre = sinAnunciar("exec sleep 1000");
    EXPECT_TRUE(anunciado(grupoDe(hijo)));
    EXPECT_FALSE(anunciadoElId(libre->pid())) << "a child meant to outlive the application is not announced";
    GuardiaHijos::vigilarProceso(libre->pid());
    EXPECT_TRUE(anunciado({identidadDe(libre), false}));

    acabar(hijo);
    EXPECT_FALSE(anunciadoElId(hijo->pid())) << "reaped, it is forgotten";
    GuardiaHijos::olvidar(libre->pid());
    EXPECT_FALSE(anunciadoElId(libre->pid()));
    acabar(libre);
}

// A long run starts thousands of short children: the record keeps only what
// is still announced, and stays far below what a sweep reads.
TEST_F(RegistroDeLaEjecucion, UnaEjecucionLargaNoHaceCrecerSuRegistro) {
    const auto fichero = GuardiaHijos::registro();
    ASSERT_TRUE(fichero);
    const auto hijo = lanzarOrden("exec sleep 1000");
    const auto corto = sinAnunciar("exec sleep 1000");
    for (int i = 0; i < 20000; ++i) {
        GuardiaHijos::vigilarProceso(corto->pid());
        GuardiaHijos::olvidar(corto->pid());
    }
    std::error_code ec;
    EXPECT_LT(fs::file_size(*fichero, ec), RegistroEjecucion::tamanoMaximo / 8);
    EXPECT_TRUE(anunciado(grupoDe(hijo)));
    EXPECT_FALSE(anunciadoElId(corto->pid()));
    GuardiaHijos::vigilarProceso(corto->pid());
    EXPECT_TRUE(anunciado({identidadDe(corto), false})) << "the record is still written after it was compacted";
    GuardiaHijos::olvidar(corto->pid());
    acabar(hijo);
    acabar(corto);
}

// The sweep at start, over records in a folder of the test's own.
class BarridoRestos : public ::testing::Test {
protected:
    void SetUp() override {
        auto c = CarpetaTemporal::crear("registros-");
        ASSERT_TRUE(c);
        carpeta_ = std::move(*c);
    }

    // A run that ended: a child that exited, read before it was reaped.
    static Procesos::Identidad ejecucionAcabada() {
        const auto p = lanzarOrden("exit 0");
        const auto retenido = p->retener();
        p->esperar(infinito);
        return identidadDe(p);
    }

    // A process carrying the mark that earlier releases gave every child
    // of a run: the run's id and start time in SORVENIA_INSTANCIA.
    static std::shared_ptr<Proceso> conMarca(const Procesos::Identidad& ejecucion) {
        return sinAnunciar("exec env SORVENIA_INSTANCIA=" + std::to_string(ejecucion.pid) + ":" +
                           std::to_string(ejecucion.inicio) + " sleep 1000");
    }

    void escribir(const std::string& nombre, const std::string& texto) const {
        std::ofstream(carpeta_.ruta() / nombre) << texto;
    }

    CarpetaTemporal carpeta_;
};

TEST_F(BarridoRestos, SoloAcabaLoQueAnuncioUnaEjecucionMuerta) {
    const std::string arranque = RegistroEjecucion::arranqueActual();
    ASSERT_FALSE(arranque.empty());
    const auto muerta = ejecucionAcabada();
    const auto malFormada = ejecucionAcabada();
    const auto deOtroArranque = ejecucionAcabada();
    ASSERT_NE(muerta, malFormada);
    ASSERT_NE(malFormada, deOtroArranque);
    const std::string viva = "viva";  // named below after a process that runs

    // What the record says of each case's process.
    enum class Dice { nada, grupo, suelto, otroInicio, olvidado };
    struct Caso {
        const char* que;
        std::shared_ptr<Proceso> proceso;
        std::string fichero;  // the record's file name ("viva": that of a run that exists)
        Dice dice;
        bool acabado;
    };
    const std::string deMuerta = RegistroEjecucion::nombreDe(muerta);
    const std::vector<Caso> casos = {
        {"a group the dead run announced", sinAnunciar("sleep 1000 & exec sleep 1000"), deMuerta, Dice::grupo, true},
        {"a lone process the dead run announced", sinAnunciar("exec sleep 1000"), deMuerta, Dice::suelto, true},
        {"a process started by hand with the dead run's mark", conMarca(muerta), deMuerta, Dice::nada, false},
        {"an id the dead run announced, now another process's", conMarca(muerta), deMuerta, Dice::otroInicio, false},
        {"announced, then forgotten", conMarca(muerta), deMuerta, Dice::olvidado, false},
        {"named by a record that does not read", conMarca(malFormada), RegistroEjecucion::nombreDe(malFormada),
         Dice::grupo, false},
        {"named by a record of another boot", conMarca(deOtroArranque), RegistroEjecucion::nombreDe(deOtroArranque),
         Dice::grupo, false},
        {"named by the record of a run that still exists", conMarca(muerta), viva, Dice::grupo, false},
        {"named by a file that is no run's record", conMarca(muerta), "notas", Dice::grupo, false},
    };
    for (const auto& c : casos)
        ASSERT_TRUE(prueba::iterarHasta([&] { return esSleep(c.proceso->pid()); }, 20)) << c.que;
    const auto& grupo = casos[0].proceso;
    ASSERT_TRUE(prueba::iterarHasta([&] { return Procesos::delGrupo(grupo->pid()).size() == 2; }, 20));
    const auto miembro = Procesos::identidad(Procesos::delGrupo(grupo->pid()).back());
    ASSERT_TRUE(miembro && miembro->pid != grupo->pid());

    // The records, each with its header and its cases' lines.
    std::map<std::string, std::string> registros;
    for (const std::string& nombre : {deMuerta, RegistroEjecucion::nombreDe(malFormada), viva, std::string("notas")})
        registros[nombre] = RegistroEjecucion::cabecera(arranque);
    registros[RegistroEjecucion::nombreDe(deOtroArranque)] =
        RegistroEjecucion::cabecera("00000000-0000-4000-8000-000000000000");
    for (const auto& c : casos) {
        auto& texto = registros[c.fichero];
        const auto id = identidadDe(c.proceso);
        if (c.dice == Dice::grupo) texto += RegistroEjecucion::lineaAnuncio({id, true});
        if (c.dice == Dice::suelto) texto += RegistroEjecucion::lineaAnuncio({id, false});
        if (c.dice == Dice::otroInicio) texto += RegistroEjecucion::lineaAnuncio({{id.pid, id.inicio + 1}, true});
        if (c.dice == Dice::olvidado)
            texto += RegistroEjecucion::lineaAnuncio({id, true}) + RegistroEjecucion::lineaOlvido(id.pid);
    }
    registros[RegistroEjecucion::nombreDe(malFormada)] += "basura\n";
    // The sweeping process itself is never signalled.
    registros[deMuerta] += RegistroEjecucion::lineaAnuncio({*Procesos::identidad(::getpid()), false});
    // Another account's process is never this user's to end.
    pid_t ajeno = -1;
    if (::getuid() == 0) {
        ajeno = prueba::lanzarComoOtraCuenta([] {
            ::execl("/bin/sleep", "sleep", "1000", static_cast<char*>(nullptr));
            return 5;
        });
        ASSERT_TRUE(prueba::iterarHasta([&] { return esSleep(ajeno); }, 20));
        registros[deMuerta] += RegistroEjecucion::lineaAnuncio({*Procesos::identidad(ajeno), true});
    }
    for (const auto& [nombre, texto] : registros)
        escribir(nombre == viva ? RegistroEjecucion::nombreDe(identidadDe(casos[7].proceso)) : nombre, texto);

    EXPECT_EQ(GuardiaHijos::barrerRestos(carpeta_.ruta(), 1.0), 3) << "the group's head and member, the lone one";
    for (const auto& c : casos) {
        if (c.acabado) EXPECT_TRUE(c.proceso->esperar(prueba::holguraSegundos(10)).has_value()) << c.que;
        else EXPECT_TRUE(c.proceso->enMarcha()) << c.que;
    }
    EXPECT_TRUE(prueba::iterarHasta([&] { return !Procesos::sigue(*miembro); }, 20)) << "the group's member";
    // The dead runs' records are gone, whatever they held; the others stay.
    for (const auto& nombre :
         {deMuerta, RegistroEjecucion::nombreDe(malFormada), RegistroEjecucion::nombreDe(deOtroArranque)})
        EXPECT_FALSE(fs::exists(carpeta_.ruta() / nombre)) << nombre;
    EXPECT_TRUE(fs::exists(carpeta_.ruta() / RegistroEjecucion::nombreDe(identidadDe(casos[7].proceso))));
    EXPECT_TRUE(fs::exists(carpeta_.ruta() / "notas"));
    for (const auto& c : casos) acabar(c.proceso);
    if (ajeno > 0) {
        EXPECT_TRUE(prueba::vivo(ajeno));
        ::kill(ajeno, SIGKILL);
        ::waitpid(ajeno, nullptr, 0);
    }
}

// The stand-in application (tests/apoyo/bin/aplicacion_con_hijos.cpp) with
// its record in `registros`, its one child running `orden`.
std::shared_ptr<Proceso> aplicacion(const fs::path& registros, const std::string& orden, bool esperar) {
    Lanzamiento l;
    l.programa = APLICACION_BIN;
    l.argumentos = {GUARDIA_BIN, registros.string(), orden};
    if (esperar) l.argumentos.push_back("esperar");
    l.sobrevivirALaAplicacion = true;
    auto p = Proceso::lanzar(l);
    if (!p) throw std::runtime_error(p.fallo().mensaje);
    return *p;
}

// The id a shell wrote to `fichero`, once it is there.
pid_t idEscrito(const fs::path& fichero) {
    pid_t pid = 0;
    prueba::iterarHasta(
        [&] {
            const auto texto = leerFichero(fichero).value_or("");
            return texto.ends_with('\n') && (pid = static_cast<pid_t>(std::stol(texto))) > 0;
        },
        20);
    return pid;
}

bool vacia(const fs::path& carpeta) {
    std::error_code ec;
    return fs::is_empty(carpeta, ec) || ec;
}

// A child of the run leaves a process of its own in a session of its own, as
// an agent's `nohup` or a terminal multiplexer's server does, and the run
// quits in order. That process was never announced: it is the user's, and
// the next start leaves it running. The run's record went with the run.
TEST_F(BarridoRestos, LoQueUnHijoDejoFueraDeSuGrupoSigueTrasUnaSalidaOrdenada) {
    const fs::path registros = carpeta_.ruta() / "ejecuciones";
    const fs::path fichero = carpeta_.ruta() / "dejado";
    const auto app = aplicacion(
        registros, "setsid nohup sleep 1000 </dev/null >/dev/null 2>&1 & echo $! > '" + fichero.string() + "'", false);
    ASSERT_EQ(app->esperar(prueba::holguraSegundos(30)), 0);
    const pid_t dejado = idEscrito(fichero);
    ASSERT_GT(dejado, 1);
    ASSERT_TRUE(prueba::iterarHasta([&] { return esSleep(dejado); }, 20));
    const auto identidad = *Procesos::identidad(dejado);
    EXPECT_TRUE(prueba::iterarHasta([&] { return vacia(registros); }, 30)) << "the guardian removes the record";

    GuardiaHijos::barrerRestos(registros, 1.0);
    EXPECT_TRUE(Procesos::sigue(identidad));
    if (Procesos::sigue(identidad)) ::kill(dejado, SIGKILL);
}

// The run killed outright with a group running: its guardian ends the
// group and removes the record; when the guardian was killed first, the
// group runs on until the next start ends it by the record.
TEST_F(BarridoRestos, LaEjecucionMatadaNoDejaLoQueAnuncio) {
    for (const bool sinGuardian : {false, true}) {
        SCOPED_TRACE(sinGuardian ? "the guardian killed first" : "the guardian alive");
        const fs::path registros = carpeta_.ruta() / (sinGuardian ? "sin" : "con");
        const fs::path cabeza = carpeta_.ruta() / (sinGuardian ? "cabeza-sin" : "cabeza-con");
        const fs::path miembro = carpeta_.ruta() / (sinGuardian ? "miembro-sin" : "miembro-con");
        const auto app = aplicacion(
            registros,
            "sleep 1000 & echo $! > '" + miembro.string() + "'; echo $$ > '" + cabeza.string() + "'; exec sleep 1000",
            true);
        const pid_t idCabeza = idEscrito(cabeza), idMiembro = idEscrito(miembro);
        ASSERT_TRUE(prueba::iterarHasta([&] { return esSleep(idCabeza) && esSleep(idMiembro); }, 20));
        const auto enGrupo = std::vector{*Procesos::identidad(idCabeza), *Procesos::identidad(idMiembro)};
        const fs::path registro = registros / RegistroEjecucion::nombreDe(identidadDe(app));
        ASSERT_TRUE(fs::exists(registro));
        const auto corre = [&] {
            return std::any_of(enGrupo.begin(), enGrupo.end(), [](const auto& p) { return Procesos::sigue(p); });
        };

        if (sinGuardian) {
            const auto hijos = Procesos::hijos(app->pid());
            const auto guardian = std::find_if(hijos.begin(), hijos.end(), [](pid_t pid) {
                return Procesos::leer(pid, "comm").starts_with("sorvenia-guard");
            });
            ASSERT_NE(guardian, hijos.end());
            ::kill(*guardian, SIGKILL);
            ASSERT_TRUE(prueba::iterarHasta([&] { return !prueba::vivo(*guardian); }, 20));
        }
        ::kill(app->pid(), SIGKILL);
        ASSERT_TRUE(app->esperar(prueba::holguraSegundos(10)).has_value());
        if (sinGuardian) {
            prueba::dejarCorrer(std::chrono::milliseconds(300));
            EXPECT_TRUE(Procesos::sigue(enGrupo[0]) && Procesos::sigue(enGrupo[1])) << "nothing ended them yet";
            EXPECT_TRUE(fs::exists(registro));
            EXPECT_EQ(GuardiaHijos::barrerRestos(registros, 1.0), 2);
        }
        EXPECT_TRUE(prueba::iterarHasta([&] { return !corre(); }, 20));
        EXPECT_TRUE(prueba::iterarHasta([&] { return !fs::exists(registro); }, 20));
        for (const auto& p : enGrupo)
            if (Procesos::sigue(p)) ::kill(p.pid, SIGKILL);
    }
}

}  // namespace
}  // namespace sorvenia
