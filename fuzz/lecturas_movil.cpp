// What the mobile builds read from the Android tools: the emulator's list,
// the device list, a boot flag, a Gradle failure, a failed launch, a module
// build script, a JDK's release file and a process's arguments. Names and serials are pieces of
// the input without line ends; an application id is only letters, digits,
// "_" and "."; every text for the user is bounded.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "aplicaciones/lecturas_movil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace sorvenia;
    const std::string_view texto(reinterpret_cast<const char*>(datos), largo);

    for (const auto& avd : LecturasMovil::avds(texto)) {
        if (avd.empty() || avd.find('\n') != std::string::npos || avd.find(' ') != std::string::npos) __builtin_trap();
        if (avd.starts_with("INFO") || texto.find(avd) == std::string_view::npos) __builtin_trap();
    }
    if (const auto serial = LecturasMovil::dispositivoListo(texto)) {
        if (serial->empty() || serial->find_first_of("\n\t") != std::string::npos) __builtin_trap();
        if (texto.find(*serial) == std::string_view::npos) __builtin_trap();
    }
    (void)LecturasMovil::arrancado(texto);
    // What the user reads of a failed build is the fixed sentence, or lines
    // of the output; after its first (which may be the cut end of one), none
    // is the Java runtime's own.
    const std::string gradle = LecturasMovil::fallosGradle(texto);
    if (gradle != LecturasMovil::textoGradleMudo) {
        if (gradle.empty() || gradle.size() > texto.size()) __builtin_trap();
        std::size_t inicio = 0;
        for (int n = 0; inicio <= gradle.size(); ++n) {
            const std::size_t fin = std::min(gradle.find('\n', inicio), gradle.size());
            const std::string_view linea(gradle.data() + inicio, fin - inicio);
            if (linea.empty() || texto.find(linea) == std::string_view::npos) __builtin_trap();
            if (n > 0 && LecturasMovil::lineaDeJava(linea)) __builtin_trap();
            inicio = fin + 1;
        }
    }
    if (const auto fallo = LecturasMovil::falloLanzamiento(0, texto)) {
        if (!fallo->starts_with("No se ha podido abrir: ") || fallo->size() > 24 + 300 * 4) __builtin_trap();
    }
    if (const auto id = LecturasMovil::paquete(texto)) {
        if (id->empty()) __builtin_trap();
        for (const char c : *id)
            if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_' && c != '.') __builtin_trap();
    }
    if (const auto version = LecturasMovil::versionJava(texto); version && (*version < 0 || *version > 9999))
        __builtin_trap();
    // A server's arguments name "fork-server"; one with an argument
    // "tcp:…" is the server of the port it names only.
    for (const int puerto : {5037, 5038}) {
        if (LecturasMovil::servidorAdb(texto, puerto) && texto.find("fork-server") == std::string_view::npos)
            __builtin_trap();
    }
    const bool conTcp = texto.starts_with("tcp:") || texto.find(std::string_view("\0tcp:", 5)) != std::string_view::npos;
    if (conTcp && texto.find(":5037") == std::string_view::npos && texto.find("-P") == std::string_view::npos &&
        LecturasMovil::servidorAdb(texto, 5037))
        __builtin_trap();
    return 0;
}
