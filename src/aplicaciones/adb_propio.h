#pragma once
// The device bridge's server, which must be this user's. The first `adb`
// command starts it as a daemon of its own on the bridge's port (5037, or
// ANDROID_ADB_SERVER_PORT), and every later command talks to whatever listens
// there. That port is on the loopback address, open to every account of the
// computer: a server another account runs there would list its own devices as
// the user's, receive the user's apps and feed the mirror its pictures. So
// no adb command runs while a listener of another account takes connections
// to 127.0.0.1 or ::1 on that port; the user gets a sentence instead.
//
// The application keeps the standard port rather than a port of its own:
// the user's Android Studio and terminal use that one, and two servers on
// two ports would fight over a phone plugged in by USB.
//
// A server one of our commands started, at any time, is stopped when no
// mobile object needs it any more and when the application quits; one that
// was already running (the user's, Android Studio's) is never touched. Every
// command has a time limit, the stop's `adb kill-server` included; a server
// of ours that does not end on it gets signals, found by its socket.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "aplicaciones/en_vivo.h"
#include "plataforma/resultado.h"
#include "plataforma/tarea.h"

namespace sorvenia::AdbPropio {

// How long the stop's `adb kill-server` may take.
inline constexpr double limiteParada = 10.0;
// How long quitting waits for commands in flight to end on their own before
// it stops them.
inline constexpr double esperaSalida = 3.0;

// Held while something may run adb: the last holder to go stops the
// servers this application started.
class Uso {
public:
    Uso();
    ~Uso();
    Uso(const Uso&) = delete;
    Uso& operator=(const Uso&) = delete;
};

// The port the server listens on for this process's environment.
int puerto();

// The sentence for a bridge's port that another account listens on, and
// the code of its Fallo.
std::string textoAjeno(int puerto);
inline constexpr std::string_view codigoAjeno = "adb-ajeno";

// One adb command's turn. Asked for where the command is decided (so that
// quitting knows about it before it runs), checked on the worker thread just
// before it runs, and given back when it has ended.
class Turno {
public:
    // Refused while the application quits.
    static Resultado<std::shared_ptr<Turno>> pedir(std::filesystem::path adb);
    ~Turno();
    Turno(const Turno&) = delete;
    Turno& operator=(const Turno&) = delete;

    // The server on the port is none yet or this user's; refused with
    // textoAjeno when another account listens there.
    Hecho comprobar();
    // The stop quitting uses for commands that have no owner of their own.
    const std::shared_ptr<ParadaEnVivo>& parada() const { return parada_; }

    struct Llave {};
    Turno(Llave, std::filesystem::path adb, int puerto, std::shared_ptr<ParadaEnVivo> parada);

private:
    const std::filesystem::path adb_;
    const int puerto_;
    const std::shared_ptr<ParadaEnVivo> parada_;
    bool comprobado_ = false;
    bool sinServidor_ = false;  // nothing listened when it was checked
};

// Runs `adb` with `argumentos` as enVivo does, within `limites` (a command
// without an owner's stop gets quitting's), once its turn allows it; the
// refusal's sentence when it does not. The turn is taken on the calling
// thread, the check and the command run on a worker.
Tarea<Resultado<FinEnVivo>> ejecutar(std::filesystem::path adb, std::vector<std::string> argumentos,
                                     LimitesEnVivo limites, std::function<void(std::string)> linea = {});

// The turn's check alone, for a program that talks to the server itself
// (the emulator registers with it when it starts).
Tarea<Hecho> comprobarPuerto(std::filesystem::path adb);

// Stops, on a worker thread, the servers this application started that
// still listen, and forgets them.
void pararLosNuestros();

// The application quits (blocks): no new command starts; the commands in
// flight are waited for `espera` seconds, then stopped (those without an
// owner; owners stop their own) and waited for; then every server our
// commands started is stopped, each `adb kill-server` limited to `limite`
// seconds. When one of our commands that found nothing listening ended
// before its server listened, any server process of this user's for the
// port is taken for the one it started (it may still be starting), except
// the one holding the user's own listener; pararLosNuestros does the same.
void alSalir(double espera = esperaSalida, double limite = limiteParada);

}  // namespace sorvenia::AdbPropio
