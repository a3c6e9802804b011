#include "servicio.h"

#include <httplib.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "api.h"
#include "compresion.h"
#include "comun/texto.h"
#include "conexion.h"
#include "cuerpo_admitido.h"
#include "estado.h"
#include "miniaturas.h"
#include "paginas.h"
#include "utiles.h"

namespace sorvenia::cuenta_local {
namespace {

std::string decodificar(std::string_view texto) {
    std::string salida;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        if (texto[i] == '+') {
            salida.push_back(' ');
        } else if (texto[i] == '%' && i + 2 < texto.size() && valorHex(texto[i + 1]) >= 0 &&
                   valorHex(texto[i + 2]) >= 0) {
            salida.push_back(static_cast<char>(valorHex(texto[i + 1]) * 16 + valorHex(texto[i + 2])));
            i += 2;
        } else {
            salida.push_back(texto[i]);
        }
    }
    return salida;
}

// "a=1&b=2" decoded; the first item of each name counts.
std::map<std::string, std::string> decodificarConsulta(std::string_view texto) {
    std::map<std::string, std::string> items;
    while (!texto.empty()) {
        const auto fin = std::min(texto.find('&'), texto.size());
        const auto par = texto.substr(0, fin);
        if (!par.empty()) {
            const auto igual = std::min(par.find('='), par.size());
            items.emplace(decodificar(par.substr(0, igual)),
                          igual < par.size() ? decodificar(par.substr(igual + 1)) : "");
        }
        texto.remove_prefix(std::min(fin + 1, texto.size()));
    }
    return items;
}

Peticion peticionDe(const httplib::Request& req) {
    Peticion p;
    p.metodo = req.method;
    p.ruta = req.path;
    if (const auto q = req.target.find('?'); q != std::string::npos)
        p.consulta = decodificarConsulta(std::string_view(req.target).substr(q + 1));
    p.cuerpo = req.body;
    p.tipo = req.get_header_value("Content-Type");
    if (p.tipo.rfind("application/x-www-form-urlencoded", 0) == 0) p.formulario = decodificarConsulta(p.cuerpo);
    const std::string autorizacion = req.get_header_value("Authorization");
    if (autorizacion.rfind("Bearer ", 0) == 0) p.clave = autorizacion.substr(7);
    p.base = "http://" + req.get_header_value("Host");
    p.prefiere = req.get_header_value("Prefer");
    // "a=1; b=2"
    const std::string cookies = req.get_header_value("Cookie");
    for (std::size_t i = 0; i < cookies.size();) {
        auto fin = cookies.find(';', i);
        if (fin == std::string::npos) fin = cookies.size();
        std::string par = cookies.substr(i, fin - i);
        while (!par.empty() && par.front() == ' ') par.erase(0, 1);
        if (const auto igual = par.find('='); igual != std::string::npos)
            p.cookies[par.substr(0, igual)] = par.substr(igual + 1);
        i = fin + 1;
    }
    return p;
}

// Answers smaller than this go as they are: compressing them saves nothing.
constexpr std::size_t comprimirDesde = 1024;

// The answer's bytes, gzip-compressed when the client takes it and the type
// is worth it, sent as they are: a body given as a fixed-length provider is
// never compressed again by the HTTP library.
void ponerCuerpo(const httplib::Request& req, httplib::Response& res, const Respuesta& r) {
    if (r.cuerpo.empty()) {
        res.set_content(r.cuerpo, r.tipo);
        return;
    }
    auto cuerpo = std::make_shared<std::string>(r.cuerpo);
    if (tipoComprimible(r.tipo)) {
        res.set_header("Vary", "Accept-Encoding");
        if (cuerpo->size() >= comprimirDesde && aceptaGzip(req.get_header_value("Accept-Encoding"))) {
            if (auto comprimido = comprimirGzip(*cuerpo)) {
                *cuerpo = std::move(*comprimido);
                res.set_header("Content-Encoding", "gzip");
            }
        }
    }
    res.set_content_provider(cuerpo->size(), r.tipo,
                             [cuerpo](std::size_t desde, std::size_t largo, httplib::DataSink& sink) {
                                 return sink.write(cuerpo->data() + desde, largo);
                             });
}

// Every value of a header, as sent.
std::vector<std::string> valoresDe(const httplib::Request& req, const char* nombre) {
    std::vector<std::string> valores;
    const auto [desde, hasta] = req.headers.equal_range(nombre);
    for (auto it = desde; it != hasta; ++it) valores.push_back(it->second);
    return valores;
}

EnvioDelCuerpo envioDe(const httplib::Request& req) {
    return {req.method, valoresDe(req, "Content-Encoding"), valoresDe(req, "Transfer-Encoding"),
            valoresDe(req, "Content-Length")};
}

// The name of what a request asks for, for the log and the switches.
std::string accionDe(const Peticion& p) {
    if (esRutaAPI(p.ruta)) return nombreDeAccion(p);
    if (p.ruta == "/conectar-app/" || p.ruta == "/conectar-app") return "conectar";
    if (p.ruta.rfind(prefijoMiniaturas, 0) == 0 && p.metodo == "GET") return "miniatura";
    return "pagina";
}

std::map<std::string, std::string> cabecerasParaRegistro(const httplib::Request& req) {
    std::map<std::string, std::string> c;
    for (const char* nombre : {"Authorization", "Content-Type", "User-Agent", "Prefer"})
        if (req.has_header(nombre)) c[nombre] = req.get_header_value(nombre);
    return c;
}

}  // namespace

struct CuentaLocal::Impl {
    explicit Impl(const std::filesystem::path& datos) : estado(datos) {}

    Estado estado;
    httplib::Server servidor;
    std::mutex mutex;
    std::condition_variable aviso;
    bool parado = false;
    bool sirviendo = false;

    int colgadas = 0;  // requests stalled by a switch right now

    // Waits `segundos`, or less when the service stops.
    void esperar(double segundos) {
        std::unique_lock bloqueo(mutex);
        aviso.wait_for(bloqueo, std::chrono::duration<double>(segundos), [this] { return parado; });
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

    bool sigue() {
        std::lock_guard bloqueo(mutex);
        return !parado;
    }

    Respuesta conInterruptor(const std::string& accion, const std::function<Respuesta()>& hacer) {
        const auto i = estado.interruptores.tomar(accion);
        if (i && i->gotear > 0) goteo = i->gotear;
        if (i && i->colgar > 0) colgar(i->colgar, accion);
        if (i && (i->status || i->cuerpo)) return respuestaForzada(*i, accion);
        return hacer();
    }

    Respuesta atender(const Peticion& p, const std::string& accion) {
        if (esRutaAPI(p.ruta)) return conInterruptor(accion, [&] { return atenderAPI(estado, p, accion); });
        if (accion == "conectar") {
            return conInterruptor(accion, [&] {
                std::lock_guard bloqueo(estado.datos);
                return p.metodo == "POST" ? decidirConexion(estado, p) : paginaConectar(estado, p);
            });
        }
        if (accion == "miniatura") {
            return conInterruptor(
                accion, [&] { return miniatura(estado, p.ruta.substr(std::string(prefijoMiniaturas).size())); });
        }
        if (p.metodo != "GET" && p.metodo != "HEAD") return respuestaError(405, "metodo", "Aquí solo se pide con GET.");
        return pagina(estado, p);
    }

    bool claveValida(const Peticion& p) {
        if (!p.clave) return false;
        std::lock_guard bloqueo(estado.datos);
        return estado.almacen.clientePorClave(*p.clave).has_value();
    }

    // What the headers alone refuse (cuerpo_admitido.h): a coded body, an
    // action that needs the key without a valid one, a body of no stated
    // length or longer than the asker may send.
    std::optional<Respuesta> rechazoPrevio(const httplib::Request& req, const Peticion& p, const std::string& accion) {
        const EnvioDelCuerpo envio = envioDe(req);
        if (auto r = codificacionRechazada(envio)) return r;
        const bool conClave = claveValida(p);
        if (esRutaAPI(p.ruta) && pideClave(accion) && !conClave) return claveNoValida();
        return largoRechazado(envio, conClave ? cuerpoConClave : cuerpoSinClave);
    }

    // The HTTP library's pre-routing step: it runs once the headers are read
    // and before the library reads the body (and inflates it, when coded).
    // A request refused here is answered and logged without a byte of its
    // body read; the connection then closes (one request per connection),
    // and the client may see a reset after the answer if it was still
    // sending.
    bool antesDelCuerpo(const httplib::Request& req, httplib::Response& res) {
        const Peticion p = peticionDe(req);
        const std::string accion = accionDe(p);
        std::optional<Respuesta> r;
        try {
            r = rechazoPrevio(req, p, accion);
        } catch (const std::exception& e) {
            r = respuestaError(500, "interno", std::string("Error interno: ") + e.what());
        }
        if (!r) return false;
        responder(req, res, *r, 0);
        estado.registro.anotar(p, accion, *r, cabecerasParaRegistro(req));
        return true;
    }

    // The switch's pause between the bytes of the answer being made on this
    // thread (each request has a worker thread of its own).
    static thread_local double goteo;

    // The answer one byte at a time, `segundos` apart; stopping ends it.
    void gotearRespuesta(httplib::Response& res, const Respuesta& r, double segundos) {
        auto cuerpo = std::make_shared<std::string>(r.cuerpo);
        res.set_content_provider(cuerpo->size(), r.tipo,
                                 [this, cuerpo, segundos](std::size_t desde, std::size_t, httplib::DataSink& sink) {
                                     if (desde >= cuerpo->size() || !sigue()) return false;
                                     if (!sink.write(cuerpo->data() + desde, 1)) return false;
                                     esperar(segundos);
                                     return sigue();
                                 });
    }

    // The answer, sent at once or, with a pause, one byte at a time.
    void responder(const httplib::Request& req, httplib::Response& res, const Respuesta& r, double pausa) {
        res.status = r.status;
        for (const auto& [nombre, valor] : r.cabeceras) res.set_header(nombre, valor);
        if (pausa > 0) gotearRespuesta(res, r, pausa);
        else ponerCuerpo(req, res, r);
    }

    void manejar(const httplib::Request& req, httplib::Response& res) {
        const Peticion p = peticionDe(req);
        const std::string accion = accionDe(p);
        goteo = 0;
        Respuesta r;
        try {
            r = atender(p, accion);
        } catch (const std::exception& e) {
            r = respuestaError(500, "interno", std::string("Error interno: ") + e.what());
        }
        responder(req, res, r, goteo);
        estado.registro.anotar(p, accion, r, cabecerasParaRegistro(req));
    }
};

thread_local double CuentaLocal::Impl::goteo = 0;

CuentaLocal::CuentaLocal(const std::filesystem::path& datos) : impl_(std::make_unique<Impl>(datos)) {
    auto manejador = [this](const httplib::Request& req, httplib::Response& res) { impl_->manejar(req, res); };
    impl_->servidor.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        return impl_->antesDelCuerpo(req, res) ? httplib::Server::HandlerResponse::Handled
                                               : httplib::Server::HandlerResponse::Unhandled;
    });
    // The library's own check, behind the one before the body.
    impl_->servidor.set_payload_max_length(cuerpoConClave);
    // One request per connection: an idle kept-alive connection would hold
    // a worker, and stopping would wait for it.
    impl_->servidor.set_keep_alive_max_count(1);
    impl_->servidor.Get(".*", manejador);
    impl_->servidor.Post(".*", manejador);
    impl_->servidor.Put(".*", manejador);
    impl_->servidor.Delete(".*", manejador);
    impl_->servidor.Patch(".*", manejador);
}

CuentaLocal::~CuentaLocal() { parar(); }

Interruptores& CuentaLocal::interruptores() { return impl_->estado.interruptores; }

std::optional<std::uint16_t> CuentaLocal::escuchar(std::uint16_t puerto) {
    if (puerto == 0) {
        const int elegido = impl_->servidor.bind_to_any_port("127.0.0.1");
        if (elegido <= 0) return std::nullopt;
        return static_cast<std::uint16_t>(elegido);
    }
    if (!impl_->servidor.bind_to_port("127.0.0.1", puerto)) return std::nullopt;
    return puerto;
}

void CuentaLocal::servir() {
    {
        std::lock_guard bloqueo(impl_->mutex);
        if (impl_->parado) return;
        impl_->sirviendo = true;
    }
    impl_->servidor.listen_after_bind();
    std::lock_guard bloqueo(impl_->mutex);
    impl_->sirviendo = false;
}

void CuentaLocal::parar() {
    {
        std::lock_guard bloqueo(impl_->mutex);
        impl_->parado = true;
    }
    impl_->aviso.notify_all();
    // servir() may not have started listening yet: stop once it has, until
    // it returns.
    for (;;) {
        {
            std::lock_guard bloqueo(impl_->mutex);
            if (!impl_->sirviendo) return;
        }
        if (impl_->servidor.is_running()) impl_->servidor.stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

std::vector<nlohmann::json> CuentaLocal::registro() const { return impl_->estado.registro.entradas(); }

int CuentaLocal::colgadas() const {
    std::lock_guard bloqueo(impl_->mutex);
    return impl_->colgadas;
}

}  // namespace sorvenia::cuenta_local
