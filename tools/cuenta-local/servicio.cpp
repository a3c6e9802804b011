#include "servicio.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <variant>

#include "compresion.h"
#include "comun/servidor_http/servidor_http.h"
#include "cuerpo_admitido.h"
#include "estado.h"
#include "guardia_rutas.h"
#include "lectura_peticion.h"
#include "rutas.h"

namespace sorvenia::cuenta_local {
namespace {

// Answers smaller than this go as they are: compressing them saves nothing.
constexpr std::size_t comprimirDesde = 1024;

// The answer as the server sends it: gzip-compressed when the client takes
// it and the type is worth it. A file goes as it is, from the disk:
// compressing it would mean reading it whole into memory.
RespuestaServidor servida(Respuesta r, std::string_view cabecera) {
    RespuestaServidor s;
    s.estado = estadoHTTP(r.status);
    s.tipo = std::move(r.tipo);
    s.cabeceras = std::move(r.cabeceras);
    s.cuerpo = std::move(r.cuerpo);
    s.fuente = std::move(r.fichero);
    if (s.fuente || s.cuerpo.empty() || !tipoComprimible(s.tipo)) return s;
    s.cabeceras.emplace_back("Vary", "Accept-Encoding");
    if (s.cuerpo.size() >= comprimirDesde && aceptaGzip(primerValor(cabecera, "accept-encoding"))) {
        if (auto comprimido = comprimirGzip(s.cuerpo)) {
            s.cuerpo = std::move(*comprimido);
            s.cabeceras.emplace_back("Content-Encoding", "gzip");
        }
    }
    return s;
}

// The bounds of what the service reads of one request, above its own
// check of the headers (cuerpo_admitido.h). A browser's head, cookies and
// all, takes a few KiB in some 20 lines.
LimitesServidorHTTP limitesCuenta(const AjustesCuentaLocal& ajustes) {
    LimitesServidorHTTP l;
    if (ajustes.inactividad) l.inactividad = *ajustes.inactividad;
    l.bytesCabecera = 64 * 1024;
    l.lineasCabecera = 100;
    // Before the check: the header block and what came with it.
    l.bytesPeticion = 1024 * 1024;
    // Room for one keyed body of the largest size besides everyone else.
    l.memoria = cuerpoConClave + 64u * 1024u * 1024u;
    l.hilos = 1;
    return l;
}

}  // namespace

struct CuentaLocal::Impl {
    // The service on the local HTTP server: the check before the body and
    // the answers run on the server's workers, which they may hold (a
    // switch's stall, the data's lock).
    class Manejador final : public ManejadorHTTP {
    public:
        explicit Manejador(Impl& impl) : impl_(impl) {}
        bool compruebaCabecera() const override { return true; }
        Admision comprobar(std::string_view cabecera, const CabecerasLeidas& lista) override {
            return impl_.comprobar(cabecera, lista);
        }
        void atender(const Respondedor& r, const PeticionLeida& p) override {
            PeticionCompleta peticion =
                p.propia ? std::move(*p.propia) : PeticionCompleta{std::string(p.cabecera), std::string(p.cuerpo)};
            r.trabajar([this, r, peticion = std::move(peticion)]() mutable {
                r.responder(impl_.manejar(peticion.cabecera, std::move(peticion.cuerpo)));
            });
        }
        RespuestaServidor rechazo(std::string_view linea) const override {
            return servida(rechazoDelServidor(linea), {});
        }

    private:
        Impl& impl_;
    };

    Impl(const std::filesystem::path& datos, AjustesCuentaLocal a)
        : ajustes(std::move(a)),
          estado(datos, ajustes.registro),
          servidor(std::make_shared<Manejador>(*this), limitesCuenta(ajustes), "cuenta-local") {}

    const AjustesCuentaLocal ajustes;
    Estado estado;
    std::mutex mutex;
    std::condition_variable aviso;
    bool parado = false;
    int colgadas = 0;  // requests stalled by a switch right now
    // Declared last so that it goes first: its workers use the rest.
    ServidorHTTP servidor;

    // The answer to a refusal of the server's own, in the service's shape.
    static Respuesta rechazoDelServidor(std::string_view linea) {
        if (linea.starts_with("413")) return cuerpoDemasiadoGrande();
        if (linea.starts_with("431"))
            return respuestaError(431, "cabecera_demasiado_grande", "La cabecera de la petición es demasiado grande.");
        if (linea.starts_with("503"))
            return respuestaError(503, "ocupado", "El servicio está ocupado. Vuelve a intentarlo en un momento.");
        return respuestaError(400, "peticion_invalida", "La petición no está bien formada.");
    }

    // A switch's stall of `accion`: `segundos`, or less when the service
    // stops or the switches stop stalling the action. Tests hold a request
    // this way for exactly as long as they need, however slow the machine.
    void colgar(double segundos, const std::string& accion) {
        using Reloj = std::chrono::steady_clock;
        const auto fin =
            Reloj::now() + std::chrono::duration_cast<Reloj::duration>(std::chrono::duration<double>(segundos));
        std::unique_lock bloqueo(mutex);
        ++colgadas;
        while (!parado && Reloj::now() < fin) {
            aviso.wait_for(bloqueo, std::min<Reloj::duration>(fin - Reloj::now(), std::chrono::milliseconds(20)),
                           [this] { return parado; });
            bloqueo.unlock();
            const bool sigue = estado.interruptores.sigueColgando(accion);
            bloqueo.lock();
            if (!sigue) break;
        }
        --colgadas;
    }

    // The action, unless a switch says otherwise.
    Respuesta conInterruptor(const std::string& accion, const std::function<Respuesta()>& hacer) {
        const auto i = estado.interruptores.tomar(accion);
        if (i && i->colgar > 0) colgar(i->colgar, accion);
        if (i && (i->status || i->cuerpo)) return respuestaForzada(*i, accion);
        return hacer();
    }

    // The route's handler, unless a switch says otherwise, with the
    // customer its credential names.
    Respuesta atender(const Ruta& ruta, const Peticion& p, const std::string& accion) {
        return conInterruptor(accion, [&] {
            std::unique_lock bloqueo(estado.datos, std::defer_lock);
            if (ruta.datos) bloqueo.lock();
            const auto llamante = llamanteDe(ruta, p, estado);
            if (const auto* rechazo = std::get_if<Respuesta>(&llamante)) return *rechazo;
            return ruta.atender(estado, p, std::get<nlohmann::json>(llamante));
        });
    }

    // What the table refuses before the body, or the route.
    std::variant<Respuesta, const Ruta*> rutaAdmitida(const Peticion& p) {
        const auto ruta = rutaDe(p);
        if (const auto* rechazo = std::get_if<Respuesta>(&ruta)) return *rechazo;
        const Ruta* r = std::get<const Ruta*>(ruta);
        if (auto rechazo = rechazoAntesDelCuerpo(*r, p, estado)) return *rechazo;
        return r;
    }

    // Every request but a HEAD goes into the log. A HEAD reads and changes
    // nothing, and the application asks one every two seconds of the front
    // page (whether the service answers) and, while a sign-in waits, of its
    // link (whether the service still knows it): logged, they would push
    // the log's other entries out within days.
    void anotar(const Peticion& p, const std::string& accion, const Respuesta& r, std::string_view cabecera,
                bool conClave) {
        if (p.metodo == "HEAD") return;
        estado.registro.anotar(p, accion, r, cabecerasParaRegistro(cabecera), conClave);
    }

    bool claveValida(const Peticion& p) {
        if (!p.clave) return false;
        std::lock_guard bloqueo(estado.datos);
        return estado.almacen.clientePorClave(*p.clave).has_value();
    }

    // What the headers alone refuse: a header block that could be read two
    // ways, a coded body (cuerpo_admitido.h), what the route table refuses
    // (guardia_rutas.h), a body of no stated length or longer than the
    // asker may send. Otherwise how long a body the asker may send.
    std::variant<Respuesta, std::size_t> rechazoPrevio(std::string_view cabecera, const CabecerasLeidas& lista,
                                                       const Peticion& p) {
        if (lista.malformada || !cabeceraEstricta(cabecera))
            return respuestaError(400, "peticion_invalida", "La petición no está bien formada.");
        const EnvioDelCuerpo envio = envioDe(cabecera);
        if (auto r = codificacionRechazada(envio)) return *r;
        if (auto ruta = rutaAdmitida(p); std::holds_alternative<Respuesta>(ruta)) return std::get<Respuesta>(ruta);
        const bool conClave = claveValida(p);
        const std::size_t maximo = conClave ? cuerpoConClave : cuerpoSinClave;
        if (auto r = largoRechazado(envio, maximo)) return *r;
        return maximo;
    }

    // The check the server runs once the header block is in, before it
    // reads a byte of the body: a request refused here is answered and
    // logged without its body read; the connection then closes, and a
    // client still sending sees the answer first.
    Admision comprobar(std::string_view cabecera, const CabecerasLeidas& lista) {
        const Peticion p = peticionDe(cabecera);
        const std::string accion = nombreDe(p);
        std::variant<Respuesta, std::size_t> decision;
        try {
            decision = rechazoPrevio(cabecera, lista, p);
        } catch (const std::exception& e) {
            decision = respuestaError(500, "interno", std::string("Error interno: ") + e.what());
        }
        if (const auto* maximo = std::get_if<std::size_t>(&decision)) return Admitida{*maximo};
        auto& r = std::get<Respuesta>(decision);
        marcarParaElNavegador(rutaDeclarada(p), r);
        anotar(p, accion, r, cabecera, false);
        return servida(std::move(r), cabecera);
    }

    // A whole request, on a worker: logged before it is answered, so that
    // whoever reads the answer finds it in the log; its body only when it
    // came with a valid key (asked before the action, which may revoke it).
    RespuestaServidor manejar(std::string_view cabecera, std::string cuerpo) {
        const Peticion p = peticionDe(cabecera, std::move(cuerpo));
        const std::string accion = nombreDe(p);
        bool conClave = false;
        Respuesta r;
        try {
            conClave = claveValida(p);
            // The table again, as before the body: no route's handler runs
            // on what it refuses.
            const auto ruta = rutaAdmitida(p);
            r = std::holds_alternative<Respuesta>(ruta) ? std::get<Respuesta>(ruta)
                                                        : atender(*std::get<const Ruta*>(ruta), p, accion);
        } catch (const std::exception& e) {
            r = respuestaError(500, "interno", std::string("Error interno: ") + e.what());
        }
        marcarParaElNavegador(rutaDeclarada(p), r);
        anotar(p, accion, r, cabecera, conClave);
        RespuestaServidor s = servida(std::move(r), cabecera);
        if (ajustes.alResponder) ajustes.alResponder(accion, s);
        return s;
    }
};

CuentaLocal::CuentaLocal(const std::filesystem::path& datos, AjustesCuentaLocal ajustes)
    : impl_(std::make_unique<Impl>(datos, ajustes)) {}

CuentaLocal::~CuentaLocal() { parar(); }

Interruptores& CuentaLocal::interruptores() { return impl_->estado.interruptores; }

std::optional<std::uint16_t> CuentaLocal::escuchar(std::uint16_t puerto) {
    if (impl_->servidor.escuchar(puerto) != ServidorHTTP::Escucha::hecha) return std::nullopt;
    impl_->estado.puerto = impl_->servidor.puerto();
    return impl_->servidor.puerto();
}

void CuentaLocal::servir() {
    std::unique_lock bloqueo(impl_->mutex);
    impl_->aviso.wait(bloqueo, [this] { return impl_->parado; });
}

void CuentaLocal::parar() {
    {
        std::lock_guard bloqueo(impl_->mutex);
        impl_->parado = true;
    }
    impl_->aviso.notify_all();
    impl_->servidor.parar();
}

int CuentaLocal::colgadas() const {
    std::lock_guard bloqueo(impl_->mutex);
    return impl_->colgadas;
}

std::size_t CuentaLocal::retenidos() const { return impl_->servidor.retenidos(); }
std::size_t CuentaLocal::maximoRetenido() const { return impl_->servidor.maximoRetenido(); }

}  // namespace sorvenia::cuenta_local
