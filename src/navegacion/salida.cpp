/*
 * Runs the two waits of quitting. The first is the final saves of every editor with pending
 * changes, cut short by a timer. The second stops agent processes with SIGTERM and then SIGKILL.
 * Each takes a callback and calls it exactly once. The coroutines run through lanzar and share
 * state only through a shared Espera. The collectors gather editors from the job registry, the
 * hub's open editor and the pending final uploads without repeats. The emergency helpers turn
 * changes held only in memory into files plus a readable report.
 */
#include "navegacion/salida.h"

#include <algorithm>
#include <csignal>

#include "centro/centro.h"
#include "centro/editor_modelo.h"
#include "centro/trabajos.h"
#include "cuenta/copias_locales.h"
#include "editor/subidas_finales.h"
#include "plataforma/proceso.h"
#include "plataforma/tarea.h"

namespace sorvenia {
namespace {

// Shared by the saves and the timer: whoever comes last, or the timer,
// answers; the answer is given once.
struct Espera {
    // The first responder clears this with std::exchange. So a save that ends after the timer, or
    // a timer that fires after every save, finds it empty and calls nothing.
    std::function<void()> seguir;
    std::size_t quedan = 0;
    void responder() {
        if (auto f = std::exchange(seguir, nullptr)) f();
    }
};

Tarea<void> guardarUno(std::shared_ptr<EditorModelo> editor, std::shared_ptr<Espera> espera) {
    (void)co_await editor->guardarAhora();
    // The save's result is ignored, because only its ending counts. With three editors, quedan
    // goes 3, 2, 1, 0, and the third save to end answers.
    if (--espera->quedan == 0) espera->responder();
}

Tarea<void> plazo(double segundos, std::shared_ptr<Espera> espera) {
    co_await dormir(segundos);
    espera->responder();
}

// How often the stop looks whether the agents have ended.
constexpr double pausaParada = 0.05;

Tarea<void> pararAgentes(std::vector<std::shared_ptr<Proceso>> agentes, double gracia,
                         std::function<void()> seguir) {
    // Held until the last signal: a group may be signalled only while its
    // leader is unreaped.
    std::vector<std::shared_ptr<Proceso::Retencion>> retenciones;
    for (const auto& p : agentes) {
        if (auto r = p->retener()) retenciones.push_back(std::move(r));
        p->senalar(SIGTERM);
    }
    const auto enMarcha = [&] { return std::ranges::any_of(agentes, [](const auto& p) { return p->enMarcha(); }); };
    // Time is counted by adding up pauses rather than read from a clock. With gracia 5 the loop
    // polls at most 100 times, and it stops early once no leader is running.
    for (double esperado = 0; esperado < gracia && enMarcha(); esperado += pausaParada) co_await dormir(pausaParada);
    // This is sent even to groups whose leader has ended, to reach the children it left behind.
    // The retentions are still held here, so those groups can still be signalled.
    for (const auto& p : agentes) p->senalar(SIGKILL);
    seguir();
}

}  // namespace

std::vector<std::shared_ptr<Proceso>> agentesEnMarcha() {
    std::vector<std::shared_ptr<Proceso>> lista;
    for (const auto& m : Trabajos::compartido().modelos())
        if (auto p = m->procesoAgente(); p && std::ranges::find(lista, p) == lista.end()) lista.push_back(std::move(p));
    return lista;
}

void pararAgentesAntesDeSalir(std::vector<std::shared_ptr<Proceso>> agentes, double gracia,
                              std::function<void()> seguir) {
    if (agentes.empty()) {
        seguir();
        return;
    }
    lanzar(pararAgentes(std::move(agentes), gracia, std::move(seguir)));
}

std::vector<std::shared_ptr<EditorModelo>> editoresPorGuardar() {
    std::vector<std::shared_ptr<EditorModelo>> lista;
    for (const auto& m : Trabajos::compartido().modelos())
        if (m->porGuardar()) lista.push_back(m);
    const auto anadir = [&](const std::shared_ptr<EditorModelo>& m) {
        if (m && m->porGuardar() && std::ranges::find(lista, m) == lista.end()) lista.push_back(m);
    };
    anadir(Centro::compartido().editor.lock());
    // Closed editors whose last change is still being uploaded.
    for (const auto& m : SubidasFinales::lista()) anadir(m);
    return lista;
}

void guardarAntesDeSalir(std::vector<std::shared_ptr<EditorModelo>> editores, double limite,
                         std::function<void()> seguir) {
    if (editores.empty()) {
        seguir();
        return;
    }
    // The shared pointer keeps the counter and callback alive for whichever of the timer or the
    // saves runs last.
    auto espera = std::make_shared<Espera>(Espera{std::move(seguir), editores.size()});
    // The timer is launched before the saves, so the limit counts from this call. If every save
    // ends first, the timer later finds nothing to call.
    lanzar(plazo(limite, espera));
    for (auto& editor : editores) lanzar(guardarUno(std::move(editor), espera));
}

std::vector<std::shared_ptr<EditorModelo>> editoresSoloEnMemoria() {
    auto lista = editoresPorGuardar();
    std::erase_if(lista, [](const std::shared_ptr<EditorModelo>& m) { return !m->soloEnMemoria(); });
    return lista;
}

std::string nombresDeEditores(const std::vector<std::shared_ptr<EditorModelo>>& editores) {
    std::string texto;
    for (std::size_t i = 0; i < editores.size(); ++i) {
        // Names are joined with ", " and with " y " before the last. For A, B and C this gives
        // «A», «B» y «C»; a single editor gets no separator.
        if (i > 0) texto += i + 1 == editores.size() ? " y " : ", ";
        texto += "«" + editores[i]->nombre() + "»";
    }
    return texto;
}

std::filesystem::path carpetaDeEmergencia() { return CopiasLocales::carpetaDeEmergenciaPorDefecto(); }

std::string dejarCopiasDeEmergencia(const std::vector<std::shared_ptr<EditorModelo>>& editores,
                                    const std::filesystem::path& carpeta) {
    std::string informe;
    for (const auto& editor : editores) {
        const auto copia = editor->copiaDeEmergencia(carpeta);
        const std::string cambios = "Los cambios de «" + editor->nombre() +
                                    "» no se han podido guardar en tu cuenta ni en la carpeta de copias";
        if (copia) {
            informe += cambios + "; se han dejado en «" + copia->string() + "».\n";
        } else {
            // copia holds either the written path or a fallo. The fallo's message is appended, so
            // the report says why the changes were lost.
            informe += cambios + " y se han perdido. " + copia.fallo().mensaje + "\n";
        }
    }
    return informe;
}

}  // namespace sorvenia
