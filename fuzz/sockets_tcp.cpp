// The kernel's socket tables and its socket diagnostics' answers as the
// owner checks read them: any bytes give rows whose ports are ports, and
// an answer read is a socket whose ports are ports, an end, or nothing.
#include <linux/inet_diag.h>
#include <linux/netlink.h>

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "comun/sistema/diagnostico_tcp.h"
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
    // The answer to request number 1; the bytes are netlink messages.
    const auto r = sorvenia::DiagnosticoTCP::leerRespuesta(texto, 1);
    if (const auto* s = std::get_if<sorvenia::SocketsTCP::Socket>(&r)) {
        comprobar(s->puertoLocal >= 0 && s->puertoLocal <= 65535);
        comprobar(s->puertoRemoto >= 0 && s->puertoRemoto <= 65535);
        comprobar(tamano >= sizeof(nlmsghdr) + sizeof(inet_diag_msg));
    }
    return 0;
}
