/*
 * Keeps the run's single EstadoIAs. Requests for a detection are numbered in pedidas_, and a
 * coroutine runs them one after another while hechas_ lags behind. Each result is published, the
 * observers are told, and the waiters whose number the result covers are resumed. A table maps
 * each state to its raw text and its shown words.
 */
#include "ias/estado_ias.h"

#include "ias/deteccion.h"
#include "ias/instalacion.h"

namespace sorvenia {

namespace {

struct FilaEstado {
    EstadoIAs::Estado estado;
    std::string_view texto;
    std::string_view palabras;
};

// One row per state; filaDe searches it in order, so a state left out of the table would get the
// first row, noDisponible.
constexpr FilaEstado filasEstado[] = {
    {EstadoIAs::Estado::noDisponible, "noDisponible", "No disponible en Linux"},
    {EstadoIAs::Estado::noInstalada, "noInstalada", "No instalada"},
    {EstadoIAs::Estado::instalada, "instalada", "Instalada"},
    {EstadoIAs::Estado::conectada, "conectada", "Conectada a Sorvenia"},
    {EstadoIAs::Estado::sinConectar, "sinConectar", "Sin conectar"},
    {EstadoIAs::Estado::buscando, "buscando", "Buscando…"},
};

const FilaEstado& filaDe(EstadoIAs::Estado estado) {
    for (const auto& f : filasEstado)
        if (f.estado == estado) return f;
    return filasEstado[0];
}

}  // namespace

EstadoIAs& EstadoIAs::compartido() {
    // Never destroyed: a detection may still be running when the process
    // exits, and its end must find the state it publishes into.
    static EstadoIAs* estado = new EstadoIAs();
    return *estado;
}

void EstadoIAs::pedir() {
    ++pedidas_;
    // A detection is under way: correr's loop will see the raised pedidas_ and run one more after
    // it, and that later run answers this request.
    if (corriendo_) return;
    corriendo_ = true;
    lanzar(correr());
}

Tarea<void> EstadoIAs::detectar() {
    pedir();
    // Waits for the number this call just took, so the caller resumes only after a detection that
    // started after the call.
    return esperar(pedidas_);
}

Tarea<void> EstadoIAs::detectadas() { return esperar(pedidas_); }

Tarea<void> EstadoIAs::esperar(std::uint64_t numero) {
    // Already published (or nothing asked for, with both counts at 0): ends without suspending.
    if (hechas_ >= numero) co_return;
    // Otherwise parks a callback keyed by numero; despertar calls it once hechas_ reaches that
    // number.
    co_await conRetrollamada<bool>([this, numero](std::function<void(bool)> listo) {
        esperando_.emplace_back(numero, [listo = std::move(listo)] { listo(true); });
    });
}

Tarea<void> EstadoIAs::correr() {
    // Each detection answers every request made before it started.
    while (hechas_ < pedidas_) {
        // Taken before the detection starts, so requests made while it runs stay above it and keep
        // the loop going. For example, if the run starts at 1 and request 2 arrives meanwhile,
        // hechas_ becomes 1 and the loop runs again with numero 2.
        const std::uint64_t numero = pedidas_;
        auto encontradas = co_await IAsLocales::detectar();
        // Set before publicar, because publicar's anunciar calls despertar, which compares the
        // waiters' numbers with hechas_.
        hechas_ = numero;
        publicar(std::move(encontradas));
    }
    // Cleared only once no request is left, so the next pedir starts a new correr.
    corriendo_ = false;
}

void EstadoIAs::publicar(std::vector<IA> ias) {
    ias_ = std::move(ias);
    listas_ = true;
    ++detecciones_;
    anunciar();
}

void EstadoIAs::anunciar() {
    ++version_;
    observadores_.avisar();
    despertar();
}

void EstadoIAs::despertar() {
    std::vector<std::function<void()>> listos;
    // The ready callbacks are collected and only called after the erase, so a callback that waits
    // again or asks for another detection does not touch esperando_ while it is being walked.
    std::erase_if(esperando_, [&](auto& espera) {
        if (espera.first > hechas_) return false;
        listos.push_back(std::move(espera.second));
        return true;
    });
    for (auto& listo : listos) listo();
}

EstadoIAs::Suscripcion EstadoIAs::observar(std::function<void()> observador) {
    return observadores_.observar(std::move(observador));
}

std::string_view EstadoIAs::palabras(Estado estado) { return filaDe(estado).palabras; }

std::string_view EstadoIAs::texto(Estado estado) { return filaDe(estado).texto; }

EstadoIAs::Estado EstadoIAs::estadoDe(bool instalada, bool conectada) {
    // A tool that is not found is noInstalada whatever `conectada` says.
    if (!instalada) return Estado::noInstalada;
    return conectada ? Estado::conectada : Estado::instalada;
}

nlohmann::json EstadoIAs::json(Estado estado) { return {{"estado", texto(estado)}, {"texto", palabras(estado)}}; }

// Blocking, because IAsLocales::instalacion is called directly on the caller's thread.
nlohmann::json EstadoIAs::instalar(IA::Tipo tipo) {
    const auto ayuda = IAsLocales::instalacion(tipo);
    return {{"orden", ayuda.orden}, {"nota", ayuda.nota}};
}

}  // namespace sorvenia
