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
// calls do not wait out a pause (they fail as with no answer).
//
// While it runs it is also asked, every few seconds, whether it answers: a
// listener alone says nothing of a process that is stopped (SIGSTOP) or
// stuck, whose port the kernel keeps taking connections on while the
// user's requests wait. Once the service has not answered for a couple of
// seconds (ended and not back yet, a start that failed, or a question left
// unanswered), aviso() says so for the window; a crash that is mended
// sooner never shows. It is cleared once the service answers again.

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
    // `sinRespuesta`: how long the service may go without answering before
    // aviso() says so (sinRespuestaEstandar() but in tests).
    static std::shared_ptr<ServicioLocal> siHaceFalta(Preferencias& preferencias,
                                                      std::optional<std::filesystem::path> programa, Tarea<void> antes,
                                                      std::filesystem::path carpeta = ServicioLocal::carpeta(),
                                                      double sinRespuesta = ServicioLocal::sinRespuestaEstandar());
    // Two seconds, times the test build's wait factor: a restart after a
    // crash takes well under a second, and a notice that flashes by for it
    // tells the user nothing they could act on.
    static double sinRespuestaEstandar();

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

    // Once the service has not answered for `sinRespuesta` seconds: the
    // sentence for the user (that it does not answer, and whether it is
    // being started again and what the last start said if it failed; that
    // their changes stay on this computer, and that they may wait or close
    // and open the application; where its error output is, when that file
    // holds anything). Nothing once it answers. Observers hear of each
    // change. Main thread.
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
    ServicioLocal(Llave, Preferencias& preferencias, std::filesystem::path programa, std::filesystem::path carpeta,
                  double sinRespuesta);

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
    // servicio_local_aviso.cpp: when the service does not answer.
    using Reloj = std::chrono::steady_clock;
    // It has not answered since `desde` (kept if earlier already):
    // `colgado` when it runs but did not answer a question, otherwise it
    // ended or a start failed. The notice comes `sinRespuesta_` after the
    // first such moment, or its text follows the change if shown.
    void noResponde(bool colgado, Reloj::time_point desde);
    // It answers: no notice, and none on its way.
    void respondio();
    // Puts the notice up once `segundos` have passed, with or without the
    // error output's file as it holds something then.
    static Tarea<void> avisarTras(std::weak_ptr<ServicioLocal> debil, double segundos);
    // Whether the error output holds anything now (erroresConAlgo_).
    Tarea<void> mirarErrores();
    // Asks the running service every `sinRespuesta_` whether it answers,
    // for as long as it exists.
    static Tarea<void> vigilar(std::weak_ptr<ServicioLocal> debil);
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
    const double sinRespuesta_;
    std::optional<Reloj::time_point> sinRespuestaDesde_;  // not answering since
    bool colgado_ = false;                                // it runs, but did not answer
    bool erroresConAlgo_ = false;                         // the error output, when last looked at
    TareaLanzada avisoPendiente_;
    TareaLanzada vigilancia_;
    std::optional<std::string> aviso_;
    Observadores<> observadores_;
};

}  // namespace sorvenia
