#pragma once
// The native side of the home page ("inicio.html"): hands the page its data
// and carries out the messages it posts. A new one for each visit to the
// home screen.
//
//   native → page: window.inicio.datos(<home data>), .trabajos([job]) and
//                  .aviso({"texto"}), each guarded by `window.inicio &&`
//   page → native: {"tipo": ...} objects, one short handler per "tipo"
//
// The AI tools it shows are the run's shared state (ias/estado_ias.h): the
// page's "listo" and «Buscar de nuevo» ask for a detection there, and the
// screen (inicio_web.h) has the rows read again after each change of that
// state, whichever screen caused it.
//
// Main thread only. Held by shared_ptr: the screen owns it, and the
// operations a message starts (uploads, row reads) hold it until they end.
// It holds neither the account, the navigation nor the web view: when one
// is gone, whatever needs it does nothing.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cuenta/copia_local.h"
#include "ias/ia.h"
#include "plataforma/gui/pagina_nativa.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class Cuenta;
class Navegacion;

class InicioModelo : public PaginaNativa, public std::enable_shared_from_this<InicioModelo> {
public:
    // Registers the page's handlers (mensajes_inicio.cpp).
    InicioModelo();

    void fijarCuenta(std::weak_ptr<Cuenta> cuenta) { cuenta_ = std::move(cuenta); }
    void fijarNav(std::weak_ptr<Navegacion> nav) { nav_ = std::move(nav); }

    // The whole home data to window.inicio.datos, then the jobs. Nothing
    // without the view or the account.
    void enviar();
    // The job list to window.inicio.trabajos.
    void enviarTrabajos();
    // Starts this run's check for a newer build (once per run); a newer
    // build found sends the data again, with its offer.
    void mirarActualizacion();
    // The local AI tools as the page was last given them (the shared
    // state's, EstadoIAs::compartido(), when the rows were read), and
    // whether a detection had ended then.
    const std::vector<IA>& ias() const { return ias_; }
    bool iasListas() const { return iasListas_; }
    // Whether the page was last given the rows of the shared state's newest
    // version.
    bool herramientasAlDia() const;
    // Reads the tools' rows again for the shared state as it is now (after
    // each of its changes, and when a sheet closes: a connection made in
    // Ajustes → Agentes), keeping their install help while the detection is
    // the same, then sends the data. Nothing until a detection has ended,
    // nor for a model gone meanwhile: the task starts at the main loop's
    // next turn, and a screen that went in this one (a second start moved
    // the window on) has taken its model with it.
    static Tarea<void> releerHerramientas(std::weak_ptr<InicioModelo> debil);

private:
    using Conectado = void (InicioModelo::*)(const Json&, Cuenta&, Navegacion&);

    // The handler of `tipo` runs only while the account and the navigation
    // live, and gets them both.
    void manejarConectado(std::string tipo, Conectado metodo);

    void listo(const Json& m, Cuenta& cuenta, Navegacion& nav);
    void abrir(const Json& m, Cuenta& cuenta, Navegacion& nav);
    void nuevo(const Json& m, Cuenta& cuenta, Navegacion& nav);
    void crear(const Json& m, Cuenta& cuenta, Navegacion& nav);
    void borrar(const Json& m, Cuenta& cuenta, Navegacion& nav);
    void pararTrabajo(const Json& m, Cuenta& cuenta, Navegacion& nav);
    void quitarTrabajo(const Json& m, Cuenta& cuenta, Navegacion& nav);
    void abrirTrabajo(const Json& m, Cuenta& cuenta, Navegacion& nav);
    void descartarCopia(const Json& m, Cuenta& cuenta, Navegacion& nav);
    void abrirCopia(const Json& m, Cuenta& cuenta, Navegacion& nav);
    void subirCopia(const Json& m, Cuenta& cuenta, Navegacion& nav);
    void conectarIA(const Json& m, Cuenta& cuenta, Navegacion& nav);
    void buscarIAs(const Json& m, Cuenta& cuenta, Navegacion& nav);
    void copiar(const Json& m, Cuenta& cuenta, Navegacion& nav);
    void menu(const Json& m, Cuenta& cuenta, Navegacion& nav);
    void descargarActualizacion(const Json& m, Cuenta& cuenta, Navegacion& nav);

    // The local copy the message's "archivo" names; when there is none the
    // page is sent the copies as they are now.
    std::optional<CopiaLocal> buscarCopia(const Json& m, const Cuenta& cuenta);
    Tarea<void> subir(CopiaLocal copia, std::shared_ptr<Cuenta> cuenta);

    std::weak_ptr<Cuenta> cuenta_;
    std::weak_ptr<Navegacion> nav_;
    std::vector<IA> ias_;
    bool iasListas_ = false;
    nlohmann::json herramientas_ = nlohmann::json::array();  // DatosInicio::herramientas(ias_)
    // The shared state's version and detection the rows were read for:
    // rows read for an older version that end later are dropped.
    std::uint64_t versionFilas_ = 0;
    std::uint64_t deteccionFilas_ = 0;
};

}  // namespace sorvenia
