/*
 * Asks the user for one or more local files to upload and returns their paths. A non-empty preset
 * list from test mode is returned with no dialog, and a cancelled dialog gives an empty list.
 */
#include "servidores/gui/elegir_archivos.h"

#include "plataforma/gui/elegir_rutas.h"
#include "plataforma/modo_prueba.h"

namespace sorvenia {

Tarea<std::vector<std::string>> elegirArchivos(GtkWidget* padre, std::string mensaje) {
    if (auto elegidos = ModoPrueba::archivosElegidos(); !elegidos.empty()) co_return elegidos;
    PeticionRutas peticion;
    peticion.titulo = std::move(mensaje);
    peticion.boton = "Subir";
    peticion.varios = true;
    const auto rutas = co_await elegirRutas(ventanaDe(padre), std::move(peticion));
    std::vector<std::string> r;
    if (rutas)
        for (const auto& ruta : *rutas) r.push_back(ruta.string());
    co_return r;
}

}  // namespace sorvenia
