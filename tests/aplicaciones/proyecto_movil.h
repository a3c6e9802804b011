#pragma once
// A mobile project over the stand-in SDK (apoyo/movil), for the tests of
// mobile builds and of the application's own adb server.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "aislado.h"
#include "aplicaciones/movil.h"
#include "esperar_bucle.h"
#include "movil_prueba.h"

namespace sorvenia::prueba {

// An empty folder of the test's own, under a path with a blank in it.
inline std::filesystem::path carpetaNueva(const std::string& nombre) {
    const std::filesystem::path c = raizAislada() / "movil con espacio" / nombre;
    std::filesystem::remove_all(c);
    std::filesystem::create_directories(c);
    return c;
}

// A mobile project with the stand-in SDK as ANDROID_HOME and the states it
// told for the page, in order.
struct ProyectoMovil {
    std::filesystem::path carpeta;
    SdkPrueba sdk;
    std::shared_ptr<Movil> movil;
    std::shared_ptr<std::vector<EstadoMovil>> estados = std::make_shared<std::vector<EstadoMovil>>();

    explicit ProyectoMovil(const std::string& nombre, const std::string& applicationId = "es.sorvenia.prueba")
        : carpeta(carpetaNueva(nombre)), sdk(carpeta.parent_path() / (nombre + "-sdk")) {
        ::setenv("ANDROID_HOME", sdk.ruta().c_str(), 1);
        proyectoAndroidPrueba(carpeta, applicationId);
        movil = Movil::crear(carpeta);
        movil->fijarEnviar([e = estados](const EstadoMovil& estado) { e->push_back(estado); });
    }
    ~ProyectoMovil() {
        movil->cerrar();
        // Emptied, not taken out: the mirror's work may still be reading the
        // environment, and the next project's value then only replaces it.
        ::setenv("ANDROID_HOME", "", 1);
    }
    ProyectoMovil(const ProyectoMovil&) = delete;
    ProyectoMovil& operator=(const ProyectoMovil&) = delete;
    bool compilar() {
        return esperarTarea(
                   [](std::shared_ptr<Movil> m) -> Tarea<bool> {
                       co_await m->compilarYAbrir(Movil::Plataforma::android);
                       co_return true;
                   }(movil),
                   std::chrono::seconds(40))
            .has_value();
    }
    // The states of kind T told, in order.
    template <class T>
    std::vector<T> de() const {
        std::vector<T> hallados;
        for (const auto& e : *estados)
            if (const auto* t = std::get_if<T>(&e.valor)) hallados.push_back(*t);
        return hallados;
    }
    // The mirror's looks that told a reason for having no picture: each
    // reason, none once it was over.
    std::vector<std::optional<std::string>> motivos() const {
        std::vector<std::optional<std::string>> m;
        for (const auto& e : de<EstadoMovil::Espejo>())
            if (e.sinPantalla) m.push_back(e.sinPantalla->motivo);
        return m;
    }
    std::vector<std::string> lineas() const {
        std::vector<std::string> l;
        for (const auto& e : de<EstadoMovil::Linea>()) l.push_back(e.texto);
        return l;
    }
};

}  // namespace sorvenia::prueba
