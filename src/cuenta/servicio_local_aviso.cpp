// When the local account service does not answer: the question asked of it
// while it runs, and the notice for the window once it has not answered for
// a while (see servicio_local.h).
#include <algorithm>
#include <system_error>

#include "comun/sistema/sockets_tcp.h"
#include "cuenta/servicio_local.h"
#include "plataforma/http.h"
#include "plataforma/modo_prueba.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;

constexpr double segundosSinRespuesta = 2.0;

// The cheapest question the service answers: the head of its front page,
// which reads nothing of the customers' data. It goes only to a listener of
// this user's; an answer of any status is an answer.
PeticionHTTP pregunta(int puerto, double segundos) {
    PeticionHTTP p;
    p.metodo = "HEAD";
    p.url = SocketsTCP::urlBucle(puerto);
    p.tiempoLimite = segundos;
    p.tiempoTotal = segundos;
    p.soloDeEsteUsuario = true;
    return p;
}

// Whether a file holds anything: the service's error output is worth
// naming only then (after a `kill` it is empty).
bool tieneAlgo(const fs::path& ruta) {
    std::error_code ec;
    const auto tamano = fs::file_size(ruta, ec);
    return !ec && tamano > 0;
}

double segundosHasta(std::chrono::steady_clock::time_point momento) {
    const std::chrono::duration<double> falta = momento - std::chrono::steady_clock::now();
    return std::max(0.0, falta.count());
}

}  // namespace

double ServicioLocal::sinRespuestaEstandar() { return segundosSinRespuesta * ModoPrueba::factorEspera(); }

Tarea<void> ServicioLocal::vigilar(std::weak_ptr<ServicioLocal> debil) {
    for (;;) {
        int puerto = 0;
        double segundos = 0;
        if (const auto servicio = debil.lock()) {
            segundos = servicio->sinRespuesta_;
        } else {
            co_return;
        }
        co_await dormir(segundos);
        if (const auto servicio = debil.lock()) {
            // A start under way answers for itself.
            if (servicio->asegurando_) continue;
            puerto = servicio->puerto_;
        } else {
            co_return;
        }
        const auto preguntado = Reloj::now();
        const auto respuesta = co_await pedirAsync(pregunta(puerto, segundos));
        const auto servicio = debil.lock();
        if (!servicio) co_return;
        if (servicio->asegurando_ || servicio->puerto_ != puerto) continue;
        if (respuesta) {
            servicio->respondio();
        } else if (respuesta.fallo().codigo == "conexion" || respuesta.fallo().codigo == "ajeno") {
            // Nothing of this user's listens there any more (a service not
            // started by this application ended, or another account took
            // the port): made sure again, as after an end.
            servicio->reasegurar();
        } else {
            servicio->noResponde(true, preguntado);
        }
    }
}

void ServicioLocal::noResponde(bool colgado, Reloj::time_point desde) {
    if (!sinRespuestaDesde_) sinRespuestaDesde_ = desde;
    colgado_ = colgado;
    avisoPendiente_.cancelar();
    const auto cuando =
        *sinRespuestaDesde_ + std::chrono::duration_cast<Reloj::duration>(std::chrono::duration<double>(sinRespuesta_));
    avisoPendiente_ = lanzar(avisarTras(weak_from_this(), segundosHasta(cuando)));
}

void ServicioLocal::respondio() {
    sinRespuestaDesde_.reset();
    colgado_ = false;
    avisoPendiente_.cancelar();
    ponerAviso(std::nullopt);
}

Tarea<void> ServicioLocal::avisarTras(std::weak_ptr<ServicioLocal> debil, double segundos) {
    if (segundos > 0) co_await dormir(segundos);
    fs::path errores;
    if (const auto servicio = debil.lock()) {
        // While a start is under way, or its pause, the file is the last
        // failed start's, as looked at then: the next start rewrites it.
        if (!servicio->asegurando_) errores = servicio->carpeta_ / "errores";
    } else {
        co_return;
    }
    std::optional<bool> conErrores;
    if (!errores.empty()) conErrores = co_await enSegundoPlano([errores] { return tieneAlgo(errores); });
    const auto servicio = debil.lock();
    if (!servicio || !servicio->sinRespuestaDesde_) co_return;
    if (conErrores) servicio->erroresConAlgo_ = *conErrores;
    servicio->ponerAviso(servicio->textoAviso());
}

Tarea<void> ServicioLocal::mirarErrores() {
    const fs::path errores = carpeta_ / "errores";
    erroresConAlgo_ = co_await enSegundoPlano([errores] { return tieneAlgo(errores); });
}

void ServicioLocal::ponerAviso(std::optional<std::string> aviso) {
    if (aviso == aviso_) return;
    aviso_ = std::move(aviso);
    observadores_.avisar();
}

std::string ServicioLocal::textoAviso() const {
    std::string texto = colgado_ ? "La cuenta de este ordenador no responde."
                                 : "La cuenta de este ordenador no responde y se está volviendo a abrir.";
    if (fallo_ && !colgado_) texto += " " + *fallo_;
    texto +=
        " Tus cambios se guardan en este ordenador mientras tanto. Puedes esperar a que vuelva, o cerrar la "
        "aplicación y abrirla de nuevo.";
    if (erroresConAlgo_) texto += " Sus mensajes de error están en " + (carpeta_ / "errores").string() + ".";
    return texto;
}

}  // namespace sorvenia
