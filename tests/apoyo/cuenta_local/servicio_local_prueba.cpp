/*
 * Runs a real cuenta_local::CuentaLocal in a temporary folder. The constructor seeds cuentas.json
 * and hooks alResponder to count answers per action and, optionally, drip the body. It then
 * listens on a kernel-chosen loopback port and serves on its own thread until the destructor stops
 * and joins it. The helpers read the rotated request log, rewrite the switch file, and send Ana's
 * authorized API calls. LlaveroEnMemoria is a mutex-guarded keychain whose reads and writes tests
 * can make fail.
 */
#include "servicio_local_prueba.h"

#include <fstream>
#include <stdexcept>

#include "cuerpo_goteado.h"
#include "servicio.h"

namespace sorvenia::prueba {

using nlohmann::json;

CarpetaTemporal::CarpetaTemporal() {
    // mkdtemp replaces the XXXXXX in place, so the string's buffer becomes the folder's name.
    std::string plantilla = (std::filesystem::temp_directory_path() / "cuenta-prueba-XXXXXX").string();
    if (mkdtemp(plantilla.data()) == nullptr) throw std::runtime_error("mkdtemp");
    ruta_ = plantilla;
}

CarpetaTemporal::~CarpetaTemporal() {
    std::error_code error;
    // The error_code overload keeps the destructor from throwing when the folder cannot be
    // removed.
    std::filesystem::remove_all(ruta_, error);
}

namespace {

json cuentasDePrueba() {
    // Customer 1 has a key, one hosting and two VPS. Customer 2 has only a key, so tests can check
    // that another customer's data stays apart.
    const json vps =
        json::array({{{"id", 3}, {"nombre", "web-1"}, {"ip", "192.0.2.3"}, {"so", "Debian 12"}, {"cpu", 2}},
                     {{"id", 4}, {"nombre", "web-2"}, {"ip", "192.0.2.4"}, {"so", "Ubuntu 24.04"}}});
    return {{"clientes",
             json::array(
                 {{{"id", 1},
                   {"nombre", "Ana Pérez"},
                   {"email", "ana@ana.example"},
                   {"claves", {"clave-ana"}},
                   {"hostings",
                    json::array({{{"id", 7}, {"dominio", "ana.example"}, {"plan", "Pro"}, {"wordpress", false}}})},
                   {"vps", vps}},
                  {{"id", 2}, {"nombre", "Otro Cliente"}, {"email", "otro@x.example"}, {"claves", {"clave-otro"}}}})}};
}

}  // namespace

ServicioLocalPrueba::ServicioLocalPrueba(AjustesServicioPrueba ajustes) {
    std::ofstream(carpeta_.ruta() / "cuentas.json") << cuentasDePrueba().dump();
    cuenta_local::AjustesCuentaLocal propios;
    propios.inactividad = ajustes.inactividad;
    // The hook runs on the service's thread, so counts and pauses are read under the same mutex
    // that respondidas and gotear take.
    propios.alResponder = [porAccion = porAccion_](const std::string& accion, RespuestaServidor& respuesta) {
        std::lock_guard bloqueo(porAccion->mutex);
        ++porAccion->respondidas[accion];
        const auto pausa = porAccion->pausas.find(accion);
        // An answer that already streams from a source is counted but not dripped. An action with
        // no pause is only counted.
        if (pausa == porAccion->pausas.end() || respuesta.fuente) return;
        // The body moves into the CuerpoGoteado, which sends it with the pause; clearing cuerpo
        // leaves the source as the only carrier of the body.
        respuesta.fuente = std::make_shared<CuerpoGoteado>(std::move(respuesta.cuerpo), pausa->second);
        respuesta.cuerpo.clear();
    };
    servicio_ = std::make_unique<cuenta_local::CuentaLocal>(carpeta_.ruta(), std::move(propios));
    // Port 0 lets the kernel choose, and the chosen port is kept for base().
    const auto puerto = servicio_->escuchar(0);
    if (!puerto) throw std::runtime_error("the local account service cannot listen");
    puerto_ = *puerto;
    // servir runs on this thread until the destructor calls parar.
    hilo_ = std::thread([s = servicio_.get()] { s->servir(); });
}

ServicioLocalPrueba::~ServicioLocalPrueba() {
    // parar must come first, or join would wait on a servir that was never told to stop.
    servicio_->parar();
    hilo_.join();
}

std::size_t ServicioLocalPrueba::respondidas(const std::string& accion) const {
    std::lock_guard bloqueo(porAccion_->mutex);
    const auto n = porAccion_->respondidas.find(accion);
    return n == porAccion_->respondidas.end() ? 0 : n->second;
}

std::string ServicioLocalPrueba::base() const { return "http://127.0.0.1:" + std::to_string(puerto_); }

std::vector<json> ServicioLocalPrueba::registro() const {
    auto entradas = entradasDelRegistro(datos());
    // Every line must be a JSON object. A malformed line (a discarded value) throws, naming its
    // 1-based number.
    for (std::size_t i = 0; i < entradas.size(); ++i)
        if (!entradas[i].is_object())
            throw std::runtime_error("line " + std::to_string(i + 1) + " of the request log is not one entry");
    return entradas;
}

std::vector<json> ServicioLocalPrueba::registroDe(const std::string& accion) const {
    std::vector<json> entradas;
    for (auto& e : registro())
        if (e["accion"] == accion) entradas.push_back(e);
    return entradas;
}

void ServicioLocalPrueba::interruptores(const json& valor) {
    const auto ruta = carpeta_.ruta() / "interruptores.json";
    const auto temporal = carpeta_.ruta() / ".interruptores.json";
    // Writing under a hidden name and then renaming means a reader sees either the whole old file
    // or the whole new one, never a partly written one.
    std::ofstream(temporal) << valor.dump();
    std::filesystem::rename(temporal, ruta);
}

int ServicioLocalPrueba::colgadas() const { return servicio_->colgadas(); }

void ServicioLocalPrueba::gotear(const std::string& accion, std::chrono::milliseconds pausa) {
    std::lock_guard bloqueo(porAccion_->mutex);
    // A zero or negative pause removes the drip for that action.
    if (pausa.count() > 0) porAccion_->pausas[accion] = pausa;
    else porAccion_->pausas.erase(accion);
}
std::size_t ServicioLocalPrueba::retenidos() const { return servicio_->retenidos(); }
std::size_t ServicioLocalPrueba::maximoRetenido() const { return servicio_->maximoRetenido(); }

RespuestaHTTP ServicioLocalPrueba::pedirComoAna(const std::string& metodo, const std::string& consulta,
                                                const std::string& cuerpo) {
    PeticionHTTP p;
    p.metodo = metodo;
    // An empty consulta adds no "?".
    p.url = base() + "/api/v1/tarvel" + (consulta.empty() ? "" : "?" + consulta);
    p.cabeceras = {{"Authorization", "Bearer clave-ana"}, {"Content-Type", "application/json"}};
    p.cuerpo = cuerpo;
    p.tiempoLimite = 10;
    auto r = pedir(p);
    if (!r) throw std::runtime_error(r.fallo().mensaje);
    return *r;
}

RespuestaHTTP obtener(const std::string& url) {
    PeticionHTTP p;
    p.url = url;
    p.tiempoLimite = 10;
    auto r = pedir(p);
    if (!r) throw std::runtime_error(r.fallo().mensaje);
    return *r;
}

std::vector<std::string> lineasDelRegistro(const std::filesystem::path& datos) {
    std::vector<std::string> lineas;
    // Reads the rotated files from number viejos down to 0; a file that does not exist yields
    // nothing.
    for (int viejo = cuenta_local::FicheroRegistro::viejos; viejo >= 0; --viejo) {
        std::ifstream f(cuenta_local::rutaRotada(datos / "registro.jsonl", viejo), std::ios::binary);
        for (std::string linea; std::getline(f, linea);)
            if (!f.eof()) lineas.push_back(std::move(linea));
    }
    return lineas;
}

std::vector<json> entradasDelRegistro(const std::filesystem::path& datos) {
    std::vector<json> entradas;
    // Lines that are not JSON become discarded values here; registro() is where they are rejected.
    for (const auto& linea : lineasDelRegistro(datos)) entradas.push_back(json::parse(linea, nullptr, false));
    return entradas;
}

std::optional<std::string> LlaveroEnMemoria::leer(const std::string& servicio, const std::string& cuenta) {
    auto r = leerComprobando(servicio, cuenta);
    // A set read failure shows here simply as an absent value.
    return r ? *r : std::nullopt;
}

Resultado<std::optional<std::string>> LlaveroEnMemoria::leerComprobando(const std::string& servicio,
                                                                        const std::string& cuenta) {
    std::lock_guard bloqueo(mutex_);
    // Once set, the failure answers every read until fallarLecturas is called with nullopt.
    if (falloLectura_) return *falloLectura_;
    const auto it = items_.find({servicio, cuenta});
    if (it == items_.end()) return std::optional<std::string>();
    return std::optional<std::string>(it->second);
}

bool LlaveroEnMemoria::guardar(const std::string& servicio, const std::string& cuenta, const std::string& valor) {
    std::lock_guard bloqueo(mutex_);
    if (rechazar_) return false;
    items_[{servicio, cuenta}] = valor;
    return true;
}

Hecho LlaveroEnMemoria::guardarComprobando(const std::string& servicio, const std::string& cuenta,
                                           const std::string& valor) {
    // A refused write returns the Fallo given to rechazarEscrituras, or the Almacen default when
    // none was given.
    if (guardar(servicio, cuenta, valor)) return hecho();
    std::optional<Fallo> porque;
    {
        std::lock_guard bloqueo(mutex_);
        porque = porque_;
    }
    return porque ? Hecho(*porque) : Almacen::guardarComprobando(servicio, cuenta, valor);
}

void LlaveroEnMemoria::borrar(const std::string& servicio, const std::string& cuenta) {
    std::lock_guard bloqueo(mutex_);
    items_.erase({servicio, cuenta});
}

// porque only affects guardarComprobando; guardar just returns false.
void LlaveroEnMemoria::rechazarEscrituras(bool si, std::optional<Fallo> porque) {
    std::lock_guard bloqueo(mutex_);
    rechazar_ = si;
    porque_ = std::move(porque);
}

void LlaveroEnMemoria::fallarLecturas(std::optional<Fallo> porque) {
    std::lock_guard bloqueo(mutex_);
    falloLectura_ = std::move(porque);
}

std::map<std::pair<std::string, std::string>, std::string> LlaveroEnMemoria::contenido() const {
    std::lock_guard bloqueo(mutex_);
    // Returns a copy, so callers can inspect it without holding the lock.
    return items_;
}

}  // namespace sorvenia::prueba
