// The local account service as the application runs it (the program
// cuenta-local, started when the preferences name its recorded address),
// wired to the account as the application wires it: when the service ends
// it is started again, and a program of another account that takes its port
// meanwhile gets nothing of the customer's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "comun/sistema/leer_fichero.h"
#include "comun/sistema/procesos.h"
#include "comun/sistema/sockets_tcp.h"
#include "cuenta/servicio_local.h"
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
        local_ = ServicioLocal::siHaceFalta(preferencias, fs::path(CUENTA_LOCAL_BIN), nada(), carpetaServicio_);
        ASSERT_TRUE(local_);
        Cuenta::Entorno entorno{.preferencias = &preferencias};
        entorno.antesDeLlamar = [l = local_] { return l->listo(); };
        entorno.alDireccionAjena = [l = local_] { l->direccionAjena(); };
        cuenta_ = esperarEnBucle(Cuenta::crear(std::move(entorno)));
        esperarEnBucle(local_->listo());
        ASSERT_TRUE(local_->propio()) << local_->fallo().value_or("");
    }
    void TearDown() override {
        cuenta_.reset();
        local_.reset();
        CuentaPrueba::TearDown();
    }

    static std::string url(int puerto) { return "http://127.0.0.1:" + std::to_string(puerto); }

    // The service the application started: this process's child.
    static std::optional<pid_t> hijoServicio() {
        for (const pid_t pid : Procesos::hijos(::getpid()))
            if (Procesos::leer(pid, "comm").starts_with("cuenta-local")) return pid;
        return std::nullopt;
    }

    // The account's calls work against the service: the customer and the
    // list come back without an error.
    void laCuentaResponde() {
        esperarEnBucle(cuenta_->refrescar());
        EXPECT_FALSE(cuenta_->error()) << *cuenta_->error();
        ASSERT_TRUE(cuenta_->cliente());
        EXPECT_EQ(cuenta_->cliente()->nombre, "Ana Pérez");
    }

    fs::path carpetaServicio_ = carpeta.ruta() / "cuenta-local";
    int puerto_ = 0;
    std::shared_ptr<ServicioLocal> local_;
    std::shared_ptr<Cuenta> cuenta_;
};

// Ended from outside (a crash, the out-of-memory killer): started again on
// its port, and the account's calls go on.
TEST_F(ServicioLocalApp, SeVuelveAAbrirCuandoTermina) {
    laCuentaResponde();
    const auto primero = hijoServicio();
    ASSERT_TRUE(primero);
    ::kill(*primero, SIGKILL);
    ASSERT_TRUE(bombearHasta(
        [&] {
            const auto ahora = hijoServicio();
            return ahora && *ahora != *primero && SocketsTCP::escuchaPropia(puerto_);
        },
        20s));
    EXPECT_EQ(preferencias.leer(Ajustes::servidor), url(puerto_));
    laCuentaResponde();
}

// Ended, and another account listens on its port before the application
// notices: that program gets no byte of a call (the key, a design); the
// service starts on a free port, the record and the preference follow it,
// and the account works there.
TEST_F(ServicioLocalApp, OtraCuentaEnSuPuertoNoRecibeNada) {
    if (::getuid() != 0) GTEST_SKIP() << "only root can act as another account";
    // No call before the end: a connection of ours still open to the ended
    // service would keep its port from the other account for a minute.
    const auto primero = hijoServicio();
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
