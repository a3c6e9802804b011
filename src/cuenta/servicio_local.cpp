#include "cuenta/servicio_local.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "comun/sistema/leer_fichero.h"
#include "comun/sistema/sockets_tcp.h"
#include "plataforma/ajustes.h"
#include "plataforma/carpetas.h"
#include "plataforma/descriptor.h"
#include "plataforma/preferencias.h"
#include "plataforma/proceso.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view lineaEscuchando = "cuenta-local escuchando en ";
// How long the service may take to say it listens (it reads its data
// folder first; a busy machine is slow to start a program).
constexpr double segundosArranque = 20.0;
// The restarts in a row that come at once; a service that ran this long
// before it ended starts a new row.
constexpr int reiniciosSinPausa = 5;
constexpr auto finDeFila = std::chrono::seconds(60);
// The first pause and the longest: a service that cannot start is tried
// again and again, but not in a tight loop.
constexpr double primeraPausa = 0.25;
constexpr double pausaMaxima = 60.0;

Tarea<void> nada() { co_return; }

std::string direccion(int puerto) { return SocketsTCP::urlBucle(puerto, ""); }

// The port of "http://127.0.0.1:<port>", the only form the service and
// scripts/run.sh write.
std::optional<int> puertoDe(std::string_view url) {
    while (!url.empty() && (url.back() == '\n' || url.back() == '/')) url.remove_suffix(1);
    const std::string prefijo = "http://" + std::string(SocketsTCP::hostBucle) + ":";
    if (!url.starts_with(prefijo)) return std::nullopt;
    url.remove_prefix(prefijo.size());
    int puerto = 0;
    const auto [fin, ec] = std::from_chars(url.data(), url.data() + url.size(), puerto);
    if (ec != std::errc{} || fin != url.data() + url.size() || puerto <= 0 || puerto > 65535) return std::nullopt;
    return puerto;
}

// A file of the service's folder for the child's output, written anew.
int abrirSalida(const fs::path& ruta) { return ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600); }

// The last line of what the service wrote on its error output.
std::string ultimaLinea(const fs::path& ruta) {
    std::string texto = leerFichero(ruta).value_or("");
    while (!texto.empty() && texto.back() == '\n') texto.pop_back();
    const auto salto = texto.rfind('\n');
    return salto == std::string::npos ? texto : texto.substr(salto + 1);
}

}  // namespace

fs::path ServicioLocal::carpeta() { return Carpetas::aplicacion() / "cuenta-local"; }

std::optional<int> ServicioLocal::puertoSiEsLocal(std::string_view servidor, const fs::path& carpeta) {
    const auto anotada = leerFichero(carpeta / "servidor");
    if (!anotada) return std::nullopt;
    const auto puerto = puertoDe(*anotada);
    if (!puerto || puertoDe(servidor) != puerto) return std::nullopt;
    return puerto;
}

std::shared_ptr<ServicioLocal> ServicioLocal::siHaceFalta(Preferencias& preferencias, std::optional<fs::path> programa,
                                                          Tarea<void> antes, fs::path carpeta, double sinRespuesta) {
    const auto servidor = preferencias.leerSiHay(Ajustes::servidor);
    const auto puerto = servidor ? puertoSiEsLocal(*servidor, carpeta) : std::nullopt;
    if (!puerto) return nullptr;
    auto servicio =
        std::make_shared<ServicioLocal>(Llave{}, preferencias, programa.value_or(fs::path()), carpeta, sinRespuesta);
    servicio->puerto_ = *puerto;
    servicio->asegurando_ = true;
    servicio->intentoEn_ = std::chrono::steady_clock::now();
    servicio->arranque_ = Adelanto<void>(servicio->asegurar(std::move(antes), *puerto));
    servicio->vigilancia_ = lanzar(vigilar(servicio));
    return servicio;
}

ServicioLocal::ServicioLocal(Llave, Preferencias& preferencias, fs::path programa, fs::path carpeta,
                             double sinRespuesta)
    : preferencias_(preferencias),
      programa_(std::move(programa)),
      carpeta_(std::move(carpeta)),
      sinRespuesta_(sinRespuesta) {}

ServicioLocal::~ServicioLocal() {
    pausa_.cancelar();
    avisoPendiente_.cancelar();
    vigilancia_.cancelar();
    if (proceso_) proceso_->senalar(SIGTERM);
}

double ServicioLocal::pausaAntesDeReabrir(int seguidos) {
    if (seguidos <= reiniciosSinPausa) return 0;
    const int dobles = std::min(seguidos - reiniciosSinPausa - 1, 16);
    return std::min(pausaMaxima, std::ldexp(primeraPausa, dobles));
}

void ServicioLocal::direccionAjena() { reasegurar(); }

void ServicioLocal::terminado() {
    // The end of a start that failed, or of a service replaced since, is
    // not this one's.
    if (!proceso_ || proceso_->enMarcha()) return;
    proceso_.reset();
    std::fprintf(stderr, "sorvenia: la cuenta local se ha cerrado; se vuelve a abrir.\n");
    reasegurar();
}

void ServicioLocal::reasegurar() {
    if (asegurando_) return;
    asegurando_ = true;
    // A service that ran a minute since its start begins a new row.
    const auto ahora = std::chrono::steady_clock::now();
    if (ahora - intentoEn_ >= finDeFila) seguidos_ = 0;
    ++seguidos_;
    noResponde(false, ahora);
    const double pausa = pausaAntesDeReabrir(seguidos_);
    if (pausa <= 0) {
        reabrir();
        return;
    }
    std::fprintf(stderr, "sorvenia: la cuenta local no responde (%d veces seguidas); se vuelve a abrir en %g s.\n",
                 seguidos_, pausa);
    pausa_ = lanzar(reabrirTras(weak_from_this(), pausa));
}

void ServicioLocal::reabrir() {
    intentoEn_ = std::chrono::steady_clock::now();
    arranque_ = Adelanto<void>(asegurar(nada(), puerto_));
}

Tarea<void> ServicioLocal::reabrirTras(std::weak_ptr<ServicioLocal> debil, double segundos) {
    // A timer of the main loop; the service is held weakly meanwhile, so
    // that a pause under way keeps nothing alive at quit.
    co_await dormir(segundos);
    if (const auto servicio = debil.lock()) servicio->reabrir();
}

Tarea<void> ServicioLocal::asegurar(Tarea<void> antes, int puerto) {
    const auto yo = shared_from_this();
    co_await std::move(antes);
    const bool responde = co_await comprobarYArrancar(puerto);
    asegurando_ = false;
    if (responde) {
        respondio();
    } else {
        reasegurar();
    }
}

Tarea<bool> ServicioLocal::comprobarYArrancar(int puerto) {
    const auto yo = shared_from_this();
    // Already answering as this user's (the script's, or a second window of
    // this run): nothing to start. Another account's listener is never
    // talked to: the service goes to a free port instead.
    const auto duenos = co_await enSegundoPlano([puerto] { return SocketsTCP::duenosDeEscucha(puerto); });
    const bool nuestro = !duenos.empty() && std::ranges::all_of(duenos, [](uid_t u) { return u == ::getuid(); });
    if (nuestro) {
        fallo_.reset();
        co_return true;
    }
    const int pedido = duenos.empty() ? puerto : 0;
    auto arrancado = co_await enSegundoPlano([yo, pedido] { return yo->arrancar(pedido); });
    // Taken meanwhile by another program: any free port will do.
    if (!arrancado && pedido != 0) arrancado = co_await enSegundoPlano([yo] { return yo->arrancar(0); });
    if (!arrancado) {
        fallo_ = arrancado.fallo().mensaje;
        std::fprintf(stderr, "sorvenia: %s\n", fallo_->c_str());
        co_await mirarErrores();
        co_return false;
    }
    fallo_.reset();
    if (proceso_) proceso_->senalar(SIGTERM);
    proceso_ = std::move(arrancado->proceso);
    puerto_ = arrancado->puerto;
    if (arrancado->puerto == puerto) co_return true;
    const int nuevo = arrancado->puerto;
    co_await enSegundoPlano([yo, nuevo] { yo->anotar(nuevo); });
    preferencias_.fijar(Ajustes::servidor, direccion(nuevo));
    co_return true;
}

Resultado<ServicioLocal::Arrancado> ServicioLocal::arrancar(int puerto) {
    if (programa_.empty())
        return Fallo{
            "No se puede abrir la cuenta local: falta el programa cuenta-local junto a la aplicación. "
            "Vuelve a instalarla con scripts/run.sh.",
            "cuenta-local"};
    std::error_code ec;
    fs::create_directories(carpeta_ / "datos", ec);
    fs::permissions(carpeta_, fs::perms::owner_all, ec);
    const Descriptor salida(abrirSalida(carpeta_ / "salida"));
    const Descriptor errores(abrirSalida(carpeta_ / "errores"));
    if (!salida.abierto() || !errores.abierto())
        return Fallo{"No se puede abrir la cuenta local: no se puede escribir en " + carpeta_.string() + ".",
                     "cuenta-local"};
    // Its end is heard on the main thread (terminado). The service is held
    // weakly: once it is gone, the end is nobody's concern.
    auto alSalir = [debil = weak_from_this()](std::int32_t) {
        enPrincipal([debil] {
            if (const auto servicio = debil.lock()) servicio->terminado();
        });
    };
    Lanzamiento l;
    l.programa = programa_.string();
    l.argumentos = {"--datos", (carpeta_ / "datos").string(), "--puerto", std::to_string(puerto)};
    l.salida = salida.fd();
    l.errores = errores.fd();
    auto proceso = Proceso::lanzar(l, std::move(alSalir));
    if (!proceso) return proceso.fallo();
    const auto hasta = std::chrono::steady_clock::now() + std::chrono::duration<double>(segundosArranque);
    for (;;) {
        const std::string texto = leerFichero(carpeta_ / "salida").value_or("");
        if (const auto linea = texto.find(lineaEscuchando); linea != std::string::npos) {
            const auto resto = std::string_view(texto).substr(linea + lineaEscuchando.size());
            if (const auto escuchado = puertoDe(resto.substr(0, resto.find('\n'))))
                return Arrancado{*escuchado, std::move(*proceso)};
        }
        if ((*proceso)->esperar(0.05)) {
            const std::string motivo = ultimaLinea(carpeta_ / "errores");
            return Fallo{
                "No se ha podido abrir la cuenta local" + (motivo.empty() ? std::string() : ": " + motivo) + ".",
                "cuenta-local"};
        }
        if (std::chrono::steady_clock::now() >= hasta) {
            (*proceso)->senalar(SIGKILL);
            return Fallo{"La cuenta local no ha arrancado a tiempo.", "cuenta-local"};
        }
    }
}

void ServicioLocal::anotar(int puerto) const {
    const fs::path temporal = carpeta_ / "servidor.nuevo";
    if (FILE* f = std::fopen(temporal.c_str(), "w")) {
        std::fputs((direccion(puerto) + "\n").c_str(), f);
        std::fclose(f);
        std::error_code ec;
        fs::rename(temporal, carpeta_ / "servidor", ec);
    }
}

}  // namespace sorvenia
