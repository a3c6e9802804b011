#include "marco_prueba.h"

#include "comun/lectura_mensajes.h"

namespace sorvenia::prueba {

using Json = nlohmann::json;

MarcoPrueba::MarcoPrueba() {
    diseno_.clave = "0123456789abcdef";
    diseno_.ref = DisenoAbierto::refNueva();
}

void MarcoPrueba::recibir(const Json& mensaje) {
    // Non-objects, messages without a text "tipo", and types with no registered handler are all
    // dropped.
    if (!mensaje.is_object()) return;
    const auto tipo = Mensaje::texto(mensaje, "tipo");
    if (!tipo) return;
    if (const auto it = manejadores_.find(*tipo); it != manejadores_.end()) it->second(mensaje);
}

std::vector<Json> MarcoPrueba::llamadasA(const std::string& funcion) const {
    std::vector<Json> r;
    for (const auto& [f, argumento] : llamadas)
        if (f == funcion) r.push_back(argumento);
    return r;
}

// Answers an empty array whatever tool is asked for.
Tarea<Json> MarcoPrueba::herramienta(std::string, Json, std::optional<std::string>) { co_return Json::array(); }

void MarcoPrueba::cerrar() {
    // A second call returns here, so each part's alCerrar runs once.
    if (cerrado_) return;
    cerrado_ = true;
    for (const auto& parte : partes_) parte->alCerrar();
}

Tarea<bool> MarcoPrueba::guardarAhora() { co_return true; }

void MarcoPrueba::aportarCarga(Json& argumentos) {
    for (const auto& parte : partes_) parte->aportarCarga(argumentos);
}

void MarcoPrueba::cargado() {
    for (const auto& parte : partes_) parte->alCargar();
}

Tarea<Hecho> MarcoPrueba::guardarAntesDePublicar() {
    // Counts the request and then answers `guardado`, which is hecho() unless the test changes it.
    ++guardadosAntesDePublicar;
    co_return guardado;
}

Tarea<void> MarcoPrueba::leerDestinos() {
    ++destinosLeidos;
    co_return;
}

Tarea<std::vector<IA>> MarcoPrueba::iasEncontradas() {
    ++iasPedidas;
    co_return ias;
}

Tarea<std::shared_ptr<ProyectoAplicacion>> MarcoPrueba::asegurarProyectoApp(bool movil) {
    proyectosPedidos.push_back(movil);
    co_return proyecto;
}

Tarea<std::optional<std::int32_t>> MarcoPrueba::correrAgente(Json pedido, std::optional<Agente::DestinoVPS>) {
    agentesPedidos.push_back(std::move(pedido));
    co_return codigoAgente;
}

// Leaves the brief as it is and answers false.
bool MarcoPrueba::alEmpezarAgente(std::string&, bool) { return false; }

}  // namespace sorvenia::prueba
