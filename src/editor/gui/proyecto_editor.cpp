// The design's app project on the editor's side: taking the project found or
// made for the design, and making it on first use.

#include "aplicaciones/gui/mensajes_ejecucion.h"
#include "editor/gui/app_editor.h"
#include "editor/gui/marco_editor.h"
#include "plataforma/bandera_mientras.h"

namespace sorvenia {

void AppEditor::usarProyecto(std::shared_ptr<ProyectoAplicacion> proyecto, bool recienCreado) {
    proyecto_ = std::move(proyecto);
    std::weak_ptr<MarcoEditor> debil = marco_.retener();
    proyecto_->fijarEnviar([debil](const nlohmann::json& mensaje) {
        if (const auto editor = debil.lock()) editor->js("app", mensaje);
    });
    proyecto_->fijarEnviarEjecucion([debil](const EstadoEjecucion& estado) {
        if (const auto editor = debil.lock()) editor->js("app", mensajeEjecucion(estado));
    });
    // A project just made is announced once, with its folder, by the page.
    nlohmann::json resumen{{"proyecto", proyecto_->resumen()}};
    if (recienCreado) resumen["creado"] = true;
    marco_.js("app", std::move(resumen));
}

void AppEditor::alCargar() {
    const DisenoAbierto& diseno = marco_.diseno();
    if (!proyecto_) {
        if (auto proyecto = ProyectoAplicacion::de(diseno.id)) proyecto_ = std::move(proyecto);
    }
    if (proyecto_) {
        usarProyecto(proyecto_);
    } else if (diseno.plantilla && diseno.plantilla->id == "aplicacion") {
        marco_.js("app", {{"nuevo", true}});
    } else if (diseno.plantilla && diseno.plantilla->id == "appmovil") {
        marco_.js("app", {{"nuevo", true}, {"movil", true}});
    }
}

Tarea<std::shared_ptr<ProyectoAplicacion>> AppEditor::asegurarProyecto(bool movil) {
    const auto yo = marco_.retener();
    // A request while another is making the project (a double click, an
    // agent run starting meanwhile) gets that project: never a second folder.
    while (creandoProyecto_) co_await dormir(0.1);
    if (proyecto_) co_return proyecto_;
    // Cleared however the creation ends, a cancellation included.
    const BanderaMientras reserva(creandoProyecto_);
    co_return co_await crearProyecto(movil);
}

Tarea<std::shared_ptr<ProyectoAplicacion>> AppEditor::crearProyecto(bool movil) {
    // The project is remembered under the design's id: a design never
    // uploaded, or with changes not yet uploaded, is saved first (an upload
    // under way is waited for, as it brings the id).
    if (const auto guardado = co_await marco_.guardarAntesDePublicar(); !guardado) {
        marco_.js("app", {{"error", guardado.fallo().mensaje}});
        co_return nullptr;
    }
    const DisenoAbierto& diseno = marco_.diseno();
    const bool esMovil = movil || (diseno.plantilla && diseno.plantilla->id == "appmovil");
    auto creado = co_await ProyectoAplicacion::crear(*diseno.id, diseno.nombre, esMovil);
    if (!creado) {
        marco_.js("app", {{"error", creado.fallo().mensaje}});
        co_return nullptr;
    }
    usarProyecto(std::move(*creado), true);
    co_return proyecto_;
}

std::string AppEditor::encargoMovil(const EntornoMovil& entorno) {
    std::string texto =
        "La app nativa va en ios/ (SwiftUI, skill app-ios) y android/ (Kotlin + Compose, skill app-android): LEE la "
        "skill antes de empezar.";
    // This computer runs Linux: Xcode and the iPhone simulator exist only on
    // a Mac, whatever the detection says.
    texto +=
        " iPhone: las apps de iPhone solo se compilan en un Mac con Xcode, así que aquí no se puede compilar ni ver: "
        "escribe el código de ios/ igual, sin compilarlo, y dile al cliente que para probarla necesita un Mac.";
    if (entorno.sdk) {
        texto += " Android: SDK en " + entorno.sdk->string();
        texto += entorno.jdk ? ", JDK en " + entorno.jdk->string() : std::string(", sin JDK 17 o posterior");
        if (entorno.avds.empty()) {
            texto += " (sin emuladores creados)";
        } else {
            texto += ", emuladores: ";
            for (std::size_t i = 0; i < entorno.avds.size(); ++i) texto += (i ? ", " : "") + entorno.avds[i];
        }
        texto +=
            ". Compila con android/gradlew :app:assembleDebug; el cliente la instala, la abre y la ve EN DIRECTO al "
            "lado del chat con «Compilar» del panel de la app, así que deja el proyecto compilando cada vez que acabes "
            "una parte.";
    } else if (entorno.sdkFalta) {
        // A folder a build cannot use (a distribution's adb alone): Gradle
        // would fail on it after minutes.
        texto += " Android: el SDK de este ordenador está incompleto. " + *entorno.sdkFalta +
                 " No compiles: escribe el código igual y dile al cliente que instale lo que falta desde Android "
                 "Studio (Tools › SDK Manager) para compilarla y verla.";
    } else {
        texto +=
            " Android: no he encontrado el SDK de Android en este ordenador; escribe el código igual y dile al cliente "
            "que para compilarla y verla necesita el SDK (viene con Android Studio).";
    }
    texto +=
        " Primero Android (es la que se puede probar aquí); el iPhone con las mismas pantallas y el mismo diseño. Si "
        "la app necesita datos compartidos, cuentas o pagos, usa las conexiones del cliente (Supabase, Stripe) o una "
        "API en su VPS.";
    return texto;
}

}  // namespace sorvenia
