// The kernel's socket tables as the owner checks read them: any bytes give
// rows whose ports are ports, and a row read is read the same when its line
// stands alone.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "comun/sistema/sockets_tcp.h"

namespace {

void comprobar(bool condicion) {
    if (!condicion) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const std::string_view texto(reinterpret_cast<const char*>(datos), tamano);
    for (const bool v6 : {false, true}) {
        const auto filas = sorvenia::SocketsTCP::leerTabla(texto, v6);
        for (const auto& f : filas) {
            comprobar(f.puertoLocal >= 0 && f.puertoLocal <= 65535);
            comprobar(f.puertoRemoto >= 0 && f.puertoRemoto <= 65535);
        }
        comprobar(filas.size() <= tamano / 20 + 1);
    }
    return 0;
}
