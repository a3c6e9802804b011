#pragma once
// Which request bodies the service reads at all, decided from the headers
// before a byte of the body is read.
//
// The port is open to every account of the computer, and a body is read
// into memory whole before the service's handlers see it. The local HTTP
// server (comun/servidor_http/) runs this check, through the service, once
// a request's header block is in and before it reads any of its body, and
// frames a body only by its Content-Length, within what the check admits.
// So, before the body:
//   - no coded body: any Content-Encoding but "identity" gets 415. No client
//     of the service compresses what it sends, and an inflated body has no
//     bound (9 MB of gzip from another local account once became 2 GB);
//   - only bodies of a stated length: any Transfer-Encoding gets 411, and so
//     does a request other than GET or HEAD without Content-Length (such a
//     body would have no end but the connection's). The application always
//     states the length; so do browsers posting a form;
//   - only as many bytes as the asker may send: a Content-Length over the
//     limit gets 413, one that is not a plain number 400.
// Who may send how much is the service's decision (servicio.cpp): with a
// valid key cuerpoConClave, without one cuerpoSinClave.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "peticion.h"

namespace sorvenia::cuenta_local {

// A request with a valid key: design saves (4 MiB at most, acciones_disenos)
// and scene files (videos among them) for its own customer.
inline constexpr std::size_t cuerpoConClave = 512u * 1024u * 1024u;
// Any other request: the redeem's {code, verificador} takes about 150
// bytes, the sign-in page's form (state, challenge, secret, customer,
// decision) a few hundred, the sign-in secret's request about 60, and
// nothing else without a key has a body. 4 KiB leaves room for a browser's
// extra fields, and keeps what a stranger makes the service read and parse
// small (64 KiB of JSON to redeem once cost a second of its time).
inline constexpr std::size_t cuerpoSinClave = 4u * 1024u;

// How a request says its body comes: every value of each header, as sent.
struct EnvioDelCuerpo {
    std::string metodo;
    std::vector<std::string> codificaciones;  // Content-Encoding
    std::vector<std::string> transferencias;  // Transfer-Encoding
    std::vector<std::string> largos;          // Content-Length
};

// 415 unless every Content-Encoding is "identity" (any case, blanks around).
std::optional<Respuesta> codificacionRechazada(const EnvioDelCuerpo& envio);

// 411, 400 or 413 unless the body's length is stated, once or always the
// same, and is at most `maximo` bytes; a GET or HEAD may state none.
std::optional<Respuesta> largoRechazado(const EnvioDelCuerpo& envio, std::size_t maximo);

// 413, "demasiado_grande": a body longer than the asker may send.
Respuesta cuerpoDemasiadoGrande();

}  // namespace sorvenia::cuenta_local
