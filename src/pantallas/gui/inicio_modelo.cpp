// The home page model's state and its calls into the page: the home data,
// the job list, notices; the rows of the local AI tools read for the shared
// state and the upload of a local copy, which end by sending the data again.

#include "pantallas/gui/inicio_modelo.h"

#include "actualizacion/actualizacion.h"

#include "centro/trabajos.h"
#include "cuenta/cuenta.h"
#include "ias/estado_ias.h"
#include "navegacion/navegacion.h"
#include "pantallas/datos_inicio.h"
#include "plataforma/gui/llamada_js.h"
#include "plataforma/gui/web_vista.h"

namespace sorvenia {

void InicioModelo::enviar() {
    const auto cuenta = cuenta_.lock();
    if (web() == nullptr || !cuenta) return;
    DatosInicio::Fuentes f;
    f.cliente = cuenta->cliente();
    f.disenos = cuenta->disenos();
    f.ias = ias_;
    f.iasListas = iasListas_;
    f.herramientas = herramientas_;
    f.copias = cuenta->copiasLocales();
    f.error = cuenta->error();
    // The cards come from the integrations when they are wired in; until
    // then there are none to show.
    if (const auto nav = nav_.lock(); nav && nav->integraciones) f.integraciones = nav->integraciones();
    f.trabajos = Trabajos::compartido().lista();
    if (const auto& nueva = Actualizacion::disponible()) f.actualizacion = nueva->version;
    js("datos", DatosInicio::datos(f));
    enviarTrabajos();
}

void InicioModelo::mirarActualizacion() {
    const auto cuenta = cuenta_.lock();
    if (!cuenta) return;
    lanzar([](std::shared_ptr<InicioModelo> m, std::string servidor) -> Tarea<void> {
        if (co_await Actualizacion::comprobar(std::move(servidor))) m->enviar();
    }(shared_from_this(), cuenta->servidor()));
}

void InicioModelo::enviarTrabajos() {
    if (web() == nullptr) return;
    // The page may define its object before this function.
    if (const auto json = jsonParaPagina(Trabajos::compartido().lista()))
        web()->evaluar("window.inicio && window.inicio.trabajos && window.inicio.trabajos(" + *json + ")");
}

bool InicioModelo::herramientasAlDia() const {
    return iasListas_ && versionFilas_ == EstadoIAs::compartido().version();
}

Tarea<void> InicioModelo::releerHerramientas(std::weak_ptr<InicioModelo> debil) {
    const auto& estado = EstadoIAs::compartido();
    const std::uint64_t version = estado.version();
    const std::uint64_t deteccion = estado.detecciones();
    Json antes;
    {
        const auto modelo = debil.lock();
        if (!modelo || !estado.listas()) co_return;
        // Read again for the same detection (only a connection may have
        // changed), a tool still missing keeps its install help, which asks
        // Node.js; a new detection asks again.
        antes = deteccion == modelo->deteccionFilas_ ? modelo->herramientas_ : Json::array();
    }
    auto ias = estado.ias();
    auto filas = co_await enSegundoPlano(
        [ias, antes = std::move(antes)] { return DatosInicio::herramientas(ias, antes); });
    const auto modelo = debil.lock();
    if (!modelo || version < modelo->versionFilas_) co_return;
    modelo->versionFilas_ = version;
    modelo->deteccionFilas_ = deteccion;
    modelo->ias_ = std::move(ias);
    modelo->herramientas_ = std::move(filas);
    modelo->iasListas_ = true;
    modelo->enviar();
}

Tarea<void> InicioModelo::subir(CopiaLocal copia, std::shared_ptr<Cuenta> cuenta) {
    const auto yo = shared_from_this();
    try {
        (void)co_await cuenta->guardar(copia.id, copia.nombre, copia.doc, std::nullopt, std::nullopt, copia.ref);
        js("aviso", {{"texto", "«" + copia.nombre + "» subido a tu cuenta."}});
    } catch (...) {
        js("aviso", {{"texto", "No se ha podido subir «" + copia.nombre + "»: " + descripcionDe(std::current_exception())}});
    }
    co_await cuenta->refrescar();
    enviar();
}

}  // namespace sorvenia
