// The settings page model's data and its calls into the page.
#include "pantallas/gui/ajustes_modelo.h"

#include "centro/centro.h"
#include "centro/editor_modelo.h"
#include "integraciones/conexion_agente.h"
#include "integraciones/conexiones.h"
#include "integraciones/estado_agentes.h"
#include "integraciones/integraciones.h"
#include "integraciones/servicio_clave.h"
#include "medios/fuentes.h"
#include "pantallas/gui/textos_ajustes.h"
#include "plataforma/ajustes.h"
#include "plataforma/preferencias.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

// There is one entry per service. "conectado" is set when the reading holds a key for it, and
// "comprobada" only when it is also connected and its stored flag is set. The logo path comes from
// the id, so an id of abc gives "logos/abc.png".
Json servicios(const Integraciones::Lectura& lectura) {
    auto lista = Json::array();
    for (const auto s : todosLosServicios) {
        const bool conectado = lectura.conClave.contains(s);
        lista.push_back({{"id", Servicios::texto(s)},
                         {"nombre", Servicios::nombre(s)},
                         {"para", TextosAjustes::paraServicio(s)},
                         {"url", Servicios::dondeSacarla(s)},
                         {"conectado", conectado},
                         {"comprobada",
                          conectado && Preferencias::estandar().leer(Ajustes::claveComprobada.de(Servicios::texto(s)))},
                         {"logo", "logos/" + std::string(Servicios::texto(s)) + ".png"}});
    }
    return lista;
}

}  // namespace

Json AjustesModelo::agentes(const std::optional<std::vector<IA>>& ias) {
    auto lista = Json::array();
    for (const auto a : todosLosAgentes) {
        const auto estado = EstadoAgentes::deAgente(a, ias);
        Json fila = EstadoIAs::json(estado);
        // Install help is added only for an agent that has a tool type and whose state is
        // noInstalada.
        if (const auto tipo = EstadoAgentes::tipoDe(a); tipo && estado == EstadoIAs::Estado::noInstalada)
            fila["instalar"] = EstadoIAs::instalar(*tipo);
        // update overwrites any keys of the EstadoIAs object with the same names, so these values
        // win.
        fila.update({{"id", texto(a)},
                     {"nombre", nombreVisible(a)},
                     {"conectado", estado == EstadoIAs::Estado::conectada},
                     {"manual", ConexionAgente::manual(a)},
                     {"despues", TextosAjustes::despues(a)},
                     {"logo", TextosAjustes::logoAgente(a)}});
        lista.push_back(std::move(fila));
    }
    return lista;
}

Json AjustesModelo::datos(const std::string& pestana, const std::optional<std::vector<IA>>& ias) {
    // Every read is fresh; the reading of the keys also updates the cards
    // the home page and the editor get.
    auto lectura = Integraciones::leer();
    Integraciones::recordar(lectura);
    return {{"servicios", servicios(lectura)},
            {"agentes", agentes(ias)},
            {"videos", Preferencias::estandar().leer(Ajustes::videosIA)},
            {"nodo", lectura.nodo},
            {"prompts", TextosAjustes::prompts()},
            {"pestana", pestana},
            {"fuentes", Fuentes::json()},
            {"conexiones", Conexiones::json()}};
}

// Each call takes a number, gathers the data on a worker thread, and delivers it only if it is not
// older than the newest already delivered. For example, if calls 1 and 2 start and 2 ends first,
// enviado_ becomes 2, and call 1 then ends with 1 < 2 and is dropped.
Tarea<void> AjustesModelo::enviar() {
    // The shared pointer keeps the model alive across the await.
    auto yo = shared_from_this();
    const std::uint64_t numero = ++envios_;
    // The tools as the shared state holds them now, read on this thread.
    const auto& estado = EstadoIAs::compartido();
    // The shared state is read here, before the hop to the worker thread. It is nullopt while no
    // detection has ended, and then no "sesiones" are sent.
    const auto ias = estado.listas() ? std::optional(estado.ias()) : std::nullopt;
    Json d = co_await enSegundoPlano([pestana = pestana_, ias] { return datos(pestana, ias); });
    if (numero < yo->enviado_) co_return;
    yo->enviado_ = numero;
    yo->js("datos", d);
    if (!ias) co_return;
    auto sesiones = Json::object();
    for (const IA& ia : *ias)
        if (const auto agente = EstadoAgentes::agenteDe(ia.tipo)) sesiones[std::string(texto(*agente))] = ia.sesion;
    yo->js("sesiones", sesiones);
}

void AjustesModelo::fuentesAlEditor() {
    // Nothing happens when no editor is open.
    if (const auto editor = Centro::compartido().editor.lock()) editor->js("fuentes", Fuentes::json());
}

}  // namespace sorvenia
