// A run's record as the sweep at start reads it, whatever bytes the file
// holds: what it gives back names only ids a signal may go to, by ascending
// id, once each, and reads the same written whole again; strict as it is,
// that text is never longer than the input. A record's file name is read as
// a run only in the one form it is written in.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "comun/sistema/registro_ejecucion.h"

namespace {

using namespace sorvenia;

void comprobar(bool condicion) {
    if (!condicion) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    const std::string_view bytes(reinterpret_cast<const char*>(datos), tamano);
    if (const auto r = RegistroEjecucion::leer(bytes)) {
        pid_t anterior = 0;
        for (const auto& a : r->anunciados) {
            comprobar(a.proceso.pid >= 2 && a.proceso.pid <= RegistroEjecucion::pidMaximo);
            comprobar(a.proceso.pid > anterior);
            anterior = a.proceso.pid;
        }
        const auto texto = RegistroEjecucion::texto(*r);
        comprobar(texto.size() <= tamano);
        comprobar(RegistroEjecucion::leer(texto) == r);
    }
    if (const auto linea = RegistroEjecucion::leerLinea(bytes)) {
        const pid_t pid = linea->anuncio ? linea->anuncio->proceso.pid : linea->olvido;
        comprobar(pid >= 2 && pid <= RegistroEjecucion::pidMaximo);
        const auto escrita = linea->anuncio ? RegistroEjecucion::lineaAnuncio(*linea->anuncio)
                                            : RegistroEjecucion::lineaOlvido(linea->olvido);
        comprobar(escrita == std::string(bytes) + "\n");
    }
    if (const auto ejecucion = RegistroEjecucion::ejecucionDe(bytes))
        comprobar(RegistroEjecucion::nombreDe(*ejecucion) == bytes);
    return 0;
}
