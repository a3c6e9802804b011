// Request framing of the local HTTP servers, over raw bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "comun/servidor_http/marco_http.h"

namespace sorvenia {
namespace {

// Feeds the bytes in chunks of the given sizes (the rest in one chunk) and
// gives every answer of the reader.
std::vector<EstadoLectura> leerEnTrozos(const std::string& bytes, std::vector<std::size_t> tamanos) {
    LectorPeticion lector;
    std::vector<EstadoLectura> estados;
    std::size_t desde = 0;
    for (std::size_t n : tamanos) {
        if (desde >= bytes.size()) break;
        estados.push_back(lector.agregar(std::string_view(bytes).substr(desde, n)));
        desde += n;
        if (!std::holds_alternative<Incompleta>(estados.back())) return estados;
    }
    if (desde < bytes.size()) estados.push_back(lector.agregar(std::string_view(bytes).substr(desde)));
    return estados;
}

EstadoLectura leerDeUnaVez(const std::string& bytes) { return LectorPeticion().agregar(bytes); }

struct CasoMarco {
    const char* nombre;
    std::string bytes;
    std::optional<std::string> cuerpo;  // nothing: not complete
};

TEST(MarcoHTTP, LongitudYCuerpo) {
    const std::string linea = "POST /mcp/t HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const std::vector<CasoMarco> casos = {
        {"sin Content-Length el cuerpo es vacío", linea + "\r\n{\"a\":1}", ""},
        {"nombre en minúsculas", linea + "content-length: 3\r\n\r\nabcdef", "abc"},
        {"sin espacio tras los dos puntos", linea + "Content-Length:3\r\n\r\nabc", "abc"},
        {"espacios y tabuladores alrededor", linea + "Content-Length: \t 3  \t\r\n\r\nabc", "abc"},
        {"espacio duro de Unicode alrededor",
         linea + "Content-Length:\xC2\xA0"
                 "3\xE3\x80\x80\r\n\r\nabc",
         "abc"},
        {"signo más", linea + "Content-Length: +3\r\n\r\nabc", "abc"},
        {"valor que no es número vale 0", linea + "Content-Length: tres\r\n\r\nabc", ""},
        {"cifras con letras vale 0", linea + "Content-Length: 3x\r\n\r\nabc", ""},
        {"desbordamiento vale 0", linea + "Content-Length: 99999999999999999999\r\n\r\nabc", ""},
        {"el primer Content-Length manda", linea + "Content-Length: 2\r\nContent-Length: 5\r\n\r\nabcde", "ab"},
        {"espacio antes de los dos puntos no cuenta", linea + "Content-Length : 3\r\n\r\nabc", ""},
        {"piezas vacías entre dos puntos se saltan", linea + "Content-Length::3\r\n\r\nabc", "abc"},
        {"cuerpo más corto: incompleta", linea + "Content-Length: 10\r\n\r\nabc", std::nullopt},
        {"sin línea en blanco: incompleta", linea + "Content-Length: 0\r\n", std::nullopt},
        {"petición encadenada detrás: sólo la primera",
         linea + "Content-Length: 2\r\n\r\n{}POST /mcp/t HTTP/1.1\r\nContent-Length: 2\r\n\r\n[]", "{}"},
        {"basura encadenada", linea + "Content-Length: 4\r\n\r\nnull\r\n\r\n\x01\x02\xFF", "null"},
    };
    for (const auto& c : casos) {
        const auto estado = leerDeUnaVez(c.bytes);
        const auto regla = peticionCompleta(c.bytes);
        if (!c.cuerpo) {
            EXPECT_TRUE(std::holds_alternative<Incompleta>(estado)) << c.nombre;
            EXPECT_FALSE(regla) << c.nombre;
            continue;
        }
        const auto* completa = std::get_if<PeticionCompleta>(&estado);
        ASSERT_NE(completa, nullptr) << c.nombre;
        EXPECT_EQ(completa->cuerpo, *c.cuerpo) << c.nombre;
        EXPECT_EQ(completa->cabecera, c.bytes.substr(0, c.bytes.find("\r\n\r\n"))) << c.nombre;
        ASSERT_TRUE(regla) << c.nombre;
        EXPECT_EQ(*regla, *completa) << c.nombre;
    }
}

TEST(MarcoHTTP, LongitudNegativaSeRechazaSinLeerCuerpo) {
    for (const char* valor : {"-1", "-9223372036854775808"}) {
        const std::string bytes = std::string("POST / HTTP/1.1\r\nContent-Length: ") + valor + "\r\n\r\nabc";
        EXPECT_EQ(leerDeUnaVez(bytes), EstadoLectura(Rechazada{estadoMalFormada})) << valor;
        EXPECT_FALSE(peticionCompleta(bytes)) << valor;
    }
    EXPECT_EQ(longitudDeclarada("POST / HTTP/1.1\r\nContent-Length: -0"), 0);
}

TEST(MarcoHTTP, CabeceraInvalidaEnUtf8SeRepara) {
    const auto estado = leerDeUnaVez("POST / HTTP/1.1\r\nX: \xFF\xFE\r\nContent-Length: 1\r\n\r\nz");
    const auto* completa = std::get_if<PeticionCompleta>(&estado);
    ASSERT_NE(completa, nullptr);
    EXPECT_EQ(completa->cabecera, "POST / HTTP/1.1\r\nX: \xEF\xBF\xBD\xEF\xBF\xBD\r\nContent-Length: 1");
    EXPECT_EQ(completa->cuerpo, "z");
}

// The same request cut into receives of every kind answers once, after its
// last body byte, with what one receive of it gives.
TEST(MarcoHTTP, LecturasPartidas) {
    const std::string bytes = "POST /mcp/t HTTP/1.1\r\nContent-Length: 7\r\n\r\n{\"a\":1}";
    const std::size_t finCabecera = bytes.find("\r\n\r\n");
    const std::vector<std::vector<std::size_t>> partidas = {
        std::vector<std::size_t>(bytes.size(), 1),  // byte by byte
        {finCabecera + 1, 2, 1},                    // the blank line across three receives
        {finCabecera + 2, 2},                       // CR LF | CR LF
        {finCabecera + 4},                          // headers first, body later
        {finCabecera + 4, 3},                       // body in two chunks
    };
    for (const auto& tamanos : partidas) {
        const auto estados = leerEnTrozos(bytes, tamanos);
        ASSERT_FALSE(estados.empty());
        for (std::size_t i = 0; i + 1 < estados.size(); ++i)
            EXPECT_TRUE(std::holds_alternative<Incompleta>(estados[i])) << "answered before the last byte";
        EXPECT_EQ(estados.back(), leerDeUnaVez(bytes));
    }
    EXPECT_EQ(std::get<PeticionCompleta>(leerDeUnaVez(bytes)).cuerpo, "{\"a\":1}");
}

TEST(MarcoHTTP, LimiteDeTamano) {
    const auto peticionDe = [](std::size_t total) {
        std::string cabecera = "POST /mcp/t HTTP/1.1\r\nContent-Length: ";
        const std::size_t fijo = cabecera.size() + 8 + 4;  // eight digits, then the blank line
        const std::string cifras = std::to_string(total - fijo);
        EXPECT_EQ(cifras.size(), 8u);
        cabecera += cifras + "\r\n\r\n";
        return cabecera + std::string(total - cabecera.size(), 'x');
    };
    // Exactly at the limit: accepted, whether it comes in one receive or many.
    const std::string justa = peticionDe(limitePeticion);
    ASSERT_EQ(justa.size(), limitePeticion);
    EXPECT_TRUE(std::holds_alternative<PeticionCompleta>(leerDeUnaVez(justa)));
    EXPECT_TRUE(
        std::holds_alternative<PeticionCompleta>(leerEnTrozos(justa, std::vector<std::size_t>(17, 1 << 20)).back()));

    // One byte more: refused as soon as the header declares it, before the body.
    const std::string larga = peticionDe(limitePeticion + 1);
    const auto cabecera = larga.substr(0, larga.find("\r\n\r\n") + 4);
    EXPECT_EQ(LectorPeticion().agregar(cabecera), EstadoLectura(Rechazada{estadoDemasiadoGrande}));
    EXPECT_EQ(leerDeUnaVez(larga), EstadoLectura(Rechazada{estadoDemasiadoGrande}));

    // No blank line at all: refused once the bytes pass the limit.
    const std::string sinFin(limitePeticion, 'a');
    LectorPeticion lector;
    EXPECT_EQ(lector.agregar(sinFin), EstadoLectura(Incompleta{}));
    EXPECT_EQ(lector.agregar("a"), EstadoLectura(Rechazada{estadoDemasiadoGrande}));

    // A small request with more than the limit behind it in one receive: the
    // size counts first.
    const std::string pequena = "POST / HTTP/1.1\r\n\r\n";
    EXPECT_EQ(leerDeUnaVez(pequena + std::string(limitePeticion, 'z')),
              EstadoLectura(Rechazada{estadoDemasiadoGrande}));
}

// What the server counts for a connection is the buffer's capacity: it is
// known before each receive is added, grows by doubling, and never goes past
// the request limit, whatever the receive sizes.
TEST(MarcoHTTP, CapacidadPrevistaYAcotada) {
    const std::string cabecera = "POST /mcp/t HTTP/1.1\r\nContent-Length: 16000000\r\n\r\n";
    for (std::size_t trozo : {std::size_t{1000}, std::size_t{65536}, std::size_t{3'000'001}}) {
        LectorPeticion lector;
        EXPECT_EQ(lector.capacidad(), 0u);
        EXPECT_EQ(lector.agregar(cabecera), EstadoLectura(Incompleta{}));
        std::size_t recibidos = cabecera.size();
        EstadoLectura estado = Incompleta{};
        while (std::holds_alternative<Incompleta>(estado)) {
            const std::size_t n = std::min(trozo, cabecera.size() + 16'000'000 - recibidos);
            const std::size_t prevista = lector.capacidadTras(n);
            estado = lector.agregar(std::string(n, 'x'));
            recibidos += n;
            if (!std::holds_alternative<Incompleta>(estado)) break;
            ASSERT_EQ(lector.capacidad(), prevista) << trozo;
            ASSERT_LE(lector.capacidad(), limitePeticion) << trozo;
        }
        EXPECT_TRUE(std::holds_alternative<PeticionCompleta>(estado)) << trozo;
    }
    // A receive that would pass the limit is neither stored nor counted.
    LectorPeticion lleno;
    EXPECT_EQ(lleno.agregar(std::string(limitePeticion - 10, 'a')), EstadoLectura(Incompleta{}));
    const std::size_t antes = lleno.capacidad();
    EXPECT_EQ(lleno.capacidadTras(11), antes);
    EXPECT_EQ(lleno.agregar(std::string(11, 'a')), EstadoLectura(Rechazada{estadoDemasiadoGrande}));
    EXPECT_EQ(lleno.capacidad(), antes);
}

TEST(MarcoHTTP, Cabeceras) {
    const auto h = cabeceras(
        "POST /mcp/t HTTP/1.1\r\n"
        "Host  : LOCALHOST:39847\r\n"
        "linea sin dos puntos\r\n"
        "\r\n"
        "X-Uno:\t valor con: dos puntos \r\n"
        "x-uno: otro\r\n"
        "Origin:\r\n"
        "Vacia\xC2\xA0: a");
    const std::map<std::string, std::string> esperadas = {
        {"host", "LOCALHOST:39847"}, {"x-uno", "otro"}, {"origin", ""}, {"vacia", "a"}};
    EXPECT_EQ(h, esperadas);
    EXPECT_TRUE(cabeceras("Host: 127.0.0.1").empty());  // only a request line
    EXPECT_TRUE(cabeceras("").empty());
}

// The headers the endpoint acts on, read in one pass: names in any case,
// HTTP's blanks (space and tab) trimmed and nothing else.
TEST(MarcoHTTP, CabecerasDelServidor) {
    struct Caso {
        const char* nombre;
        std::string cabecera;
        std::optional<std::string> host;
        bool malformada = false;
    };
    const std::string linea = "POST /mcp/t HTTP/1.1\r\n";
    const std::vector<Caso> casos = {
        {"un Host", linea + "host:\t127.0.0.1 ", "127.0.0.1"},
        {"sin línea de petición", "", std::nullopt},
        {"el último Host", linea + "Host: a\r\nHOST  :  b  ", "b"},
        // Only space and tab are HTTP's blanks: any other padding is part
        // of the value, and a name padded with it is no name.
        {"espacio duro en el valor", linea + "Host: \xC2\xA0localhost", "\xC2\xA0localhost"},
        {"espacio duro en el nombre", linea + "Host\xC2\xA0: localhost", std::nullopt, true},
        {"nombre con un espacio dentro", linea + "Ho st: localhost", std::nullopt, true},
        {"nombre vacío", linea + ": localhost", std::nullopt, true},
        {"línea sin dos puntos se ignora", linea + "sin dos puntos\r\nHost: x", "x"},
    };
    for (const auto& c : casos) {
        const CabecerasLeidas h = leerCabeceras(c.cabecera);
        EXPECT_EQ(h.host ? std::optional<std::string>(std::string(*h.host)) : std::nullopt, c.host) << c.nombre;
        EXPECT_EQ(h.malformada, c.malformada) << c.nombre;
    }
    // The views point into the header block: it must outlive them.
    const std::string repetidas = linea + "Host: a\r\nhost: b\r\nOrigin:\r\nAuthorization: x\r\nauthorization: y";
    const auto dos = leerCabeceras(repetidas);
    EXPECT_EQ(dos.hosts, 2u);
    EXPECT_TRUE(dos.origen);
    EXPECT_EQ(dos.autorizaciones, 2u);
    EXPECT_EQ(dos.autorizacion, std::optional<std::string_view>("y"));
}

// Whether a connection persists after a request's answer, for each version
// of the request line and the Connection lines it carries: HTTP/1.1
// persists unless "close" is listed, HTTP/1.0 only when "keep-alive" is
// and "close" is not, anything else never. The options are a
// comma-separated list, in any case, over as many lines as the client
// sends; an option only looks like one when it is that word alone.
TEST(MarcoHTTP, QueConexionesPersisten) {
    struct Caso {
        const char* conexion;  // the Connection lines, or none
        bool http11;
        bool http10;
    };
    const Caso casos[] = {
        {"", true, false},
        {"Connection: keep-alive", true, true},
        {"Connection: Keep-Alive", true, true},
        {"Connection: close", false, false},
        {"Connection: CLOSE", false, false},
        {"Connection: foo, close", false, false},
        {"Connection: keep-alive, close", false, false},
        {"Connection: close,keep-alive", false, false},
        {"Connection: keep-alive\r\nconnection:  Close ", false, false},
        {"Connection: upgrade ,  keep-alive", true, true},
        {"Connection: foo", true, false},
        {"Connection:", true, false},
        {"Connection: closed", true, false},
        {"Connection: keep-alive-ish", true, false},
        {"Connection: \"close\"", true, false},
        {"X-Connection: close", true, false},
    };
    for (const auto& c : casos) {
        const std::string lineas = *c.conexion ? std::string("\r\n") + c.conexion : "";
        for (const auto& [version, persiste] :
             {std::pair{"HTTP/1.1", c.http11}, std::pair{"HTTP/1.0", c.http10}, std::pair{"HTTP/2.0", false},
              std::pair{"http/1.1", false}, std::pair{"", false}}) {
            const std::string cabecera = std::string("GET /a ") + version + "\r\nHost: x" + lineas;
            EXPECT_EQ(leerCabeceras(cabecera).mantener, persiste) << version << " with " << c.conexion;
        }
    }
    EXPECT_FALSE(leerCabeceras("").mantener) << "no request line";
}

// What follows a complete request is kept for the next one, whether it came
// in the same receive or the request ended exactly at a receive's end.
TEST(MarcoHTTP, LoQueSigueAUnaPeticion) {
    const std::string una = "POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}";
    const std::string otra = "POST /b HTTP/1.1\r\nContent-Length: 3\r\n\r\n[1]";
    LectorPeticion lector;
    EXPECT_EQ(lector.agregar(una.substr(0, 10)), EstadoLectura(Incompleta{}));
    const auto estado = lector.agregar(una.substr(10) + otra.substr(0, 7));
    ASSERT_TRUE(std::holds_alternative<PeticionCompleta>(estado));
    EXPECT_EQ(std::get<PeticionCompleta>(estado).cuerpo, "{}");
    EXPECT_EQ(lector.restante(), otra.substr(0, 7));

    LectorPeticion justa;
    ASSERT_TRUE(std::holds_alternative<PeticionCompleta>(justa.agregar(una)));
    EXPECT_EQ(justa.restante(), "");
}

TEST(MarcoHTTP, RespuestaConTresCabecerasExactas) {
    EXPECT_EQ(respuestaHTTP(estadoDemasiadoGrande, ""),
              "HTTP/1.1 413 Payload Too Large\r\nContent-Type: application/json\r\nContent-Length: 0\r\n"
              "Connection: close\r\n\r\n");
    // The length counts bytes, not characters.
    EXPECT_EQ(respuestaHTTP("200 OK", "{\"a\":\"ñ\"}"),
              "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 10\r\nConnection: close\r\n\r\n"
              "{\"a\":\"ñ\"}");
    EXPECT_EQ(respuestaHTTP("202 Accepted", "", "application/json", true),
              "HTTP/1.1 202 Accepted\r\nContent-Type: application/json\r\nContent-Length: 0\r\n"
              "Connection: keep-alive\r\n\r\n");
}

// The header block is bounded in bytes and in lines, whether it comes at
// once or a byte at a time: past a bound the request is refused, and the
// piece that would pass it is not stored.
TEST(MarcoHTTP, CabeceraAcotadaAntesDeGuardarla) {
    MedidasPeticion medidas;
    medidas.cabecera = 48;
    medidas.lineas = 3;
    const std::string tres = "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\n\r\n";  // 3 lines, 30 bytes
    struct Caso {
        const char* nombre;
        std::string bytes;
        EstadoLectura estado;
    };
    const Caso casos[] = {
        {"within both bounds", tres, PeticionCompleta{tres.substr(0, tres.size() - 4), ""}},
        {"one line too many", "GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n", Rechazada{estadoCabeceraGrande}},
        {"exactly the bytes", "GET / HTTP/1.1\r\nX: " + std::string(25, 'x') + "\r\n\r\n",
         PeticionCompleta{"GET / HTTP/1.1\r\nX: " + std::string(25, 'x'), ""}},
        {"a byte too many", "GET / HTTP/1.1\r\nX: " + std::string(26, 'x') + "\r\n\r\n",
         Rechazada{estadoCabeceraGrande}},
        {"no blank line within the bytes", "GET / HTTP/1.1\r\nX: " + std::string(60, 'x'),
         Rechazada{estadoCabeceraGrande}},
        {"the body's line breaks do not count", "GET / HTTP/1.1\r\nContent-Length: 9\r\n\r\na\nb\nc\nd\ne",
         PeticionCompleta{"GET / HTTP/1.1\r\nContent-Length: 9", "a\nb\nc\nd\ne"}},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        EXPECT_EQ(LectorPeticion(medidas).agregar(c.bytes), c.estado);
        LectorPeticion porBytes(medidas);
        EstadoLectura estado = Incompleta{};
        for (std::size_t i = 0; i < c.bytes.size() && std::holds_alternative<Incompleta>(estado); ++i) {
            const std::size_t antes = porBytes.capacidad();
            const auto rechazo = porBytes.rechazo(std::string_view(c.bytes).substr(i, 1));
            estado = porBytes.agregar(std::string_view(c.bytes).substr(i, 1));
            if (rechazo) {
                EXPECT_EQ(estado, EstadoLectura(*rechazo));
                EXPECT_EQ(porBytes.capacidad(), antes) << "a refused byte was stored";
            }
        }
        EXPECT_EQ(estado, c.estado);
    }
    // Without bounds of its own the header block has the request's: a
    // header block as long as that is refused as the request is.
    EXPECT_EQ(LectorPeticion().agregar(std::string(limitePeticion + 1, 'a')),
              EstadoLectura(Rechazada{estadoDemasiadoGrande}));
}

// A reader whose bodies wait for a check stops at the end of the header
// block, takes nothing more until admitir, and then frames the body within
// what was admitted, starting with what came behind the header block.
TEST(MarcoHTTP, CuerpoSoloTrasLaComprobacion) {
    MedidasPeticion medidas;
    medidas.comprobada = true;
    medidas.peticion = 64;
    const std::string cabecera = "POST /x HTTP/1.1\r\nContent-Length: 100";
    {
        LectorPeticion lector(medidas);
        EXPECT_EQ(lector.agregar(cabecera + "\r\n\r\n" + "abc"), EstadoLectura(CabeceraLista{}));
        EXPECT_EQ(lector.cabecera(), cabecera);
        const std::size_t antes = lector.capacidad();
        EXPECT_EQ(lector.agregar(std::string(40, 'z')), EstadoLectura(CabeceraLista{})) << "read before the check";
        EXPECT_EQ(lector.capacidad(), antes);
        // Admitted beyond the reader's own limit of 64 bytes.
        EXPECT_EQ(lector.admitir(100), EstadoLectura(Incompleta{}));
        EXPECT_EQ(lector.agregar(std::string(97, 'd')),
                  EstadoLectura(PeticionCompleta{cabecera, "abc" + std::string(97, 'd')}));
    }
    {
        LectorPeticion lector(medidas);
        EXPECT_EQ(lector.agregar(cabecera + "\r\n\r\n"), EstadoLectura(CabeceraLista{}));
        EXPECT_EQ(lector.admitir(99), EstadoLectura(Rechazada{estadoDemasiadoGrande}));
    }
    {
        LectorPeticion lector(medidas);
        EXPECT_EQ(lector.agregar("POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n"), EstadoLectura(CabeceraLista{}));
        EXPECT_EQ(lector.admitir(10), EstadoLectura(Rechazada{estadoMalFormada}));
    }
    {
        // A whole request behind the header block is complete once admitted.
        LectorPeticion lector(medidas);
        EXPECT_EQ(lector.agregar("POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}GET"), EstadoLectura(CabeceraLista{}));
        EXPECT_EQ(lector.admitir(2), EstadoLectura(PeticionCompleta{"POST / HTTP/1.1\r\nContent-Length: 2", "{}"}));
        EXPECT_EQ(lector.restante(), "GET");
    }
    // Never read where it lies: the check comes first.
    EXPECT_FALSE(peticionEnTrozo("GET / HTTP/1.1\r\n\r\n", medidas));
}

// What a server reads of a header block besides the framing: the request
// line's parts, every value of a header, whether the block is written so
// that no reader could take it two ways, and what the client asks of the
// answer.
TEST(MarcoHTTP, LineaValoresYCabeceraEstricta) {
    const auto linea = lineaDePeticion("GET /a?b=1 HTTP/1.1\r\nHost: x");
    EXPECT_EQ(linea.metodo, "GET");
    EXPECT_EQ(linea.destino, "/a?b=1");
    EXPECT_EQ(linea.version, "HTTP/1.1");
    EXPECT_TRUE(lineaDePeticion("GET  / HTTP/1.1").metodo.empty()) << "two spaces";
    EXPECT_TRUE(lineaDePeticion("GET /").metodo.empty());

    const std::string varias = "POST / HTTP/1.1\r\nContent-Length: 3\r\nX: a\r\ncontent-length :\t4 \r\nY: b";
    EXPECT_EQ(valoresCabecera(varias, "content-length"), (std::vector<std::string_view>{"3", "4"}));
    EXPECT_TRUE(valoresCabecera(varias, "z").empty());

    struct Caso {
        const char* nombre;
        std::string cabecera;
        bool estricta;
    };
    const Caso casos[] = {
        {"plain", "GET / HTTP/1.1\r\nHost: a\r\nX-Y: b c", true},
        {"empty lines before the request line", "\r\n\r\nGET / HTTP/1.1\r\nHost: a", true},
        {"a blank before the colon", "GET / HTTP/1.1\r\nContent-Length : 3", false},
        {"a line folded onto the one before", "GET / HTTP/1.1\r\nX: a\r\n b", false},
        {"a bare line break", "GET / HTTP/1.1\r\nX: a\nContent-Length: 3", false},
        {"a bare carriage return", "GET / HTTP/1.1\r\nX: a\rContent-Length: 3", false},
        {"a NUL", std::string("GET / HTTP/1.1\r\nX: a\0b", 23), false},
        {"a line without a colon", "GET / HTTP/1.1\r\nsin dos puntos", false},
        {"a name that is no token", "GET / HTTP/1.1\r\nX\xC2\xA0: a", false},
        {"a request line of two parts", "GET /\r\nHost: a", false},
        {"a method that is no token", "G:T / HTTP/1.1", false},
    };
    for (const auto& c : casos) EXPECT_EQ(cabeceraEstricta(c.cabecera), c.estricta) << c.nombre;

    const auto espera = leerCabeceras("POST / HTTP/1.1\r\nExpect: 100-Continue");
    EXPECT_TRUE(espera.continuar);
    EXPECT_FALSE(espera.sinCuerpo);
    EXPECT_FALSE(leerCabeceras("POST / HTTP/1.0\r\nExpect: 100-continue").continuar) << "HTTP/1.0 waits for nothing";
    EXPECT_FALSE(leerCabeceras("POST / HTTP/1.1\r\nExpect: algo").continuar);
    EXPECT_TRUE(leerCabeceras("HEAD / HTTP/1.1").sinCuerpo);
    EXPECT_FALSE(leerCabeceras("GET /HEAD HTTP/1.1").sinCuerpo);
}

TEST(MarcoHTTP, RespuestaConCabecerasDeMas) {
    const std::vector<std::pair<std::string, std::string>> extra = {
        {"Location", "/panel/"}, {"Set-Cookie", "a=1\r\nX-Colada: si"}, {"Vary", "Accept-Encoding"}};
    EXPECT_EQ(respuestaHTTP("302 Found", "", "text/plain", false, extra),
              "HTTP/1.1 302 Found\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nLocation: /panel/\r\n"
              "Vary: Accept-Encoding\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(estadoHTTP(404), "404 Not Found");
    EXPECT_EQ(estadoHTTP(431), "431 Request Header Fields Too Large");
    EXPECT_EQ(estadoHTTP(299), "299 Success");
    EXPECT_EQ(estadoHTTP(700), "700 Unknown");
}

}  // namespace
}  // namespace sorvenia
