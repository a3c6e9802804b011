// Stands in for the user at the keyring's password prompts:
//   contestador_llavero [--retener] <contraseña>|--negar...
// Offers a prompter on the session bus and prints its bus name (the keyring
// daemon is told to ask there), then answers one password prompt per
// argument, in order: with the password, or refusing it. With --retener each
// prompt stays open until the stand-in gets SIGUSR1 and prints "preguntando"
// when it opens, so that a test can look at the screen behind an open prompt
// for as long as it needs and then let the user answer. Prints "contestado"
// once it has answered them all or, without --retener, "sin pregunta" when
// they did not all come within a minute, and stays until it is ended so
// that the daemon can close the prompt.
#define GCR_API_SUBJECT_TO_CHANGE
#include <gcr/gcr-base.h>
#include <glib-unix.h>

#include <csignal>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <utility>

#include "plataforma/objeto_g.h"

using sorvenia::Ref;

namespace {

struct Respuesta {
    bool negar = false;
    std::string contrasena;
};

// What the stand-in has to say and how far it has got; one per process.
struct Estado {
    std::deque<Respuesta> respuestas;
    bool retener = false;
    Ref<GTask> abierta;  // the held prompt's answer, when one is open
    guint esperaSinPregunta = 0;
};
Estado estado;

// Ids of the prompt's properties; class_init names them in this order.
enum {
    PROP_0,
    PROP_TITLE,
    PROP_MESSAGE,
    PROP_DESCRIPTION,
    PROP_WARNING,
    PROP_CHOICE_LABEL,
    PROP_CHOICE_CHOSEN,
    PROP_PASSWORD_NEW,
    PROP_PASSWORD_STRENGTH,
    PROP_CALLER_WINDOW,
    PROP_CONTINUE_LABEL,
    PROP_CANCEL_LABEL,
    PROP_N
};

void decir(const char* linea) {
    std::printf("%s\n", linea);
    std::fflush(stdout);
}

}  // namespace

// A password prompt as the keyring daemon opens it through the prompter.
// The interface's properties (title, message, ...) are only kept.
#define CONTESTADOR_TYPE_PREGUNTA (contestador_pregunta_get_type())
G_DECLARE_FINAL_TYPE(ContestadorPregunta, contestador_pregunta, CONTESTADOR, PREGUNTA, GObject)

struct _ContestadorPregunta {
    GObject parent;
    GValue valores[PROP_N];
    char* contrasena;
};

namespace {

void terminarSiNoQuedan() {
    if (!estado.respuestas.empty()) return;
    if (estado.esperaSinPregunta != 0) g_source_remove(estado.esperaSinPregunta);
    estado.esperaSinPregunta = 0;
    decir("contestado");
}

// Gives the next answer to the prompt that asked: the password, or nothing
// (refused).
void contestar(const Ref<GTask>& tarea) {
    ContestadorPregunta* pregunta = CONTESTADOR_PREGUNTA(g_task_get_source_object(tarea.get()));
    g_clear_pointer(&pregunta->contrasena, g_free);
    if (estado.respuestas.empty()) {
        g_task_return_pointer(tarea.get(), nullptr, nullptr);
    } else {
        const Respuesta respuesta = estado.respuestas.front();
        estado.respuestas.pop_front();
        if (!respuesta.negar) {
            pregunta->contrasena = g_strdup(respuesta.contrasena.c_str());
            // As the system's dialog does while the user types: a keyring
            // given a password it rates as none asks whether to store the
            // secrets unencrypted. The property is read-only to the prompter.
            GValue& fuerza = pregunta->valores[PROP_PASSWORD_STRENGTH];
            if (!G_IS_VALUE(&fuerza)) g_value_init(&fuerza, G_TYPE_INT);
            g_value_set_int(&fuerza, respuesta.contrasena.empty() ? 0 : 1);
            g_object_notify(G_OBJECT(pregunta), "password-strength");
        }
        g_task_return_pointer(tarea.get(), pregunta->contrasena, nullptr);
    }
    terminarSiNoQuedan();
}

gboolean alSoltar(gpointer) {
    if (estado.abierta) contestar(std::exchange(estado.abierta, {}));
    return G_SOURCE_CONTINUE;
}

gboolean alNoLlegar(gpointer) {
    estado.esperaSinPregunta = 0;
    decir("sin pregunta");
    return G_SOURCE_REMOVE;
}

void preguntar(GcrPrompt* prompt, GCancellable* cancelable, GAsyncReadyCallback listo, gpointer datos) {
    auto tarea = Ref<GTask>::adoptar(g_task_new(prompt, cancelable, listo, datos));
    if (!estado.retener || estado.abierta) {
        contestar(tarea);
        return;
    }
    estado.abierta = std::move(tarea);
    decir("preguntando");
}

const gchar* contrasenaDada(GcrPrompt*, GAsyncResult* resultado, GError** error) {
    return static_cast<const gchar*>(g_task_propagate_pointer(G_TASK(resultado), error));
}

// The keyring's prompts ask for passwords; a confirmation is refused.
void confirmar(GcrPrompt* prompt, GCancellable* cancelable, GAsyncReadyCallback listo, gpointer datos) {
    const auto tarea = Ref<GTask>::adoptar(g_task_new(prompt, cancelable, listo, datos));
    g_task_return_int(tarea.get(), GCR_PROMPT_REPLY_CANCEL);
}

GcrPromptReply confirmado(GcrPrompt*, GAsyncResult* resultado, GError** error) {
    return static_cast<GcrPromptReply>(g_task_propagate_int(G_TASK(resultado), error));
}

void iniciarInterfaz(GcrPromptIface* iface) {
    iface->prompt_password_async = preguntar;
    iface->prompt_password_finish = contrasenaDada;
    iface->prompt_confirm_async = confirmar;
    iface->prompt_confirm_finish = confirmado;
}

}  // namespace

G_DEFINE_FINAL_TYPE_WITH_CODE(ContestadorPregunta, contestador_pregunta, G_TYPE_OBJECT,
                              G_IMPLEMENT_INTERFACE(GCR_TYPE_PROMPT, iniciarInterfaz))

static void contestador_pregunta_init(ContestadorPregunta*) {}

static void contestador_pregunta_get_property(GObject* objeto, guint id, GValue* valor, GParamSpec* spec) {
    const GValue& guardado = CONTESTADOR_PREGUNTA(objeto)->valores[id];
    if (G_IS_VALUE(&guardado)) g_value_copy(&guardado, valor);
    else g_param_value_set_default(spec, valor);
}

static void contestador_pregunta_set_property(GObject* objeto, guint id, const GValue* valor, GParamSpec*) {
    GValue& guardado = CONTESTADOR_PREGUNTA(objeto)->valores[id];
    if (G_IS_VALUE(&guardado)) g_value_unset(&guardado);
    g_value_init(&guardado, G_VALUE_TYPE(valor));
    g_value_copy(valor, &guardado);
}

static void contestador_pregunta_finalize(GObject* objeto) {
    ContestadorPregunta* pregunta = CONTESTADOR_PREGUNTA(objeto);
    for (GValue& valor : pregunta->valores)
        if (G_IS_VALUE(&valor)) g_value_unset(&valor);
    g_free(pregunta->contrasena);
    G_OBJECT_CLASS(contestador_pregunta_parent_class)->finalize(objeto);
}

static void contestador_pregunta_class_init(ContestadorPreguntaClass* clase) {
    GObjectClass* objeto = G_OBJECT_CLASS(clase);
    objeto->get_property = contestador_pregunta_get_property;
    objeto->set_property = contestador_pregunta_set_property;
    objeto->finalize = contestador_pregunta_finalize;
    const char* nombres[] = {"title",         "message",        "description",  "warning",
                             "choice-label",  "choice-chosen",  "password-new", "password-strength",
                             "caller-window", "continue-label", "cancel-label"};
    for (guint id = PROP_TITLE; id < PROP_N; ++id) g_object_class_override_property(objeto, id, nombres[id - 1]);
}

int main(int argc, char** argv) {
    int primera = 1;
    if (argc > 1 && std::string(argv[1]) == "--retener") {
        estado.retener = true;
        primera = 2;
    }
    if (primera >= argc) return 2;
    for (int i = primera; i < argc; ++i) {
        const std::string respuesta = argv[i];
        estado.respuestas.push_back(respuesta == "--negar" ? Respuesta{true, {}} : Respuesta{false, respuesta});
    }
    GError* fallo = nullptr;
    const auto bus = Ref<GDBusConnection>::adoptar(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &fallo));
    const sorvenia::ErrorG error(fallo);
    if (!bus) {
        std::fprintf(stderr, "sin bus de sesión: %s\n", error->message);
        return 1;
    }
    const auto prompter =
        Ref<GcrSystemPrompter>::adoptar(gcr_system_prompter_new(GCR_SYSTEM_PROMPTER_SINGLE, CONTESTADOR_TYPE_PREGUNTA));
    gcr_system_prompter_register(prompter.get(), bus.get());
    decir(g_dbus_connection_get_unique_name(bus.get()));
    g_unix_signal_add(SIGUSR1, alSoltar, nullptr);
    if (!estado.retener) estado.esperaSinPregunta = g_timeout_add_seconds(60, alNoLlegar, nullptr);
    const std::unique_ptr<GMainLoop, void (*)(GMainLoop*)> bucle(g_main_loop_new(nullptr, FALSE), g_main_loop_unref);
    g_main_loop_run(bucle.get());
    return 0;
}
