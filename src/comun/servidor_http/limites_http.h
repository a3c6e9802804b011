#pragma once
// What a client that never finishes may hold of a ServidorHTTP
// (servidor_http.h).

#include <chrono>
#include <cstddef>

#include "comun/servidor_http/marco_http.h"

namespace sorvenia {

struct LimitesServidorHTTP {
    // A request still incomplete after this long without a byte is dropped
    // without an answer; so is a response whose client takes no byte of it
    // for this long.
    std::chrono::milliseconds inactividad{60'000};
    // A header block still incomplete this long after the request's first
    // byte is dropped without an answer, however steadily it trickles.
    std::chrono::milliseconds cabecera{10'000};
    // How much of one request is read (marco_http.h): everything received
    // for it unless a check admits a larger body, and the header block's
    // bytes and lines (0: no bound but the bytes').
    std::size_t bytesPeticion = limitePeticion;
    std::size_t bytesCabecera = limitePeticion;
    std::size_t lineasCabecera = 0;
    // At most this many connections are open besides those already
    // answered. While every place is taken, new clients wait in the
    // listener's queue, never accepted only to be closed, and room is made
    // for them: a connection still reading a request that has partly come
    // in is closed when it is the one idle the longest; one with nothing of
    // a request received, or one writing an answer whose client has taken
    // nothing of it, once idle for `quietud`, is closed only if its own
    // thread finds nothing arrived (a request that reached the server is
    // always answered) and nothing taken; and kept connections end after
    // their current response. Answered connections waiting for their client
    // to close (see `escurrir`) are bounded by this same number on their
    // own: beyond it the oldest is closed.
    std::size_t conexiones = 256;
    // How long a connection with nothing of a request received (new, or
    // kept after its last response), or with an answer its client does not
    // take, must have been idle before it gives its place up to a waiting
    // client. A client that sends at once, or pauses briefly between
    // requests on a kept connection or while reading an answer, is never
    // closed under its request.
    std::chrono::milliseconds quietud{1'000};
    // The bytes all connections together may hold of requests they are
    // still reading and of answers they keep until their clients take them
    // (a file answer keeps none: it goes from the disk). Room is taken from
    // others for a receive or a kept answer that would go past it: first
    // from the answers whose clients have taken nothing for `quietud`, which
    // are closed, the one idle the longest first; then from the slowest
    // senders holding bytes (fewest bytes received per second since
    // accepted), which are answered "503 Service Unavailable". A connection
    // whose need finds no room gives up itself: the slowest sender gets the
    // 503, an answer is cut off.
    std::size_t memoria = 64 * 1024 * 1024;
    // After a response, input the client is still sending is read and
    // thrown away for at most this long before closing, so that closing
    // does not reset the connection under the response.
    std::chrono::milliseconds escurrir{2'000};
    // A kept-alive connection that has not begun its next request this
    // long after its last response is closed. It holds no buffer meanwhile,
    // and counts as idle when a new client needs its place.
    std::chrono::milliseconds reposo{30'000};
    // How many I/O threads serve the connections; 0 chooses from the
    // processors there are (see hilosDeES).
    std::size_t hilos = 0;
};

}  // namespace sorvenia
