#pragma once
// One TCP socket of this computer asked of the kernel by its two ends,
// through its socket diagnostics (netlink, NETLINK_SOCK_DIAG): an exact
// lookup that costs microseconds however many sockets are open, where
// reading the kernel's tables (/proc/net/tcp) costs milliseconds, and tens
// of them while another account holds thousands of sockets.
//
// The request's bytes and the reader of the answer are pure, so that the
// fuzz build can feed the reader any bytes; `buscar` asks the live kernel.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "comun/sistema/direccion_ip.h"
#include "comun/sistema/socket_tcp.h"

namespace sorvenia::DiagnosticoTCP {

// The request for the socket whose own end is `propia`:`puertoPropio` and
// whose other end is `otra`:`puertoOtro`, in any state, numbered
// `secuencia`. Two IPv4 addresses (an IPv4-mapped one is one) are asked as
// IPv4, where the kernel keeps them.
std::string peticion(const DireccionIP& propia, int puertoPropio, const DireccionIP& otra, int puertoOtro,
                     std::uint32_t secuencia);

// The request that only tells whether this kernel answers TCP diagnostics
// at all: a listing of the sockets in no state, which lists none.
std::string sondeo(std::uint32_t secuencia);

// The end of an answer without a socket: the errno the kernel gave (0 for
// none). ENOENT is "no such socket", and also what a kernel without TCP
// diagnostics answers.
struct Fin {
    int error = 0;
    bool operator==(const Fin&) const = default;
};
// Bytes that are no answer to the request.
struct Ilegible {
    bool operator==(const Ilegible&) const = default;
};
using Respuesta = std::variant<SocketsTCP::Socket, Fin, Ilegible>;

// The first answer to request `secuencia` among the netlink messages of one
// datagram, `bytes`; other requests' messages are passed over.
Respuesta leerRespuesta(std::string_view bytes, std::uint32_t secuencia);

// What a lookup of the live kernel found.
struct Busqueda {
    enum class Estado {
        encontrado,      // the socket asked for, in `socket`
        noEsta,          // there is no such socket now
        sinDiagnostico,  // this kernel has no TCP socket diagnostics at all
        fallida,         // it cannot be told: netlink refused, or its answer does not read
    };
    Estado estado = Estado::fallida;
    SocketsTCP::Socket socket;
};

// The socket whose own end is `propia`:`puertoPropio` and whose other end
// is `otra`:`puertoOtro`, never a listener. One netlink socket of its own
// per call; safe from any thread.
Busqueda buscar(const DireccionIP& propia, int puertoPropio, const DireccionIP& otra, int puertoOtro);

}  // namespace sorvenia::DiagnosticoTCP
