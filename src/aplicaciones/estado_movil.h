#pragma once
// What a mobile project's native apps (Movil) tell the editor page's mobile
// panel, one state at a time (Movil::fijarEnviar): what this computer
// offers, a build's steps and end, notices, the device shown and the
// screen mirror's frames. The page's message is made from it on the window
// side (aplicaciones/gui/mensajes_movil.h).

#include <optional>
#include <string>
#include <variant>

#include "aplicaciones/entorno_movil.h"

namespace sorvenia {

// The two native apps of a mobile project.
enum class PlataformaMovil { ios, android };

struct EstadoMovil {
    // What this computer offers for building, as one detection found it.
    struct Entorno {
        EntornoMovil entorno;
        bool operator==(const Entorno&) const = default;
    };
    // A sentence for the user: why something was refused or failed; with
    // `enlace`, the address to open by hand when nothing could open it.
    struct Aviso {
        std::string texto;
        std::optional<std::string> enlace{};
        bool operator==(const Aviso&) const = default;
    };
    // A build for `plataforma` starts.
    struct Compilando {
        PlataformaMovil plataforma = PlataformaMovil::android;
        bool operator==(const Compilando&) const = default;
    };
    // A line a build printed (Gradle, the install, the emulator's start).
    struct Linea {
        std::string texto;
        bool operator==(const Linea&) const = default;
    };
    // The build ended: the app opened (`ok`) or not; `texto` says how.
    struct Compilado {
        PlataformaMovil plataforma = PlataformaMovil::android;
        bool ok = false;
        std::string texto;
        bool operator==(const Compilado&) const = default;
    };
    // The ready device changed: its serial (none: no device is ready), and
    // whether the device shown before has gone.
    struct Dispositivo {
        std::optional<std::string> serial{};
        bool desconectado = false;
        bool operator==(const Dispositivo&) const = default;
    };
    // Why the mirror can show no picture: the sentence saying why and what
    // to do, or none once that is over.
    struct SinPantalla {
        std::optional<std::string> motivo{};
        bool operator==(const SinPantalla&) const = default;
    };
    // What one look of the mirror found changed: the device, the reason for
    // having no picture, or both, told together.
    struct Espejo {
        std::optional<Dispositivo> dispositivo{};
        std::optional<SinPantalla> sinPantalla{};
        bool operator==(const Espejo&) const = default;
    };
    // A new picture of the device's screen: `jpeg`, its bytes.
    struct Pantalla {
        std::string jpeg;
        PlataformaMovil plataforma = PlataformaMovil::android;
        bool operator==(const Pantalla&) const = default;
    };

    // A build tells the emulator it started with a Dispositivo once it has
    // booted; the mirror tells its looks with Espejo.
    std::variant<Entorno, Aviso, Compilando, Linea, Compilado, Dispositivo, Espejo, Pantalla> valor;
    bool operator==(const EstadoMovil&) const = default;
};

}  // namespace sorvenia
