// The bridge's reader of the application's answers, fed whole and one byte
// at a time: the cut between receives must never change the outcome.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tarvel_mcp/respuesta_local.h"

namespace sorvenia::puente {
namespace {

using Estado = LectorRespuesta::Estado;

// One read's result; codigo and cuerpo stay at their defaults unless the reader finished with
// completa, so a failed read always compares as {estado, 0, ""} whatever the reader kept inside.
struct Leido {
    Estado estado;
    long codigo = 0;
    std::string cuerpo;
};

// Feeds `bytes` in pieces of `paso`; with `cerrar`, the connection then ends.
Leido leer(const std::string& bytes, std::size_t paso, bool cerrar, std::size_t limite = 1024) {
    // The default limit of 1024 is what the "sobre el límite" and "justo en el límite" cases
    // measure against.
    LectorRespuesta lector(limite);
    Estado estado = Estado::incompleta;
    // Feeding stops as soon as the state leaves incompleta, so bytes past a finished or rejected
    // answer are never offered; substr clips the last piece, e.g. 10 bytes in steps of 3 go as 3,
    // 3, 3 and 1.
    for (std::size_t i = 0; i < bytes.size() && estado == Estado::incompleta; i += paso)
        estado = lector.agregar(std::string_view(bytes).substr(i, paso));
    // terminar is reached only for a still-open answer whose case says the connection closed;
    // without the close, an answer with no length stays incompleta, as "sin longitud y sin cierre
    // todavía" expects.
    if (estado == Estado::incompleta && cerrar) estado = lector.terminar();
    if (estado != Estado::completa) return {estado, 0, {}};
    return {estado, lector.codigo(), lector.cuerpo()};
}

TEST(RespuestaLocal, CasosEnterosYByteAByte) {
    const struct {
        const char* nombre;
        std::string bytes;
        bool cerrar;
        Estado estado;
        long codigo;
        std::string cuerpo;
    } casos[] = {
        {"con longitud", "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n{\"a\":1}", false, Estado::completa, 200, "{\"a\":1}"},
        {"lo que sigue a la longitud no cuenta", "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nabcdef", false,
         Estado::completa, 200, "ab"},
        {"sin longitud, hasta el cierre", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhola\r\n\r\nmundo", true,
         Estado::completa, 200, "hola\r\n\r\nmundo"},
        {"sin longitud y sin cierre todavía", "HTTP/1.1 200 OK\r\n\r\nhola", false, Estado::incompleta, 0, ""},
        {"rechazo sin cuerpo", "HTTP/1.1 413 Payload Too Large\r\nContent-Length: 0\r\n\r\n", false, Estado::completa,
         413, ""},
        {"204 nunca lleva cuerpo", "HTTP/1.1 204 No Content\r\nContent-Length: 5\r\n\r\n", false, Estado::completa, 204,
         ""},
        {"HTTP/1.0 sin frase", "HTTP/1.0 202\r\n\r\n", true, Estado::completa, 202, ""},
        {"cortada antes de la longitud", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true, Estado::invalida, 0,
         ""},
        {"cortada en la cabecera", "HTTP/1.1 200 OK\r\nContent-Le", true, Estado::invalida, 0, ""},
        {"nada", "", true, Estado::invalida, 0, ""},
        {"no es HTTP", "esto no es HTTP\r\n\r\n", true, Estado::invalida, 0, ""},
        {"estado de dos cifras", "HTTP/1.1 20 OK\r\n\r\n", true, Estado::invalida, 0, ""},
        {"respuesta provisional", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\n\r\n", true, Estado::invalida, 0, ""},
        {"troceada", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n", true,
         Estado::invalida, 0, ""},
        {"comprimida", "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: 1\r\n\r\nx", true,
         Estado::invalida, 0, ""},
        {"dos longitudes distintas", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", true,
         Estado::invalida, 0, ""},
        {"longitud con signo", "HTTP/1.1 200 OK\r\nContent-Length: +1\r\n\r\na", true, Estado::invalida, 0, ""},
        {"longitud enorme", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n", true,
         Estado::invalida, 0, ""},
        {"línea sin dos puntos", "HTTP/1.1 200 OK\r\nbasura\r\n\r\n", true, Estado::invalida, 0, ""},
        {"línea continuada", "HTTP/1.1 200 OK\r\nX: a\r\n b\r\n\r\n", true, Estado::invalida, 0, ""},
        {"cuerpo declarado sobre el límite", "HTTP/1.1 200 OK\r\nContent-Length: 1025\r\n\r\n", false,
         Estado::invalida, 0, ""},
        {"cuerpo sin longitud sobre el límite", "HTTP/1.1 200 OK\r\n\r\n" + std::string(1025, 'a'), true,
         Estado::invalida, 0, ""},
        {"cuerpo justo en el límite", "HTTP/1.1 200 OK\r\n\r\n" + std::string(1024, 'a'), true, Estado::completa, 200,
         std::string(1024, 'a')},
        {"cabecera sin fin", "HTTP/1.1 200 OK\r\nX: " + std::string(limiteCabeceraRespuesta, 'x'), false,
         Estado::invalida, 0, ""},
    };
    for (const auto& caso : casos) {
        // Three cuts per case: size + 1 hands everything to one agregar call, 1 splits every CRLF,
        // and 3 cuts at odd places inside tokens. For "nada" the loop never runs, so terminar on a
        // reader fed nothing must already say invalida.
        for (std::size_t paso : {caso.bytes.size() + 1, std::size_t{1}, std::size_t{3}}) {
            // Each failure is labelled with the case name and the piece size, so a failure shows
            // which cut broke it.
            SCOPED_TRACE(std::string(caso.nombre) + ", de " + std::to_string(paso) + " en " + std::to_string(paso));
            const auto r = leer(caso.bytes, paso, caso.cerrar);
            EXPECT_EQ(r.estado, caso.estado);
            EXPECT_EQ(r.codigo, caso.codigo);
            EXPECT_EQ(r.cuerpo, caso.cuerpo);
        }
    }
}

// A reader fed after its answer is complete refuses: the bridge never reads
// a second answer on one connection.
// Whether the connection can carry the next message: only when the server
// said keep-alive, the body had its length, and nothing came past it.
TEST(RespuestaLocal, ConexionReutilizable) {
    struct Caso {
        const char* nombre;
        std::string bytes;
        bool reutilizable;
    };
    const std::vector<Caso> casos = {
        {"keep-alive", "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\n{}", true},
        {"keep-alive sin cuerpo", "HTTP/1.1 202 Accepted\r\nconnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n", true},
        {"close", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}", false},
        {"keep-alive y close", "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nConnection: close\r\nContent-Length: 2\r\n\r\n{}",
         false},
        {"sin Connection", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", false},
        {"bytes tras la respuesta", "HTTP/1.1 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\n{}x", false},
        {"bytes tras una respuesta vacía", "HTTP/1.1 202 Accepted\r\nConnection: keep-alive\r\nContent-Length: 0\r\n\r\nx",
         false},
    };
    for (const auto& c : casos) {
        // 64 bytes is enough for every body here; only reuse is under test.
        LectorRespuesta lector(64);
        // The whole answer goes in one call, so in the "bytes tras…" cases the stray byte arrives
        // together with the answer; the answer still completes, but reutilizable must be false.
        ASSERT_EQ(lector.agregar(c.bytes), Estado::completa) << c.nombre;
        EXPECT_EQ(lector.reutilizable(), c.reutilizable) << c.nombre;
    }
    // A body that runs to the end of the connection leaves nothing to reuse.
    LectorRespuesta hastaElFin(64);
    // Without Content-Length the body can only end at the close, so agregar stays incompleta and
    // terminar completes it.
    ASSERT_EQ(hastaElFin.agregar("HTTP/1.1 200 OK\r\nConnection: keep-alive\r\n\r\n{}"), Estado::incompleta);
    ASSERT_EQ(hastaElFin.terminar(), Estado::completa);
    EXPECT_FALSE(hastaElFin.reutilizable());
}

// Content-Length 0 completes the answer at the blank line; the second feed would be a valid start
// on a fresh reader, so the refusal comes from the reader's state and not from the bytes.
TEST(RespuestaLocal, NoSeAlimentaTrasCompletar) {
    LectorRespuesta lector(64);
    ASSERT_EQ(lector.agregar("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"), Estado::completa);
    EXPECT_EQ(lector.agregar("HTTP/1.1 200 OK\r\n"), Estado::invalida);
}

}  // namespace
}  // namespace sorvenia::puente
