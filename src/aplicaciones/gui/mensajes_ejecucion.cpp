/*
 * Turns each local-run state into the page's JSON message. View changes carry "vista", the log
 * carries "registro", and the test states use "comprobando", "comprobacion" and "comprobado", so a
 * test line updates only its text and leaves the view alone.
 */
#include "aplicaciones/gui/mensajes_ejecucion.h"

namespace sorvenia {

nlohmann::json mensajeEjecucion(const EstadoEjecucion& e) {
    using Tipo = EstadoEjecucion::Tipo;
    switch (e.tipo) {
        case Tipo::registro: return {{"registro", e.texto}};
        case Tipo::sinApp: return {{"vista", "sinApp"}};
        case Tipo::sinNode: return {{"vista", "sinNode"}, {"texto", e.texto}};
        case Tipo::instalando: return {{"vista", "instalando"}};
        case Tipo::arrancando: return {{"vista", "arrancando"}};
        case Tipo::enMarcha: return {{"vista", "enMarcha"}, {"url", e.url}, {"node", e.node}};
        case Tipo::parada: {
            nlohmann::json m{{"vista", "parada"}, {"registro", e.texto}};
            // The exit code is added only when the server ended by itself; otherwise the key is
            // absent.
            if (e.codigo) m["codigo"] = *e.codigo;
            return m;
        }
        case Tipo::sinPruebas: return {{"comprobando", false}, {"comprobacion", e.texto}};
        case Tipo::pruebasEmpiezan: return {{"comprobando", true}};
        case Tipo::lineaPrueba: return {{"comprobacion", e.texto}};
        case Tipo::pruebasAcaban: return {{"comprobando", false}, {"comprobado", e.pasaron}};
    }
    // Reached only by a Tipo value outside the listed enumerators, which yields an empty object.
    return nlohmann::json::object();
}

}  // namespace sorvenia
