// The local account service as the application runs it (the program
// cuenta-local, started when the preferences name its recorded address),
// wired to the account as the application wires it: when the service ends
// it is started again, and a program of another account that takes its port
// meanwhile gets nothing of the customer's. Its notice for the window comes
// only once it has not answered for the limit the test gives it, whether it
// ended or was stopped with its port still open, and goes once it answers.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>
#include <vector>

#include "comun/sistema/leer_fichero.h"
#include "comun/sistema/procesos.h"
#include "comun/sistema/sockets_tcp.h"
#include "cuenta/servicio_local.h"
#include "cuenta_local_bloqueable.h"
#include "cuenta_prueba.h"
#include "otra_cuenta.h"
#include "plataforma/ajustes.h"
#include "puertos_prueba.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

Tarea<void> nada() { co_return; }

class ServicioLocalApp : public prueba::CuentaPrueba {
protected:
    // A restart after an end comes back well within `sinRespuesta` seconds
    // (the product's limit before its notice, set by the test).
    explicit ServicioLocalApp(double sinRespuesta = prueba::holguraSegundos(5.0)) : sinRespuesta_(sinRespuesta) {}

    void SetUp() override {
        CuentaPrueba::SetUp();
        anaConectada();
        // The service's folder holds its record and, as "datos", the data of
        // the fixture's customers.
        fs::create_directories(carpetaServicio_);
        fs::create_directory_symlink(servicio.datos(), carpetaServicio_ / "datos");
        puerto_ = prueba::puertoLibre();
        std::ofstream(carpetaServicio_ / "servidor") << url(puerto_) << "\n";
        preferencias.fijar(Ajustes::servidor, url(puerto_));
        local_ =
            ServicioLocal::siHaceFalta(preferencias, programa_.programa(), nada(), carpetaServicio_, sinRespuesta_);
        ASSERT_TRUE(local_);
        Cuenta::Entorno entorno{.preferencias = &preferencias};
        entorno.antesDeLlamar = [l = local_] { return l->listo(); };
        entorno.alDireccionAjena = [l = local_] { l->direccionAjena(); };
        cuenta_ = esperarEnBucle(Cuenta::crear(std::move(entorno)));
        esperarEnBucle(local_->listo());
        ASSERT_TRUE(local_->propio()) << local_->fallo().value_or("");
        ASSERT_FALSE(local_->aviso());
        suscripcion_ = local_->observar([this] { avisos_.push_back(local_->aviso()); });
    }
    void TearDown() override {
        suscripcion_.cancelar();
        cuenta_.reset();
        local_.reset();
        CuentaPrueba::TearDown();
    }

    static std::string url(int puerto) { return "http://127.0.0.1:" + std::to_string(puerto); }

    // The account's calls work against the service: the customer and the
    // list come back without an error.
    void laCuentaResponde() {
        esperarEnBucle(cuenta_->refrescar());
        EXPECT_FALSE(cuenta_->error()) << *cuenta_->error();
        ASSERT_TRUE(cuenta_->cliente());
        EXPECT_EQ(cuenta_->cliente()->nombre, "Ana Pérez");
    }

    // Ends the service the application started and waits until it answers
    // again, as this user's, on its port.
    void terminarYEsperarOtro() {
        const auto antes = prueba::CuentaLocalBloqueable::hijo();
        ASSERT_TRUE(antes);
        ::kill(*antes, SIGKILL);
        ASSERT_TRUE(bombearHasta(
            [&] {
                const auto ahora = prueba::CuentaLocalBloqueable::hijo();
                return ahora && *ahora != *antes && SocketsTCP::escuchaPropia(puerto_) && !local_->aviso();
            },
            20s))
            << "not started again; " << local_->aviso().value_or("(sin aviso)");
        esperarEnBucle(local_->listo());
    }

    // The notice as the service words it: `colgado` when it runs but does
    // not answer, else with what the last failed start said (`fallo`); the
    // error output's file named when `conErrores`.
    std::string avisoEsperado(bool colgado, const std::string& fallo, bool conErrores) const {
        std::string texto = colgado ? "La cuenta de este ordenador no responde."
                                    : "La cuenta de este ordenador no responde y se está volviendo a abrir.";
        if (!fallo.empty()) texto += " " + fallo;
        texto +=
            " Tus cambios se guardan en este ordenador mientras tanto. Puedes esperar a que vuelva, o cerrar la "
            "aplicación y abrirla de nuevo.";
        if (conErrores) texto += " Sus mensajes de error están en " + (carpetaServicio_ / "errores").string() + ".";
        return texto;
    }

    const double sinRespuesta_;
    fs::path carpetaServicio_ = carpeta.ruta() / "cuenta-local";
    // The service's program, whose starts the test can make fail.
    prueba::CuentaLocalBloqueable programa_{carpeta.ruta()};
    std::vector<std::optional<std::string>> avisos_;  // aviso() at each change
    ServicioLocal::Suscripcion suscripcion_;
    int puerto_ = 0;
    std::shared_ptr<ServicioLocal> local_;
    std::shared_ptr<Cuenta> cuenta_;
};

// Ended from outside (a crash, the out-of-memory killer): started again on
// its port, and the account's calls go on. Back within the limit, so the
// window is never told: a notice would only flash by.
TEST_F(ServicioLocalApp, SeVuelveAAbrirCuandoTermina) {
    laCuentaResponde();
    terminarYEsperarOtro();
    EXPECT_TRUE(avisos_.empty()) << "a notice for a restart of a moment: " << avisos_.front().value_or("(quitado)");
    EXPECT_EQ(preferencias.leer(Ajustes::servidor), url(puerto_));
    laCuentaResponde();
}

// Ended over and over (a service that keeps crashing, or a user's `kill`
// in a loop): it is started again every time, the first few at once and
// then after a pause, and never given up on. Each comes back within the
// limit: no notice any time; the account works then.
TEST_F(ServicioLocalApp, SeVuelveAAbrirAunqueTermineAMenudo) {
    laCuentaResponde();
    constexpr int finales = 7;  // the sixth and seventh restarts come after a pause
    for (int i = 1; i <= finales; ++i) {
        SCOPED_TRACE("end " + std::to_string(i));
        terminarYEsperarOtro();
        ASSERT_TRUE(avisos_.empty()) << "a notice for a restart of a moment: " << avisos_.front().value_or("(quitado)");
    }
    laCuentaResponde();
}

// The same service with a short limit before its notice, so that a test
// sees it come.
class ServicioLocalAppBreve : public ServicioLocalApp {
protected:
    ServicioLocalAppBreve() : ServicioLocalApp(prueba::holguraSegundos(0.5)) {}
};

// Sends SIGCONT to a stopped process when the test leaves, however it
// leaves: a stopped service would not hear the SIGTERM of the teardown.
struct ContinuarAlSalir {
    pid_t pid;
    ~ContinuarAlSalir() { ::kill(pid, SIGCONT); }
};

// Stopped (SIGSTOP): its port stays open and the kernel takes connections
// there, but nothing answers them. Once it has not answered for the limit,
// the notice says it does not answer (it is not being started again: it
// did not end) and what the user can do, naming the error output's file
// only when that holds something; it goes once the service answers again,
// the same process, and the account's calls go on.
TEST_F(ServicioLocalAppBreve, ParadoConSuPuertoAbiertoAvisaHastaQueResponda) {
    laCuentaResponde();
    const auto hijo = prueba::CuentaLocalBloqueable::hijo();
    ASSERT_TRUE(hijo);
    const struct {
        const char* caso;
        const char* errores;  // what its error output holds
        bool nombrado;
    } casos[] = {
        {"nothing on its error output", "", false},
        {"a warning on its error output", "cuenta-local: aviso de prueba\n", true},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.caso);
        std::ofstream(carpetaServicio_ / "errores") << c.errores;
        ASSERT_TRUE(bombearHasta([&] { return !local_->aviso(); })) << *local_->aviso();
        ::kill(*hijo, SIGSTOP);
        const ContinuarAlSalir continuar{*hijo};
        ASSERT_TRUE(bombearHasta([&] { return local_->aviso().has_value(); }, 20s)) << "no notice while stopped";
        EXPECT_EQ(*local_->aviso(), avisoEsperado(true, "", c.nombrado));
        EXPECT_TRUE(SocketsTCP::escuchaPropia(puerto_)) << "its port is open all along";
        ::kill(*hijo, SIGCONT);
        ASSERT_TRUE(bombearHasta([&] { return !local_->aviso(); }, 20s)) << "answers again, the notice stays";
        EXPECT_EQ(prueba::CuentaLocalBloqueable::hijo(), hijo) << "a stopped service is not replaced";
    }
    laCuentaResponde();
}

// A start that fails (the service ends before it listens) is tried again,
// past the first few tries, until it answers; meanwhile the notice says what
// the service wrote when it failed, and where that is kept.
TEST_F(ServicioLocalAppBreve, UnArranqueFallidoSeReintentaHastaQueResponda) {
    programa_.bloquear(true);
    const auto antes = prueba::CuentaLocalBloqueable::hijo();
    ASSERT_TRUE(antes);
    ::kill(*antes, SIGKILL);
    // Beyond the five at once: at least two tries after a pause (each try
    // runs the program twice: on its port, then on any free one).
    ASSERT_TRUE(bombearHasta([&] { return programa_.fallidos() >= 14 && local_->aviso(); }, 20s))
        << "tries: " << programa_.fallidos() << "; " << local_->aviso().value_or("(sin aviso)");
    EXPECT_EQ(
        *local_->aviso(),
        avisoEsperado(false, std::string("No se ha podido abrir la cuenta local: ") + programa_.motivo + ".", true));
    programa_.bloquear(false);
    // On its port, or on a free one when the try on its port failed: the
    // preference follows.
    ASSERT_TRUE(bombearHasta([&] { return !local_->aviso(); }, 20s)) << *local_->aviso();
    const auto puerto = ServicioLocal::puertoSiEsLocal(preferencias.leer(Ajustes::servidor), carpetaServicio_);
    ASSERT_TRUE(puerto);
    EXPECT_TRUE(SocketsTCP::escuchaPropia(*puerto));
    laCuentaResponde();
}

// The pause before each restart of a row: the first five at once, then
// growing, and never longer than a minute however long the row.
TEST(ServicioLocal, PausaAntesDeReabrir) {
    const struct {
        int seguidos;
        double pausa;
    } casos[] = {{1, 0}, {5, 0}, {6, 0.25}, {7, 0.5}, {8, 1}, {13, 32}, {14, 60}, {1000, 60}};
    for (const auto& c : casos)
        EXPECT_DOUBLE_EQ(ServicioLocal::pausaAntesDeReabrir(c.seguidos), c.pausa) << c.seguidos << " in a row";
}

// Ended, and another account listens on its port before the application
// notices: that program gets no byte of a call (the key, a design); the
// service starts on a free port, the record and the preference follow it,
// and the account works there.
TEST_F(ServicioLocalApp, OtraCuentaEnSuPuertoNoRecibeNada) {
    if (::getuid() != 0) GTEST_SKIP() << "only root can act as another account";
    // No call before the end: a connection of ours still open to the ended
    // service would keep its port from the other account for a minute.
    const auto primero = prueba::CuentaLocalBloqueable::hijo();
    ASSERT_TRUE(primero);
    // The main loop does not run until the other account listens: the
    // application hears of the end only then.
    ::kill(*primero, SIGKILL);
    for (int i = 0; i < 2000 && !SocketsTCP::duenosDeEscucha(puerto_).empty(); ++i) std::this_thread::sleep_for(5ms);
    prueba::EscuchaAjena ajena(puerto_);
    ASSERT_TRUE(ajena.escuchando()) << "the other account could not listen there";
    ASSERT_FALSE(SocketsTCP::escuchaPropia(puerto_));

    // A call made now goes nowhere, or waits for the new service.
    esperarEnBucle(cuenta_->refrescar());
    if (cuenta_->error())
        EXPECT_EQ(*cuenta_->error(),
                  "En esa dirección de este ordenador escucha un programa de otro usuario, y no se le ha enviado nada.");
    ASSERT_TRUE(bombearHasta([&] { return preferencias.leer(Ajustes::servidor) != url(puerto_); }, 20s))
        << local_->fallo().value_or("(sin fallo)") << " salida: " << leerFichero(carpetaServicio_ / "salida").value_or("")
        << " errores: " << leerFichero(carpetaServicio_ / "errores").value_or("");
    const std::string nuevo = preferencias.leer(Ajustes::servidor);
    EXPECT_EQ(leerFichero(carpetaServicio_ / "servidor").value_or(""), nuevo + "\n");
    laCuentaResponde();

    EXPECT_TRUE(ajena.nadaRecibido()) << "the other account received: " << ajena.recibido();
}

}  // namespace
}  // namespace sorvenia
