/*
 * Runs a JavaScript body in a web view's named world with JSON arguments and a time limit,
 * awaited. envolverLlamada wraps the body, the arguments travel as JSON text in a one-entry a{sv},
 * llamarConLimite runs it, and leerValor turns how the call ended into a JSON result or a Fallo.
 */
#include "plataforma/gui/javascript_web.h"

#include "plataforma/gui/llamada_acotada.h"
#include "plataforma/gui/llamada_js.h"

namespace sorvenia {
namespace {

using Respuesta = Resultado<nlohmann::json>;
using AlTerminar = std::function<void(Respuesta)>;

Respuesta leerValor(const FinLlamada& fin) {
    // A timeout wins over an error, an error over the value; a value that is missing or not a
    // string is handed on as null for leerResultadoLlamada to judge.
    if (fin.agotada) return Fallo{"La página no ha respondido a tiempo.", "tiempo"};
    if (fin.error) return Fallo{std::string("La página ha fallado: ") + fin.error->message, "javascript"};
    if (!fin.valor || !jsc_value_is_string(fin.valor.get())) return leerResultadoLlamada(nullptr);
    const TextoG texto(jsc_value_to_string(fin.valor.get()));
    return leerResultadoLlamada(texto.get());
}

// The single a{sv} argument that carries the JSON text.
GVariant* argumentosVariante(const std::string& texto) {
    GVariantBuilder constructor;
    g_variant_builder_init(&constructor, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&constructor, "{sv}", argumentoLlamada, g_variant_new_string(texto.c_str()));
    // Sunk so that the one reference is ours; the unref after llamarConLimite drops it.
    return g_variant_ref_sink(g_variant_builder_end(&constructor));
}

}  // namespace

Tarea<Resultado<nlohmann::json>> llamarFuncion(Ref<WebKitWebView> vista, std::string mundo, std::string cuerpo,
                                               nlohmann::json argumentos, double limite) {
    Resultado<std::string> envuelto = envolverLlamada(cuerpo, argumentos);
    // A body or arguments that cannot be wrapped fail before anything runs in the page.
    if (!envuelto) co_return envuelto.fallo();
    const std::string texto = textoArgumentos(argumentos);
    co_return co_await conRetrollamada<Respuesta>([&](AlTerminar listo) {
        GVariant* variante = argumentosVariante(texto);
        llamarConLimite(vista.get(), *envuelto, variante, mundo, limite,
                        [listo = std::move(listo)](FinLlamada fin) { listo(leerValor(fin)); });
        g_variant_unref(variante);
    });
}

}  // namespace sorvenia
