// The request framing fed in receives of varying sizes, as a connection
// that stays open reads request after request: it must agree with itself
// read at once, and its first request with the framing rule on the whole
// bytes. Each complete request's headers go through the endpoint's reader.
// The shortcut that reads a whole request where it lies must agree with it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "centro/marco_http.h"

using namespace sorvenia;

namespace {

constexpr std::size_t peticionesPorConexion = 8;

bool dentro(std::string_view parte, std::string_view todo) {
    return parte.data() >= todo.data() && parte.data() + parte.size() <= todo.data() + todo.size();
}

void comprobarCabeceras(const PeticionCompleta& p) {
    const CabecerasMCP h = leerCabecerasMCP(p.cabecera);
    if (h.host && !dentro(*h.host, p.cabecera)) __builtin_trap();
    if (h.autorizacion && !dentro(*h.autorizacion, p.cabecera)) __builtin_trap();
    if (h.hosts == 0 && h.host) __builtin_trap();
    if (h.mantener && p.cabecera.find("HTTP/1.1") == std::string::npos) __builtin_trap();
    (void)cabeceras(p.cabecera);
}

// Every answer of the reader, a new reader after each complete request
// starting with what came behind it, until the bytes run out.
std::vector<EstadoLectura> leerConexion(std::string_view bytes, std::size_t paso) {
    std::vector<EstadoLectura> estados;
    LectorPeticion lector;
    std::string sobrante;
    std::size_t desde = 0;
    while (estados.size() < peticionesPorConexion) {
        EstadoLectura estado = Incompleta{};
        if (!sobrante.empty()) estado = lector.agregar(sobrante);
        while (std::holds_alternative<Incompleta>(estado) && desde < bytes.size()) {
            const std::string_view trozo = bytes.substr(desde, paso);
            desde += trozo.size();
            // The count the server keeps is known before the bytes are added.
            const std::size_t prevista = lector.capacidadTras(trozo.size());
            estado = lector.agregar(trozo);
            if (lector.capacidad() > prevista || lector.capacidad() > limitePeticion) __builtin_trap();
        }
        estados.push_back(estado);
        const auto* p = std::get_if<PeticionCompleta>(&estado);
        if (p == nullptr) break;
        if (static_cast<std::int64_t>(p->cuerpo.size()) != longitudDeclarada(p->cabecera)) __builtin_trap();
        comprobarCabeceras(*p);
        sobrante = std::string(lector.restante());
        // What is left over is never more than the last receive.
        if (paso < bytes.size() && sobrante.size() > paso) __builtin_trap();
        lector = LectorPeticion();
    }
    return estados;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    if (tamano == 0) return 0;
    const std::size_t paso = datos[0] % 16 + 1;  // receive size
    const std::string_view bytes(reinterpret_cast<const char*>(datos) + 1, tamano - 1);

    const auto entero = leerConexion(bytes, bytes.size() + 1);
    const auto partido = leerConexion(bytes, paso);
    if (!(partido == entero)) __builtin_trap();

    // The server's shortcut for bytes that hold a whole request agrees
    // with the reader fed them at once, request and what follows it alike.
    if (const auto vista = peticionEnTrozo(bytes)) {
        LectorPeticion lector;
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
