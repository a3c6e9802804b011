#include "ias/estado_ias.h"

#include "ias/instalacion.h"

namespace sorvenia::EstadoIAs {

namespace {

struct FilaEstado {
    Estado estado;
    std::string_view texto;
    std::string_view palabras;
};

constexpr FilaEstado filasEstado[] = {
    {Estado::noDisponible, "noDisponible", "No disponible en Linux"},
    {Estado::noInstalada, "noInstalada", "No instalada"},
    {Estado::instalada, "instalada", "Instalada"},
    {Estado::conectada, "conectada", "Conectada a Sorvenia"},
    {Estado::sinConectar, "sinConectar", "Sin conectar"},
};

const FilaEstado& filaDe(Estado estado) {
    for (const auto& f : filasEstado)
        if (f.estado == estado) return f;
    return filasEstado[0];
}

}  // namespace

std::string_view palabras(Estado estado) { return filaDe(estado).palabras; }

std::string_view texto(Estado estado) { return filaDe(estado).texto; }

Estado estadoDe(bool instalada, bool conectada) {
    if (!instalada) return Estado::noInstalada;
    return conectada ? Estado::conectada : Estado::instalada;
}

nlohmann::json json(Estado estado) { return {{"estado", texto(estado)}, {"texto", palabras(estado)}}; }

nlohmann::json instalar(IA::Tipo tipo) {
    const auto ayuda = IAsLocales::instalacion(tipo);
    return {{"orden", ayuda.orden}, {"nota", ayuda.nota}};
}

}  // namespace sorvenia::EstadoIAs
