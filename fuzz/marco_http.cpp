// The request framing fed in receives of varying sizes, as a connection
// that stays open reads request after request: it must agree with itself
// read at once, and its first request with the framing rule on the whole
// bytes. The input's first byte also chooses the reader's bounds of the
// header block and whether a check admits each body (with a small bound or
// a large one). Each complete request's headers go through the servers'
// readers, which must frame a body as the reader does: a header block read
// as strict has the length its first Content-Length states. The shortcut
// that reads a whole request where it lies must agree with the reader.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "comun/servidor_http/marco_http.h"

using namespace sorvenia;

namespace {

constexpr std::size_t peticionesPorConexion = 8;

bool dentro(std::string_view parte, std::string_view todo) {
    return parte.data() >= todo.data() && parte.data() + parte.size() <= todo.data() + todo.size();
}

// A plain decimal number of at most 18 digits.
std::optional<std::int64_t> numero(std::string_view t) {
    if (t.empty() || t.size() > 18) return std::nullopt;
    std::int64_t n = 0;
    for (const char c : t) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n;
}

void comprobarCabeceras(const PeticionCompleta& p) {
    const CabecerasLeidas h = leerCabeceras(p.cabecera);
    if (h.host && !dentro(*h.host, p.cabecera)) __builtin_trap();
    if (h.autorizacion && !dentro(*h.autorizacion, p.cabecera)) __builtin_trap();
    if (h.hosts == 0 && h.host) __builtin_trap();
    if (h.mantener && p.cabecera.find("HTTP/1.") == std::string::npos) __builtin_trap();
    if (h.continuar && p.cabecera.find("HTTP/1.1") == std::string::npos) __builtin_trap();
    (void)cabeceras(p.cabecera);
    const LineaPeticion linea = lineaDePeticion(p.cabecera);
    for (const std::string_view parte : {linea.metodo, linea.destino, linea.version})
        if (!parte.empty() && !dentro(parte, p.cabecera)) __builtin_trap();
    const auto largos = valoresCabecera(p.cabecera, "content-length");
    for (const std::string_view valor : largos)
        if (!dentro(valor, p.cabecera)) __builtin_trap();
    if (cabeceraEstricta(p.cabecera)) {
        if (linea.metodo.empty() || h.malformada) __builtin_trap();
        if (!largos.empty()) {
            if (const auto n = numero(largos.front()); n && *n != longitudDeclarada(p.cabecera)) __builtin_trap();
        }
    }
}

// How the input's first byte has the reader read.
struct Lectura {
    MedidasPeticion medidas;
    std::size_t maximo = limitePeticion;  // the body a check admits
};

// Every answer of the reader, a new reader after each complete request
// starting with what came behind it, until the bytes run out. A header
// block that waits for the check is admitted at once.
std::vector<EstadoLectura> leerConexion(std::string_view bytes, std::size_t paso, const Lectura& como) {
    std::vector<EstadoLectura> estados;
    LectorPeticion lector(como.medidas);
    std::string sobrante;
    std::size_t desde = 0;
    const auto admitir = [&](EstadoLectura& estado) {
        if (!std::holds_alternative<CabeceraLista>(estado)) return;
        if (!como.medidas.comprobada || !lector.cabeceraCompleta()) __builtin_trap();
        // Nothing more is taken until the check has answered.
        if (!std::holds_alternative<CabeceraLista>(lector.agregar("x"))) __builtin_trap();
        estado = lector.admitir(como.maximo);
    };
    while (estados.size() < peticionesPorConexion) {
        EstadoLectura estado = Incompleta{};
        if (!sobrante.empty()) estado = lector.agregar(sobrante);
        admitir(estado);
        while (std::holds_alternative<Incompleta>(estado) && desde < bytes.size()) {
            const std::string_view trozo = bytes.substr(desde, paso);
            desde += trozo.size();
            // The count the server keeps is known before the bytes are added,
            // and so is a refusal, which adds none of them.
            const std::size_t prevista = lector.capacidadTras(trozo.size());
            const std::size_t antes = lector.capacidad();
            const auto rechazo = lector.rechazo(trozo);
            estado = lector.agregar(trozo);
            if (rechazo && (estado != EstadoLectura(*rechazo) || lector.capacidad() != antes)) __builtin_trap();
            if (lector.capacidad() > prevista || lector.capacidad() > limitePeticion) __builtin_trap();
            admitir(estado);
        }
        estados.push_back(estado);
        const auto* p = std::get_if<PeticionCompleta>(&estado);
        if (p == nullptr) break;
        if (static_cast<std::int64_t>(p->cuerpo.size()) != longitudDeclarada(p->cabecera)) __builtin_trap();
        comprobarCabeceras(*p);
        sobrante = std::string(lector.restante());
        // What is left over is never more than the last receive.
        if (paso < bytes.size() && sobrante.size() > paso) __builtin_trap();
        lector = LectorPeticion(como.medidas);
    }
    return estados;
}

Lectura lecturaDe(std::uint8_t clave) {
    Lectura como;
    if (clave & 0x20) {
        como.medidas.cabecera = 96;
        como.medidas.lineas = 4;
    }
    como.medidas.comprobada = (clave & 0x40) != 0;
    if (clave & 0x80) como.maximo = 4;
    return como;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    if (tamano == 0) return 0;
    const std::size_t paso = datos[0] % 16 + 1;  // receive size
    const Lectura como = lecturaDe(datos[0]);
    const std::string_view bytes(reinterpret_cast<const char*>(datos) + 1, tamano - 1);

    const auto entero = leerConexion(bytes, bytes.size() + 1, como);
    const auto partido = leerConexion(bytes, paso, como);
    if (!(partido == entero)) __builtin_trap();

    // A header block read whole is within its bounds.
    if (std::holds_alternative<PeticionCompleta>(entero.front())) {
        const std::string_view cabecera = bytes.substr(0, bytes.find("\r\n\r\n"));
        if (cabecera.size() + 4 > como.medidas.cabecera) __builtin_trap();
        const auto lineas = static_cast<std::size_t>(std::count(cabecera.begin(), cabecera.end(), '\n')) + 1;
        if (como.medidas.lineas != 0 && lineas > como.medidas.lineas) __builtin_trap();
    }

    // The server's shortcut for bytes that hold a whole request agrees
    // with the reader fed them at once, request and what follows it alike.
    if (const auto vista = peticionEnTrozo(bytes, como.medidas)) {
        if (como.medidas.comprobada) __builtin_trap();
        LectorPeticion lector(como.medidas);
        const auto estado = lector.agregar(bytes);
        const auto* p = std::get_if<PeticionCompleta>(&estado);
        if (p == nullptr || p->cabecera != vista->cabecera || p->cuerpo != vista->cuerpo ||
            lector.restante() != bytes.substr(vista->largo))
            __builtin_trap();
    }

    const auto regla = peticionCompleta(bytes);
    if (const auto* p = std::get_if<PeticionCompleta>(&entero.front())) {
        if (!regla || !(*regla == *p)) __builtin_trap();
    } else if (std::holds_alternative<Incompleta>(entero.front()) && regla) {
        __builtin_trap();
    }
    return 0;
}
