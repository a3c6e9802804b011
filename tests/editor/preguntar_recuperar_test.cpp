// The awaited alert of the platform layer and the recovery question about
// unsent changes (only the alert's buttons answer it), under Xvfb. The dialogs are driven directly, and once through the test
// channel's alert answering.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cache_propia.h"
#include "esperar_bucle.h"
#include "app/aviso_preferencias.h"
#include "plataforma/gui/canal_pruebas.h"
#include "app/canal_pruebas/dialogos_canal.h"
#include "editor/gui/preguntar_recuperar.h"
#include "plataforma/gui/alerta.h"
#include "plataforma/carpetas.h"
#include "plataforma/gui/iniciar_gtk.h"
#include "plataforma/objeto_g.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using prueba::esperarHasta;
using Indice = std::optional<std::size_t>;

// The recovery question's heading and the tail that follows its date sentence.
// ElCanalDePruebasPulsaSusBotones rebuilds the second text the channel reports from "Son del …",
// the formatted date and colaRecuperar.
const std::string textoRecuperar = "Hay cambios de este ordenador que no se subieron";
const std::string colaRecuperar =
    ". ¿Los recuperas? Si no, se abre la versión guardada en tu cuenta y esos cambios se descartan.";

// Uses g_type_check_instance_is_a, so subtypes of the given type also count; a subclass of
// GtkMessageDialog still passes the filter in alertasAbiertas.
bool es(gpointer objeto, GType tipo) { return g_type_check_instance_is_a(comoG<GTypeInstance>(objeto), tipo) != FALSE; }

// The shown message dialogs.
std::vector<GtkWindow*> alertasAbiertas() {
    std::vector<GtkWindow*> alertas;
    // gtk_window_get_toplevels lists every toplevel window, not only dialogs.
    // g_list_model_get_item hands back a new reference, which Ref adopts and drops at the end of
    // each iteration.
    GListModel* ventanas = gtk_window_get_toplevels();
    for (guint i = 0; i < g_list_model_get_n_items(ventanas); ++i) {
        const auto ventana = Ref<GtkWindow>::adoptar(comoG<GtkWindow>(g_list_model_get_item(ventanas, i)));
        // Both checks are needed: a window of another type is not an alert, and a hidden dialog is
        // not counted as showing.
        if (es(ventana.get(), gtk_message_dialog_get_type()) && gtk_widget_get_visible(comoG<GtkWidget>(ventana.get())))
            alertas.push_back(ventana.get());  // the list keeps it alive
    }
    return alertas;
}

// Waits for the one alert to show.
GtkWindow* esperarAlerta() {
    // Exactly one alert is required. With none, or with a leftover beside the new one, the wait
    // times out and nullptr comes back, which each test catches with ASSERT_NE before touching the
    // dialog. The list is built again after the wait rather than reused from the lambda.
    if (!esperarHasta([] { return alertasAbiertas().size() == 1; })) return nullptr;
    return alertasAbiertas().front();
}

CanalPruebas::ContenidoAlerta contenido(GtkWindow* alerta) {
    // Walks the dialog's widget tree with the test channel's own walker, so these tests see texts
    // and buttons in the order and shape the channel writes out, which is what comoJSON compares.
    return CanalPruebas::recorrer(gtk_window_get_child(alerta));
}

GtkWidget* boton(GtkWindow* alerta, const std::string& titulo) {
    // Matches the label exactly, underscores included, and falls through to nullptr when no button
    // carries that title.
    for (GtkWidget* b : contenido(alerta).botones)
        if (titulo == gtk_button_get_label(comoG<GtkButton>(b))) return b;
    return nullptr;
}

// A local date and time (the zone is fixed by the suite).
std::chrono::system_clock::time_point fechaLocal(int anio, int mes, int dia, int hora, int minuto) {
    // std::tm counts years from 1900 and months from 0: fechaLocal(2026, 12, 10, 14, 5) sets
    // tm_year 126 and tm_mon 11.
    std::tm partes{};
    partes.tm_year = anio - 1900;
    partes.tm_mon = mes - 1;
    partes.tm_mday = dia;
    partes.tm_hour = hora;
    partes.tm_min = minuto;
    // -1 lets mktime decide whether summer time applies on that date in the TZ set below, so a
    // July date and a December date both come back as the wall-clock time asked for.
    partes.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(mktime(&partes));
}

class AlertaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Runs once before the tests of this fixture, and again for PreguntarRecuperarTest, which
        // inherits it.
        prueba::usarCachePropia();
        // Central European time, spelled out so no zone database is needed.
        setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
        // tzset makes the C time functions read TZ again; without it, mktime and the date
        // formatting could keep the zone read before setenv.
        tzset();
        ASSERT_TRUE(iniciarGtk()) << "Hace falta una pantalla (xvfb-run).";
    }
    void TearDown() override {
        // Destroys any alert that a failed or early-returning test left up, then waits until none
        // show, so the next test's esperarAlerta can count exactly one.
        for (GtkWindow* alerta : alertasAbiertas()) gtk_window_destroy(alerta);
        esperarHasta([] { return alertasAbiertas().empty(); });
    }

    static prueba::Pendiente<Indice> tres(GtkWindow* padre = nullptr) {
        // The answer is the index of the pressed button in the order given here ("Uno" 0, "Dos" 1,
        // "Tres" 2), or an empty index when the dialog ends without a button.
        return prueba::Pendiente<Indice>(alerta(padre, "Mensaje", "Más información.", {"Uno", "Dos", "Tres"}));
    }
};

TEST_F(AlertaTest, DevuelveElBotonPulsado) {
    // Each pass opens a fresh alert and presses a different button: on the second pass "Dos" must
    // yield 1. The dialog must be gone before the next pass counts alerts.
    for (std::size_t i = 0; i < 3; ++i) {
        auto pendiente = tres();
        GtkWindow* dialogo = esperarAlerta();
        ASSERT_NE(dialogo, nullptr);
        EXPECT_TRUE(gtk_window_get_modal(dialogo));
        const char* titulos[] = {"Uno", "Dos", "Tres"};
        GtkWidget* b = boton(dialogo, titulos[i]);
        ASSERT_NE(b, nullptr) << titulos[i];
        gtk_widget_activate(b);
        EXPECT_EQ(pendiente.esperar(), Indice(i));
        EXPECT_TRUE(esperarHasta([] { return alertasAbiertas().empty(); })) << "the alert goes with its answer";
    }
}

TEST_F(AlertaTest, TextosYBotonesParaElCanalDePruebas) {
    auto pendiente = tres();
    GtkWindow* dialogo = esperarAlerta();
    ASSERT_NE(dialogo, nullptr);
    // The first button stands at the trailing edge and is the default.
    EXPECT_EQ(contenido(dialogo).comoJSON(),
              nlohmann::json({{"textos", {"Mensaje", "Más información."}}, {"botones", {"Tres", "Dos", "Uno"}}}));
    // "Uno" is first in the list passed to alerta, so it is the default widget even though it is
    // shown last.
    EXPECT_EQ(gtk_window_get_default_widget(dialogo), boton(dialogo, "Uno"));
    EXPECT_FALSE(gtk_window_get_deletable(dialogo)) << "no close button";
    // Response id 1 answers as "Dos" would: response ids match the indices of the given list, so
    // the reversed order on screen does not change the answer.
    gtk_dialog_response(comoG<GtkDialog>(dialogo), 1);
    EXPECT_EQ(pendiente.esperar(), Indice(1));
}

TEST_F(AlertaTest, SinTextoInformativoYConRayas) {
    auto pendiente = prueba::Pendiente<Indice>(alerta(nullptr, "Solo_esto", "", {"Mi_botón"}));
    GtkWindow* dialogo = esperarAlerta();
    ASSERT_NE(dialogo, nullptr);
    // The empty informative text adds no entry to "textos", and the underscore in the message is
    // kept as written.
    EXPECT_EQ(contenido(dialogo).comoJSON(), nlohmann::json({{"textos", {"Solo_esto"}}, {"botones", {"Mi_botón"}}}));
    GtkWidget* b = boton(dialogo, "Mi_botón");
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(gtk_button_get_use_underline(comoG<GtkButton>(b))) << "titles are shown as written";
    gtk_widget_activate(b);
    EXPECT_EQ(pendiente.esperar(), Indice(0));
}

TEST_F(AlertaTest, SinBotonesTieneAceptar) {
    // An empty button list still gets one button, "Aceptar", and pressing it answers 0, as a first
    // button would.
    auto pendiente = prueba::Pendiente<Indice>(alerta(nullptr, "Aviso", "", {}));
    GtkWindow* dialogo = esperarAlerta();
    ASSERT_NE(dialogo, nullptr);
    GtkWidget* b = boton(dialogo, "Aceptar");
    ASSERT_NE(b, nullptr);
    gtk_widget_activate(b);
    EXPECT_EQ(pendiente.esperar(), Indice(0));
}

TEST_F(AlertaTest, EscapeYCerrarNoLaTerminan) {
    auto pendiente = tres();
    GtkWindow* dialogo = esperarAlerta();
    ASSERT_NE(dialogo, nullptr);
    // What Escape does in a GtkDialog: its "close" key binding.
    g_signal_emit_by_name(dialogo, "close");
    // The window's close button and the window manager's close.
    gtk_window_close(dialogo);
    gboolean parado = FALSE;
    // Emitting "close-request" directly returns the handlers' verdict; TRUE means a handler
    // stopped the close.
    g_signal_emit_by_name(dialogo, "close-request", &parado);
    EXPECT_TRUE(parado);
    // Gives the main loop time to act on the signals above. Only after that can the dialog be seen
    // to survive, since the loop would carry out any close.
    prueba::dejarCorrer(300ms);
    ASSERT_EQ(alertasAbiertas().size(), 1u);
    // The same pointer as before, so no new dialog took its place.
    EXPECT_EQ(alertasAbiertas().front(), dialogo);
    // Still waiting: the next button is its answer.
    gtk_widget_activate(boton(dialogo, "Tres"));
    EXPECT_EQ(pendiente.esperar(), Indice(2));
}

// The control for the test above: in a plain GtkMessageDialog the same
// signals do answer (GTK_RESPONSE_DELETE_EVENT) and close the window.
TEST_F(AlertaTest, EnUnDialogoCorrienteEscapeContesta) {
    // One pass goes through Escape's "close" signal and one through gtk_window_close, each on a
    // fresh dialog, so both paths are shown to answer in a plain dialog.
    for (const bool porEscape : {true, false}) {
        // GtkMessageDialog and gtk_dialog_add_button are deprecated in GTK 4; the macros silence
        // the warnings for these calls only.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        GtkWidget* dialogo =
            gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", "Corriente");
        gtk_dialog_add_button(comoG<GtkDialog>(dialogo), "Uno", 0);
        G_GNUC_END_IGNORE_DEPRECATIONS
        std::optional<int> respuesta;
        // The unary + turns the capture-less lambda into the plain function pointer that a C
        // signal callback needs; respuesta is reached through the data pointer instead of a
        // capture.
        conectarSenal(
            dialogo, "response",
            +[](GtkDialog*, int id, gpointer datos) { *static_cast<std::optional<int>*>(datos) = id; }, &respuesta);
        gtk_window_present(comoG<GtkWindow>(dialogo));
        ASSERT_NE(esperarAlerta(), nullptr);
        if (porEscape)
            g_signal_emit_by_name(dialogo, "close");
        else
            gtk_window_close(comoG<GtkWindow>(dialogo));
        // GTK_RESPONSE_DELETE_EVENT is the answer that the alert in the test above does not give.
        EXPECT_EQ(respuesta, std::optional<int>(GTK_RESPONSE_DELETE_EVENT)) << porEscape;
        EXPECT_TRUE(esperarHasta([] { return alertasAbiertas().empty(); })) << porEscape;
    }
}

TEST_F(AlertaTest, DestruidaNoHayRespuesta) {
    auto pendiente = tres();
    GtkWindow* dialogo = esperarAlerta();
    ASSERT_NE(dialogo, nullptr);
    // Destroys the dialog directly, with no response emitted first.
    gtk_window_destroy(dialogo);
    // The wait yields a value that holds an empty index, which differs from no value at all: the
    // alert ended, just without a button.
    EXPECT_EQ(pendiente.esperar(), std::optional<Indice>(Indice()));
}

TEST_F(AlertaTest, OtraRespuestaNoEsUnBoton) {
    // DELETE_EVENT and CANCEL are GTK's negative response ids, 3 is one past the last index of
    // three buttons, and 99 is far out of range. Each must read as no button and still close the
    // dialog.
    for (const int respuesta :
         {static_cast<int>(GTK_RESPONSE_DELETE_EVENT), static_cast<int>(GTK_RESPONSE_CANCEL), 3, 99}) {
        auto pendiente = tres();
        GtkWindow* dialogo = esperarAlerta();
        ASSERT_NE(dialogo, nullptr);
        gtk_dialog_response(comoG<GtkDialog>(dialogo), respuesta);
        EXPECT_EQ(pendiente.esperar(), std::optional<Indice>(Indice())) << respuesta;
        EXPECT_TRUE(esperarHasta([] { return alertasAbiertas().empty(); }));
    }
}

TEST_F(AlertaTest, SeVaConSuVentana) {
    // A bare window made only to be the alert's parent. It is presented first so the alert is
    // transient for a shown window.
    GtkWindow* ventana = comoG<GtkWindow>(gtk_window_new());
    gtk_window_present(ventana);
    auto pendiente = tres(ventana);
    GtkWindow* dialogo = esperarAlerta();
    ASSERT_NE(dialogo, nullptr);
    EXPECT_EQ(gtk_window_get_transient_for(dialogo), ventana);
    // Destroying the parent takes the alert with it, and the answer is an empty index.
    gtk_window_destroy(ventana);
    EXPECT_EQ(pendiente.esperar(), std::optional<Indice>(Indice()));
    EXPECT_TRUE(esperarHasta([] { return alertasAbiertas().empty(); }));
}

TEST_F(AlertaTest, CancelarLaTareaCierraLaAlerta) {
    bool cancelada = false;
    // The flag comes in as a parameter rather than a capture: a coroutine lambda's captures live
    // in the lambda object, while its parameters are copied into the coroutine frame.
    auto envoltura = [](bool* marca) -> Tarea<void> {
        try {
            (void)co_await alerta(nullptr, "Mensaje", "", {"Uno"});
        } catch (const TareaCancelada&) {
            *marca = true;
        }
    };
    const TareaLanzada lanzada = lanzar(envoltura(&cancelada));
    ASSERT_NE(esperarAlerta(), nullptr);
    // Cancelling ends the pending co_await on the alert with TareaCancelada, which the wrapper
    // catches to set the flag; the alert must go as well.
    lanzada.cancelar();
    EXPECT_TRUE(esperarHasta([&] { return lanzada.terminada(); }));
    EXPECT_TRUE(cancelada);
    EXPECT_TRUE(esperarHasta([] { return alertasAbiertas().empty(); }));
}

TEST_F(AlertaTest, ElCanalDePruebasPulsaSusBotones) {
    // The channel reads its requests from this folder, which may not exist yet under the suite's
    // own cache.
    fs::create_directories(CanalPruebas::carpeta());
    const fs::path peticion = CanalPruebas::carpeta() / "boton.pulsar";
    const fs::path hecho = CanalPruebas::carpeta() / "boton.hecho";
    auto pendiente = prueba::Pendiente<Recuperacion>(preguntarRecuperar(fechaLocal(2026, 12, 10, 14, 5), nullptr));
    ASSERT_NE(esperarAlerta(), nullptr);
    // The request names a button by its title. mirarBoton is expected to consume the request file,
    // press that button and write the alert's content to boton.hecho.
    std::ofstream(peticion) << "Descartar\n";
    CanalPruebas::mirarBoton();
    EXPECT_FALSE(fs::exists(peticion));
    std::ifstream entrada(hecho);
    const std::string respuesta((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
    // Parsing without exceptions turns a missing or broken answer file into a discarded value that
    // fails the comparison instead of throwing. "Recuperar" is listed last, where the default
    // button sits.
    EXPECT_EQ(nlohmann::json::parse(respuesta, nullptr, false),
              nlohmann::json({{"textos", {textoRecuperar, "Son del 10 de diciembre de 2026, 14:05" + colaRecuperar}},
                              {"botones", {"Descartar", "Recuperar"}}}));
    EXPECT_EQ(pendiente.esperar(), Recuperacion::descartar);
}

// ---------------------------------------------------------------- preguntarRecuperar

class PreguntarRecuperarTest : public AlertaTest {};

TEST_F(PreguntarRecuperarTest, TextosExactos) {
    // A fixed date lets the text be compared word for word: 14:05 on 10 December 2026 in the
    // suite's zone.
    auto pendiente = prueba::Pendiente<Recuperacion>(preguntarRecuperar(fechaLocal(2026, 12, 10, 14, 5), nullptr));
    GtkWindow* dialogo = esperarAlerta();
    ASSERT_NE(dialogo, nullptr);
    const auto visto = contenido(dialogo);
    ASSERT_EQ(visto.textos.size(), 2u);
    EXPECT_EQ(visto.textos[0], "Hay cambios de este ordenador que no se subieron");
    EXPECT_EQ(visto.textos[1],
              "Son del 10 de diciembre de 2026, 14:05. ¿Los recuperas? Si no, se abre la versión guardada en tu "
              "cuenta y esos cambios se descartan.");
    // "Recuperar" is the default button, so the default action recovers.
    EXPECT_EQ(gtk_window_get_default_widget(dialogo), boton(dialogo, "Recuperar"));
    gtk_widget_activate(boton(dialogo, "Recuperar"));
    EXPECT_EQ(pendiente.esperar(), Recuperacion::recuperar);
}

// Three fresh questions, one per way of ending: the Descartar button, closing attempts followed by
// destruction, and a response that matches no button.
TEST_F(PreguntarRecuperarTest, CadaRespuesta) {
    {
        auto pendiente = prueba::Pendiente<Recuperacion>(preguntarRecuperar(std::chrono::system_clock::now(), nullptr));
        GtkWindow* dialogo = esperarAlerta();
        ASSERT_NE(dialogo, nullptr);
        gtk_widget_activate(boton(dialogo, "Descartar"));
        EXPECT_EQ(pendiente.esperar(), Recuperacion::descartar);
    }
    {
        // Closed any other way is not "Descartar".
        auto pendiente = prueba::Pendiente<Recuperacion>(preguntarRecuperar(std::chrono::system_clock::now(), nullptr));
        GtkWindow* dialogo = esperarAlerta();
        ASSERT_NE(dialogo, nullptr);
        g_signal_emit_by_name(dialogo, "close");
        gtk_window_close(dialogo);
        prueba::dejarCorrer(300ms);
        ASSERT_EQ(alertasAbiertas().size(), 1u) << "Escape and close do not answer";
        // Destroyed (its window went, the application quit): no answer.
        gtk_window_destroy(dialogo);
        EXPECT_EQ(pendiente.esperar(), Recuperacion::ninguna);
    }
    {
        auto pendiente = prueba::Pendiente<Recuperacion>(preguntarRecuperar(std::chrono::system_clock::now(), nullptr));
        GtkWindow* dialogo = esperarAlerta();
        ASSERT_NE(dialogo, nullptr);
        // A response id that matches no button gives ninguna rather than descartar, as destruction
        // does.
        gtk_dialog_response(comoG<GtkDialog>(dialogo), GTK_RESPONSE_DELETE_EVENT);
        EXPECT_EQ(pendiente.esperar(), Recuperacion::ninguna);
    }
}

TEST_F(PreguntarRecuperarTest, FechaEnEspanolSinLocale) {
    struct Caso {
        std::chrono::system_clock::time_point fecha;
        std::string esperado;
    };
    const std::vector<Caso> casos = {
        {fechaLocal(2026, 12, 10, 14, 5), "10 de diciembre de 2026, 14:05"},
        {fechaLocal(2026, 3, 1, 9, 0), "1 de marzo de 2026, 9:00"},
        {fechaLocal(2025, 1, 31, 0, 59), "31 de enero de 2025, 0:59"},
        {fechaLocal(2024, 9, 15, 23, 30), "15 de septiembre de 2024, 23:30"},
    };
    // Zone: 2026-07-01 10:00 UTC is noon in summer time in this zone.
    const auto mediodia = std::chrono::system_clock::from_time_t(1782900000);  // 2026-07-01 10:00:00 UTC
    // "" takes the locale from the environment. A locale that is not installed makes setlocale
    // fail and keeps the previous one, and the check still runs. Month names and the hour format
    // must stay the same under all of them.
    for (const char* locale : {"C", "", "es_ES.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"}) {
        std::setlocale(LC_ALL, locale);
        // Hours have no leading zero while minutes keep two digits: 9:00, 0:59, 23:30.
        for (const Caso& caso : casos) EXPECT_EQ(detalle::fechaLargaEspanol(caso.fecha), caso.esperado) << locale;
        // Checks the summer offset: 10:00 UTC on 1 July must print as 12:00, two hours ahead,
        // while the December case above is in winter time.
        EXPECT_EQ(detalle::fechaLargaEspanol(mediodia), "1 de julio de 2026, 12:00") << locale;
    }
    // setlocale is process-wide, so it is set back to "C" for the tests that follow.
    std::setlocale(LC_ALL, "C");
}

// ---------------------------------------------------------------- unreadable settings

// A settings file that could not be read is announced once, with where it
// was kept; readable settings announce nothing.
TEST_F(AlertaTest, PreferenciasIlegiblesSeAnuncianUnaVez) {
    // A fresh folder for each run, so its files are the ones this test and Preferencias make.
    auto carpeta = CarpetaTemporal::crear("aviso-preferencias-");
    ASSERT_TRUE(carpeta) << carpeta.fallo().mensaje;
    const fs::path fichero = carpeta->ruta() / "preferencias.json";
    // The JSON object is never closed, so the file cannot be parsed and the account key is not
    // there after loading.
    std::ofstream(fichero) << "{\"cliente@sorvenia.example\": \"e30=\"";
    Preferencias preferencias(fichero);
    EXPECT_FALSE(preferencias.existe("cliente@sorvenia.example"));

    auto pendiente = prueba::Pendiente<bool>(avisarPreferenciasApartadas(nullptr, preferencias));
    GtkWindow* dialogo = esperarAlerta();
    ASSERT_NE(dialogo, nullptr);
    const auto visto = contenido(dialogo);
    ASSERT_EQ(visto.textos.size(), 2u);
    EXPECT_EQ(visto.textos[0], "No se han podido leer tus preferencias");
    // Takes the first entry in the folder as the set-aside copy; its name must start with the
    // original name followed by ".ilegible-".
    const std::string apartado = fs::directory_iterator(carpeta->ruta())->path().filename().string();
    EXPECT_TRUE(apartado.starts_with("preferencias.json.ilegible-")) << apartado;
    EXPECT_EQ(visto.textos[1], "El fichero de preferencias estaba dañado. Se ha guardado aparte como «" + apartado +
                                   "» en " + carpeta->ruta().string() +
                                   " y se empieza con los ajustes de siempre. Si tenías la sesión iniciada, vuelve a "
                                   "conectar tu cuenta.");
    gtk_widget_activate(boton(dialogo, "Aceptar"));
    // true means the notice was shown and answered.
    EXPECT_EQ(pendiente.esperar(), true);

    // Asked again on the same Preferencias object, the notice has already been given, so the
    // answer is false and no alert opens.
    auto otraVez = prueba::Pendiente<bool>(avisarPreferenciasApartadas(nullptr, preferencias));
    EXPECT_EQ(otraVez.esperar(), false);
    EXPECT_TRUE(alertasAbiertas().empty());
}

}  // namespace
}  // namespace sorvenia
