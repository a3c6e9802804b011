// Opening a mobile project's android/ folder in Android Studio, or its
// download page when it is not installed.

#include <filesystem>

#include "aplicaciones/movil.h"
#include "plataforma/aplicaciones_escritorio.h"
#include "plataforma/navegador.h"
#include "plataforma/proceso.h"

namespace sorvenia {

Tarea<void> Movil::abrirAndroidStudio() {
    const auto yo = shared_from_this();
    const auto lanzador = co_await enSegundoPlano([] { return buscarStudio(lugares()); });
    const std::filesystem::path android = carpeta_ / "android";
    bool abierto = false;
    if (lanzador && lanzador->starts_with("escritorio:")) {
        abierto = AplicacionesEscritorio::abrirCon(lanzador->substr(11), android);
    } else if (lanzador) {
        // The editor is the user's own program: it is not stopped with the
        // design nor with the application, and the folder is its one argument.
        abierto =
            Proceso::lanzar(
                Lanzamiento{.programa = *lanzador, .argumentos = {android.string()}, .sobrevivirALaAplicacion = true})
                .ok();
    }
    if (abierto) co_return;
    if (Navegador::abrir(std::string(paginaStudio))) co_return;
    enviar(
        {EstadoMovil::Aviso{"No he podido abrir el navegador. Descarga Android Studio en " + std::string(paginaStudio),
                            std::string(paginaStudio)}});
}

}  // namespace sorvenia
