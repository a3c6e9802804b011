#pragma once
// A mobile project over the stand-in SDK (apoyo/movil), for the tests of
// mobile builds and of the application's own adb server.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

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

// A mobile project with the stand-in SDK as ANDROID_HOME and its messages
// for the page.
struct ProyectoMovil {
    std::filesystem::path carpeta;
    SdkPrueba sdk;
    std::shared_ptr<Movil> movil;
    std::shared_ptr<std::vector<nlohmann::json>> mensajes = std::make_shared<std::vector<nlohmann::json>>();

    explicit ProyectoMovil(const std::string& nombre, const std::string& applicationId = "es.sorvenia.prueba")
        : carpeta(carpetaNueva(nombre)), sdk(carpeta.parent_path() / (nombre + "-sdk")) {
        ::setenv("ANDROID_HOME", sdk.ruta().c_str(), 1);
        proyectoAndroidPrueba(carpeta, applicationId);
        movil = Movil::crear(carpeta);
        movil->fijarEnviar([m = mensajes](const nlohmann::json& j) { m->push_back(j); });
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
    // The inner objects of the "movil" messages with key `clave`.
    std::vector<nlohmann::json> con(const std::string& clave) const {
        std::vector<nlohmann::json> hallados;
        for (const auto& m : *mensajes)
            if (m.contains("movil") && m["movil"].contains(clave)) hallados.push_back(m["movil"]);
        return hallados;
    }
    std::vector<std::string> lineas() const {
        std::vector<std::string> l;
        for (const auto& m : con("linea")) l.push_back(m["linea"]);
        return l;
    }
};

}  // namespace sorvenia::prueba
