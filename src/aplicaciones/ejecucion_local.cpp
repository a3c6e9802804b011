#include "aplicaciones/ejecucion_local.h"

#include <csignal>
#include <vector>

#include "aplicaciones/en_vivo.h"
#include "aplicaciones/lecturas_ejecucion.h"
#include "comun/json_acotado.h"
#include "comun/sistema/procesos.h"
#include "comun/sistema/sockets_tcp.h"
#include "plataforma/descriptor.h"
#include "plataforma/http.h"
#include "plataforma/node.h"

namespace sorvenia {
namespace {

using Tipo = EstadoEjecucion::Tipo;

// Every run object alive, for the quit.
std::vector<std::weak_ptr<EjecucionLocal>>& vivas() {
    static std::vector<std::weak_ptr<EjecucionLocal>> lista;
    return lista;
}

// The project's package.json within its bounds; empty when missing or beyond them.
std::string leerPaquete(const std::filesystem::path& ruta) {
    return JsonAcotado::bytesDe(ruta, LecturasEjecucion::limitesPaquete.bytes).value_or("");
}

// Reads the server's output on a worker until end of file, each chunk
// handed to the run on the main thread.
void leerSalidaServidor(std::shared_ptr<Descriptor> tuberia, std::weak_ptr<EjecucionLocal> debil,
                        std::function<void(std::weak_ptr<EjecucionLocal>, std::string)> anotar) {
    DecodificadorUtf8 decodificador;
    std::string bloque;
    while (leerAlgo(tuberia->fd(), bloque)) {
        std::string texto = decodificador.anadir(bloque);
        bloque.clear();
        if (!texto.empty()) enPrincipal([debil, anotar, texto = std::move(texto)] { anotar(debil, texto); });
    }
    if (std::string resto = decodificador.terminar(); !resto.empty())
        enPrincipal([debil, anotar, resto = std::move(resto)] { anotar(debil, resto); });
}

}  // namespace

EjecucionLocal::Tiempos EjecucionLocal::tiempos;

std::shared_ptr<EjecucionLocal> EjecucionLocal::crear(std::filesystem::path carpeta) {
    auto ejecucion = std::make_shared<EjecucionLocal>(Llave{}, std::move(carpeta));
    auto& lista = vivas();
    std::erase_if(lista, [](const auto& d) { return d.expired(); });
    lista.push_back(ejecucion);
    return ejecucion;
}

EjecucionLocal::EjecucionLocal(Llave, std::filesystem::path carpeta) : carpeta_(std::move(carpeta)) {}

// Nothing could stop a server whose owner is gone: it goes with its owner.
EjecucionLocal::~EjecucionLocal() { soltarServidor(); }

void EjecucionLocal::pararTodas() {
    for (const auto& debil : std::vector(vivas()))
        if (auto ejecucion = debil.lock()) ejecucion->parar();
}

void EjecucionLocal::enviar(Tipo tipo, std::string texto) const {
    EstadoEjecucion estado;
    estado.tipo = tipo;
    estado.texto = std::move(texto);
    enviar(estado);
}

std::string EjecucionLocal::direccion() const { return SocketsTCP::urlBucle(puerto_); }

std::map<std::string, std::string> EjecucionLocal::entornoLocal() const {
    Entorno entorno = entornoPropio();
    entorno["PATH"] = pathParaNode();
    entorno["PORT"] = std::to_string(puerto_);
    entorno["HOST"] = SocketsTCP::hostBucle;
    entorno["DATA_DIR"] = std::filesystem::absolute(carpeta_ / "datos").string();
    entorno["NODE_ENV"] = "development";
    entorno["npm_config_update_notifier"] = "false";
    entorno["npm_config_fund"] = "false";
    return entorno;
}

void EjecucionLocal::anotar(std::string_view texto) {
    registro_.anotar(texto);
    enviar(Tipo::registro, registro_.ultimas(60));
}

void EjecucionLocal::parar() { soltarServidor(); }

void EjecucionLocal::soltarServidor() {
    const auto proceso = std::exchange(servidor_, nullptr);
    if (!proceso) return;
    Procesos::matarArbol(proceso->pid());
    // The group too, while its leader is unreaped: a descendant that left
    // the tree by losing its parent still belongs to it.
    proceso->senalar(SIGTERM);
}

bool EjecucionLocal::lanzarServidor(const std::string& npm) {
    auto tuberia = crearTuberia();
    if (!tuberia) {
        enviar(Tipo::parada, "No arranca: " + tuberia.fallo().mensaje);
        return false;
    }
    // Filled right after the launch, on this thread; the end handler's
    // main-thread half runs later and compares it with the stored server.
    auto celda = std::make_shared<std::weak_ptr<Proceso>>();
    std::weak_ptr<EjecucionLocal> debil = weak_from_this();
    const Lanzamiento lanzamiento{
        npm, {"start", "--silent"}, carpeta_, entornoLocal(), -1, tuberia->escritura.fd(), tuberia->escritura.fd(),
        true};
    auto proceso = Proceso::lanzar(lanzamiento, [debil, celda](std::int32_t estado) {
        enPrincipal([debil, celda, estado] {
            const auto p = celda->lock();
            if (auto e = debil.lock(); e && p) e->alTerminarServidor(p.get(), estado);
        });
    });
    tuberia->escritura.cerrar();
    if (!proceso) {
        enviar(Tipo::parada, "No arranca: " + proceso.fallo().mensaje);
        return false;
    }
    *celda = *proceso;
    auto lectura = std::make_shared<Descriptor>(std::move(tuberia->lectura));
    enTrabajador([lectura, debil] {
        leerSalidaServidor(lectura, debil, [](std::weak_ptr<EjecucionLocal> d, std::string texto) {
            if (auto e = d.lock()) e->anotar(texto);
        });
    });
    // A server that an overlapping run stored meanwhile is stopped, never
    // left running with nothing to stop it.
    soltarServidor();
    servidor_ = *proceso;
    return true;
}

void EjecucionLocal::alTerminarServidor(const Proceso* proceso, std::int32_t estado) {
    if (servidor_.get() != proceso) return;  // stopped or replaced by us
    servidor_.reset();
    if (arrancando_ && perdioSuPuerto()) {
        sinPuerto_ = proceso;  // its start tries another port
        return;
    }
    arrancando_ = false;
    enviar({.tipo = Tipo::parada, .texto = registro_.ultimas(30), .codigo = estado});
}

// A free port is only ours once the server listens on it: another program
// can take it in between, and the server then fails to listen and ends.
bool EjecucionLocal::perdioSuPuerto() const { return SocketsTCP::puertoLibre(puerto_) != puerto_; }

Tarea<void> EjecucionLocal::arrancar() { return correrArranque(weak_from_this()); }

Tarea<void> EjecucionLocal::correrArranque(std::weak_ptr<EjecucionLocal> debil) {
    auto yo = debil.lock();
    if (!yo) co_return;
    yo->soltarServidor();
    const auto carpeta = yo->carpeta_;
    std::error_code ec;
    if (!std::filesystem::exists(carpeta / "package.json", ec)) {
        yo->enviar(Tipo::sinApp);
        co_return;
    }
    yo.reset();
    const auto node = co_await buscarNode();
    if (!(yo = debil.lock())) co_return;
    if (!node) {
        yo->enviar(Tipo::sinNode, textoSinNode);
        co_return;
    }
    yo->puerto_ = SocketsTCP::puertoLibre(puertoInicial);
    yo->registro_.vaciar();
    const std::string npm = npmJuntoA(node->ruta);

    const bool instalar = !std::filesystem::exists(carpeta / "node_modules", ec) &&
                          LecturasEjecucion::hayDependencias(leerPaquete(carpeta / "package.json"));
    if (instalar) {
        yo->enviar(Tipo::instalando);
        auto entorno = yo->entornoLocal();
        yo.reset();
        const auto fin =
            co_await enVivo(npm, {"install", "--no-audit"}, carpeta, std::move(entorno), [debil](std::string linea) {
                enPrincipal([debil, linea = std::move(linea)] {
                    if (auto e = debil.lock()) e->anotar(linea);
                });
            });
        // The lines were handed to the main thread before this resumes.
        if (!(yo = debil.lock())) co_return;
        if (fin.estado != 0) {
            yo->enviar(Tipo::parada, yo->registro_.ultimas(30));
            co_return;
        }
    }
    yo->enviar(Tipo::arrancando);
    yo.reset();
    co_await lanzarYEsperar(debil, npm, node->version);
}

Tarea<void> EjecucionLocal::lanzarYEsperar(std::weak_ptr<EjecucionLocal> debil, std::string npm, std::string version) {
    constexpr int intentosDePuerto = 3;
    auto yo = debil.lock();
    for (int intento = 1; yo; ++intento) {
        yo->arrancando_ = true;
        if (!yo->lanzarServidor(npm)) {
            yo->arrancando_ = false;
            co_return;
        }
        auto proceso = yo->servidor_;
        const std::string base = yo->direccion();
        const int puerto = yo->puerto_;
        yo.reset();
        co_await esperarSalud(debil, proceso, base, puerto, version);
        // Only this start's own server, which is still held here so that
        // no later one can share its address.
        if (!(yo = debil.lock()) || yo->sinPuerto_ != proceso.get()) co_return;
        yo->sinPuerto_ = nullptr;
        if (intento == intentosDePuerto) {
            yo->arrancando_ = false;
            yo->enviar(Tipo::parada, yo->registro_.ultimas(30));
            co_return;
        }
        yo->anotar("(otro programa ha ocupado el puerto " + std::to_string(puerto) + "; se prueba con otro)\n");
        yo->puerto_ = SocketsTCP::puertoLibre(puerto + 1);
    }
}

// Whether the app answers 200 on "/salud".
Tarea<bool> EjecucionLocal::responde(std::string base, double limite) {
    PeticionHTTP peticion;
    peticion.url = base + "salud";
    peticion.tiempoLimite = limite;
    peticion.tiempoTotal = limite;
    peticion.limiteBytes = 1 << 20;
    peticion.cortarAlLimite = true;
    const auto respuesta = co_await pedirAsync(std::move(peticion));
    co_return respuesta && respuesta->status == 200;
}

Tarea<void> EjecucionLocal::esperarSalud(std::weak_ptr<EjecucionLocal> debil, std::shared_ptr<Proceso> proceso,
                                         std::string base, int puerto, std::string version) {
    const auto sigue = [&] {
        auto e = debil.lock();
        return e && e->servidor_ == proceso ? e : nullptr;
    };
    const Tiempos t = tiempos;
    for (int intento = 0;;) {
        if (!sigue()) co_return;
        // A port on this computer is open to every account and program: only
        // a listener of the server's own process group is the app. Another
        // one there (it took the port before our server could) is never
        // asked, nor shown as the app; our server then ends on its own.
        const pid_t grupo = proceso->pid();
        const bool propia =
            co_await enSegundoPlano([grupo, puerto] { return SocketsTCP::escuchaDelGrupo(grupo, puerto).has_value(); });
        if (propia && co_await responde(base, t.limitePeticion)) {
            if (auto e = sigue()) {
                e->arrancando_ = false;
                e->enviar({.tipo = Tipo::enMarcha, .url = base, .node = version});
            }
            co_return;
        }
        co_await dormir(t.pausa);
        if (++intento >= t.intentos) {
            auto e = sigue();
            if (!e) co_return;
            e->arrancando_ = false;
            e->enviar(Tipo::parada, e->registro_.ultimas(30) + "\n(no responde en /salud en 20 s)");
            e->soltarServidor();
            co_return;
        }
    }
}

Tarea<std::pair<bool, std::string>> EjecucionLocal::comprobar() { return correrPruebas(weak_from_this()); }

Tarea<std::pair<bool, std::string>> EjecucionLocal::correrPruebas(std::weak_ptr<EjecucionLocal> debil) {
    const auto node = co_await buscarNode();
    auto yo = debil.lock();
    if (!node || !yo) co_return std::pair<bool, std::string>{false, "Falta Node.js en este ordenador."};
    if (!LecturasEjecucion::hayPruebas(leerPaquete(yo->carpeta_ / "package.json"))) {
        yo->enviar(Tipo::sinPruebas, "Esta aplicación aún no tiene pruebas.");
        co_return std::pair<bool, std::string>{false, "sin pruebas"};
    }
    yo->enviar(Tipo::pruebasEmpiezan);
    auto entorno = yo->entornoLocal();
    entorno["NODE_ENV"] = "test";
    const auto carpeta = yo->carpeta_;
    yo.reset();
    const auto fin = co_await enVivo(npmJuntoA(node->ruta), {"test", "--silent"}, carpeta, std::move(entorno),
                                     [debil](std::string linea) {
                                         enPrincipal([debil, linea = std::move(linea)] {
                                             if (auto e = debil.lock()) e->enviar(Tipo::lineaPrueba, linea);
                                         });
                                     });
    if ((yo = debil.lock())) yo->enviar({.tipo = Tipo::pruebasAcaban, .pasaron = fin.estado == 0});
    co_return std::pair<bool, std::string>{fin.estado == 0, fin.salida};
}

}  // namespace sorvenia
