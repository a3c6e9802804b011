#include "app/instancia_unica.h"

#include <cmath>
#include <utility>

#include "plataforma/objeto_g.h"
#include "plataforma/reloj.h"

namespace sorvenia::InstanciaUnica {
namespace {

std::string segundosEnTexto(double segundos) { return std::to_string(std::lround(std::ceil(segundos))); }

Fallo falloDeRegistro(const GError* error, double segundos) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
        return {"Sorvenia Code no ha contestado en " + segundosEnTexto(segundos) +
                    " s: si ya estaba abierto, está ocupado y no ha recibido la orden. Vuelve a intentarlo en un "
                    "momento.",
                "ocupada"};
    if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
        g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER))
        return {"Sorvenia Code se ha cerrado antes de recibir la orden. Vuelve a intentarlo.", "cerrada"};
    return {"No se ha podido pasar la orden a Sorvenia Code por el bus de la sesión. Vuelve a intentarlo.", "bus"};
}

// Runs `llamada` with a cancellable that is cancelled `segundos` from now,
// whatever the call is waiting for.
template <class F>
auto conLimite(double segundos, F llamada) {
    const auto cancelar = Ref<GCancellable>::adoptar(g_cancellable_new());
    const Aviso limite = programar(segundos, [cancelar] { g_cancellable_cancel(cancelar.get()); });
    auto resultado = llamada(cancelar.get());
    limite.anular();
    return resultado;
}

}  // namespace

bool esEnlace(std::string_view argumento) { return argumento.starts_with("sorvenia-tarvel:"); }

Hecho registrar(GApplication* app, double segundos) {
    // GApplication waits up to the bus's default of 25 s for a running one
    // that does not answer, and then prints an English line of its own; the
    // call is given up sooner, and the user is told why in Spanish.
    GError* error = nullptr;
    const bool registrada = conLimite(segundos, [&](GCancellable* cancelar) {
        return g_application_register(app, cancelar, &error) != FALSE;
    });
    const ErrorG fallo(error);
    if (!registrada) return falloDeRegistro(fallo.get(), segundos);
    return hecho();
}

void pasarArgumentos(GApplication* app, const std::vector<std::string>& argumentos) {
    std::vector<const char*> textos;
    for (const auto& a : argumentos) textos.push_back(a.c_str());
    // Sent without waiting for an answer.
    g_action_group_activate_action(comoG<GActionGroup>(app), accionLanzamiento,
                                   g_variant_new_strv(textos.data(), static_cast<gssize>(textos.size())));
}

}  // namespace sorvenia::InstanciaUnica
