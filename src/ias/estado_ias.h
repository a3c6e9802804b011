#pragma once
// The AI tools' one state for the whole run: which local AI command-line
// tools this computer has, as the last detection found them (each tool's
// executable and whether it is signed in), and the words every screen shows
// for a tool's or an AI client's state. The home screen, Ajustes → Agentes
// and the open design's AI card all read it from here and follow it with
// observar(), so that no screen says a tool is missing while another says
// it is installed: a detection asked for from any screen (a screen shown,
// «Buscar de nuevo», a sign-in that ended) tells every one of them, and so
// does a change to an AI client's own configuration that whoever made it
// announces (the bridge registered from Ajustes).
//
// The states and their words:
//   noDisponible  «No disponible en Linux»  the Claude desktop app: no Linux build
//   noInstalada   «No instalada»            a command-line tool the detection does not find
//   instalada     «Instalada»               found, the bridge not registered in it
//   conectada     «Conectada a Sorvenia»    found (or, for a client whose
//                                           installation is not looked for,
//                                           just) with the bridge registered
//   sinConectar   «Sin conectar»            a client whose installation is not
//                                           looked for, without the bridge
//   buscando      «Buscando…»               a command-line tool before the first
//                                           detection of the run has ended
// A command-line tool that is not found is «No instalada» even when its
// configuration file names the bridge: nothing would read that file.
// Which state a client is in (its configuration read) is decided by
// integraciones/estado_agentes.h, which knows the clients.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "ias/ia.h"
#include "plataforma/observadores.h"
#include "plataforma/tarea.h"

namespace sorvenia {

class EstadoIAs {
public:
    enum class Estado { noDisponible, noInstalada, instalada, conectada, sinConectar, buscando };
    using Suscripcion = Observadores<>::Suscripcion;

    // The run's state, made on first use.
    static EstadoIAs& compartido();

    EstadoIAs() = default;
    EstadoIAs(const EstadoIAs&) = delete;
    EstadoIAs& operator=(const EstadoIAs&) = delete;

    // The tools the last detection found, claude, then codex, then gemini;
    // empty until one has ended.
    const std::vector<IA>& ias() const { return ias_; }
    // Whether a detection has ended this run (ias() is then what it found).
    bool listas() const { return listas_; }
    // Whether a detection asked for has not yet been published.
    bool detectando() const { return hechas_ < pedidas_; }
    // Counts every change told to the observers: a screen that reads the
    // state off the main thread keeps what it read only when no newer
    // state has been shown meanwhile.
    std::uint64_t version() const { return version_; }
    // Counts the detections published: a screen that reads again what it
    // built from a detection knows whether it is still the same one.
    std::uint64_t detecciones() const { return detecciones_; }

    // Asks for a detection that starts after this call (one under way may
    // have missed a tool installed meanwhile: one more follows it, shared
    // by every request made while it waits); the caller does not wait.
    void pedir();
    // pedir(), then waits: ends once that detection's result is published.
    // The request is made at the call, not when the task is first awaited.
    Tarea<void> detectar();
    // Ends when the detections asked for so far, if any, have ended.
    Tarea<void> detectadas();

    // Publishes the tools a detection found and tells the observers.
    void publicar(std::vector<IA> ias);
    // Tells the observers of a change this state cannot see itself: an AI
    // client's configuration written (the bridge registered in it).
    void anunciar();
    // Told after every change, on the main thread, before the callers that
    // wait for the detection resume.
    [[nodiscard]] Suscripcion observar(std::function<void()> observador);

    // The words shown for a state.
    static std::string_view palabras(Estado estado);
    // The raw value sent to the pages ("noDisponible", ..., "buscando").
    static std::string_view texto(Estado estado);
    // The state of a command-line tool found or not, registered or not.
    static Estado estadoDe(bool instalada, bool conectada);
    // The page form of a state: {"estado": texto, "texto": palabras}.
    static nlohmann::json json(Estado estado);
    // The page form of a tool's install help, {"orden", "nota"}
    // (IAsLocales::instalacion, which asks the machine's Node.js). Blocking.
    static nlohmann::json instalar(IA::Tipo tipo);

private:
    // Runs detections while some are asked for.
    Tarea<void> correr();
    // Ends once the detection numbered `numero` has been published.
    Tarea<void> esperar(std::uint64_t numero);
    // Resumes the callers waiting for a detection numbered up to hechas_.
    void despertar();

    std::vector<IA> ias_;
    bool listas_ = false;
    std::uint64_t version_ = 0;
    std::uint64_t detecciones_ = 0;
    // Detections asked for, numbered from 1, and the last one published;
    // whether correr() is running them.
    std::uint64_t pedidas_ = 0;
    std::uint64_t hechas_ = 0;
    bool corriendo_ = false;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> esperando_;
    Observadores<> observadores_;
};

}  // namespace sorvenia
