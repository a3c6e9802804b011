// The test channel's request files: any bytes, never a crash, the target
// name is always a piece of the first line, an order's number is written in
// it and names an answer file of the folder, and a window size and a
// window's number are within their bounds.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/canal_pruebas/orden_canal.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    using namespace sorvenia::CanalPruebas;
    const std::string_view texto(reinterpret_cast<const char*>(datos), tamano);
    if (!esUtf8(texto)) return 0;
    const std::string destino = destinoOrden(texto);
    if (destino.find('\n') != std::string::npos) std::abort();
    if (destino != "editor" && texto.find(destino) == std::string_view::npos) std::abort();
    const std::string_view recortada = recortarPeticion(texto);
    if (!recortada.empty() && (recortada.front() == ' ' || recortada.back() == '\n')) std::abort();
    if (const auto numero = numeroOrden(texto)) {
        if (texto.find(std::to_string(*numero)) == std::string_view::npos) std::abort();
        const std::string archivo = archivoRespuesta(numero);
        if (archivo.find('/') != std::string::npos || !archivo.ends_with(".json")) std::abort();
    }
    (void)destinoCaptura(texto);
    if (const auto ventana = ventanaPedida(texto); ventana && (*ventana < 0 || *ventana > 9999)) std::abort();
    if (const auto pedido = tamanoPedido(texto)) {
        const auto [ancho, alto] = *pedido;
        if (ancho < 1 || ancho > 10000 || alto < 1 || alto > 10000) std::abort();
    }
    return 0;
}
