#pragma once
// The local account service (cuenta-local) as the application's own. When
// the "servidor" preference names the address recorded for it (the one
// scripts/run.sh sets up), the application makes sure the service answers
// there, started by the application itself when nothing does, and stops
// what it started when it quits (however it ends: a child of the
// application never outlives it). So every way of opening the application
// works, the desktop's menu entry included, not only the script.
//
// The service keeps its data, its recorded address and its output in one
// folder: ~/.local/share/SorveniaTarvel/cuenta-local/ ("datos", "servidor",
// "salida", "errores"). A port held by another account is never used: a
// program there would see the customer's key; the service then starts on a
// free port, and the record and the preference follow it.
//
// The service the application started is watched: when it ends (a crash,
// the kernel's out-of-memory killer, a `kill`), it is made sure again the
// same way, and the account's calls wait for that. So is any service when
// a call finds another account's program at its address (the call itself
// sent nothing: plataforma/http.h, soloDeEsteUsuario), and a start that
// failed. It is never given up on while the application runs: the first
// restarts in a row are immediate, later ones come after a pause that
// grows (pausaAntesDeReabrir), on a timer of the main loop; the account's
// calls do not wait out a pause (they fail as with no answer). Until it
// answers again, aviso() says so for the window.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "plataforma/adelanto.h"
#include "plataforma/observadores.h"
#include "plataforma/resultado.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class Preferencias;
class Proceso;

class ServicioLocal : public std::enable_shared_from_this<ServicioLocal> {
public:
    // The service's folder.
    static std::filesystem::path carpeta();
    // The port of the address recorded for the service, when `servidor` is
    // that address; nothing otherwise (another account site).
    static std::optional<int> puertoSiEsLocal(std::string_view servidor, const std::filesystem::path& carpeta);

    // Starts making sure the service answers, when the preferences name it;
    // nothing when they name another site. `programa`: the service's
    // program (cuenta-local beside the application's). `antes` is awaited
    // first: the sweep of an earlier run's leftovers, which may end a
    // service that run left behind. Main thread.
    static std::shared_ptr<ServicioLocal> siHaceFalta(Preferencias& preferencias,
                                                      std::optional<std::filesystem::path> programa,
                                                      Tarea<void> antes,
                                                      std::filesystem::path carpeta = ServicioLocal::carpeta());

    ~ServicioLocal();
    ServicioLocal(const ServicioLocal&) = delete;
    ServicioLocal& operator=(const ServicioLocal&) = delete;

    // Resumes once the service answers or the start under way failed (then
    // the account's calls fail with their own sentences, and fallo() says
    // why); a pause before the next start is not waited for.
    Tarea<void> listo() const { return arranque_.esperar(); }
    const std::optional<std::string>& fallo() const { return fallo_; }
    // Whether this application started the service (and stops it).
    bool propio() const { return proceso_ != nullptr; }
    // An account call found a program of another account at the service's
    // address: the service is made sure again (once at a time). Main
    // thread.
    void direccionAjena();

    // While the service does not answer after it ended or a start failed:
    // the sentence for the user (it is being started again; what the last
    // start said, if it failed; where its error output is kept). Nothing
    // once it answers. Observers hear of each change. Main thread.
    const std::optional<std::string>& aviso() const { return aviso_; }
    using Suscripcion = Observadores<>::Suscripcion;
    [[nodiscard]] Suscripcion observar(std::function<void()> observador) {
        return observadores_.observar(std::move(observador));
    }

    // The pause in seconds before the start that follows the `seguidos`-th
    // end (or failed start) in a row: none for the first five, then a
    // quarter of a second doubling up to a minute. A service that ran a
    // minute before it ended starts a new row.
    static double pausaAntesDeReabrir(int seguidos);

    struct Llave {};
    ServicioLocal(Llave, Preferencias& preferencias, std::filesystem::path programa, std::filesystem::path carpeta);

private:
    // `antes`, then comprobarYArrancar, with asegurando_ set meanwhile;
    // then clears the notice, or makes sure again when nothing answers.
    Tarea<void> asegurar(Tarea<void> antes, int puerto);
    // Whether this user's service answers at `puerto`, started there when
    // nothing listens, or on a free port when another account holds it.
    Tarea<bool> comprobarYArrancar(int puerto);
    // Makes sure again, unless that is under way: at once, or after the
    // row's pause. Sets the notice.
    void reasegurar();
    // Starts asegurar() now; the account's calls wait for it.
    void reabrir();
    // reabrir() after `segundos`, unless the service is gone by then.
    static Tarea<void> reabrirTras(std::weak_ptr<ServicioLocal> debil, double segundos);
    void ponerAviso(std::optional<std::string> aviso);
    std::string textoAviso() const;
    // A service this application started has ended (maybe not the one it
    // runs now). Main thread.
    void terminado();
    struct Arrancado {
        int puerto = 0;
        std::shared_ptr<Proceso> proceso;
    };
    // Starts the service on `puerto` (0: any free one) and waits for it to
    // say where it listens; the port it took, or the sentence for the user.
    // Blocks: on a worker.
    Resultado<Arrancado> arrancar(int puerto);
    // Records the address the service moved to (the preference follows on
    // the main thread). Blocks: on a worker.
    void anotar(int puerto) const;

    Preferencias& preferencias_;
    const std::filesystem::path programa_;
    const std::filesystem::path carpeta_;
    std::shared_ptr<Proceso> proceso_;
    std::optional<std::string> fallo_;
    Adelanto<void> arranque_;
    int puerto_ = 0;           // where the service is to answer now
    bool asegurando_ = false;  // an asegurar() or the pause before it is under way
    int seguidos_ = 0;         // ends and failed starts in a row
    std::chrono::steady_clock::time_point intentoEn_;  // the last start's
    TareaLanzada pausa_;
    std::optional<std::string> aviso_;
    Observadores<> observadores_;
};

}  // namespace sorvenia
