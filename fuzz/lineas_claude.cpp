// One output line of the claude agent between two known ones, and the same
// bytes as what the agent wrote to standard error before a failed exit.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "linea_agente.h"

namespace {

// The sentence is valid UTF-8 with no control characters, short whatever
// the agent wrote, and names the agent.
void probarSalida(std::string_view errores) {
    for (const bool reanudaba : {false, true}) {
        const auto salida = sorvenia::Agente::salidaAgente("Claude Code", 1, errores, reanudaba);
        if (!sorvenia::fuzz::textoValido(salida.motivo) || salida.motivo.size() > 1200 ||
            !salida.motivo.starts_with("Claude Code ") || (salida.sinSesion && !reanudaba))
            __builtin_trap();
        for (const char c : salida.motivo)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamano) {
    using sorvenia::EventoAgente;
    const std::string_view bytes(reinterpret_cast<const char*>(datos), tamano);
    sorvenia::fuzz::probarLinea(sorvenia::Agente::leerLineaClaude,
                                R"({"type":"result","session_id":"s","result":"ok"})",
                                {EventoAgente{EventoAgente::Sesion{"s"}}, EventoAgente{EventoAgente::Fin{"ok"}}},
                                bytes);
    probarSalida(bytes);
    return 0;
}
