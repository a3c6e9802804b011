#pragma once
// What the mobile builds read from the Android tools' output: the emulator's
// list of virtual devices, the device bridge's device list, a boot flag, a
// Gradle failure, a launch that did not open the app, the application id of
// a module build script, a JDK's release file and a process's arguments.
// Pure, for the fuzz build.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvenia::LecturasMovil {

// The names `emulator -list-avds` printed, in order: the non-empty lines
// with no space that do not begin with "INFO" (its log lines and the
// runner's "no arranca: " line drop out).
std::vector<std::string> avds(std::string_view salida);

// The serial of the first ready device in `adb devices`: after the first
// line (the heading), a line of exactly two tab-separated fields whose second
// is "device". Devices "offline", "unauthorized" and the like never count.
std::optional<std::string> dispositivoListo(std::string_view salida);

// `getprop sys.boot_completed` said the device has booted: "1" once blanks
// and line ends are trimmed.
bool arrancado(std::string_view salida);

// What the user reads of a failed Gradle build, as lines joined by line
// feeds: the compiler's errors ("e: " of Kotlin, "error:" of javac, "ERROR:"
// of the resource and dex tools; up to six) and then the first block after
// Gradle's "* What went wrong:" (up to six lines, up to the next "* "
// heading), in their order, each cut to 400 characters. Without either, the
// last lines (up to 600 characters). The Java runtime's own lines (its
// version banner, "Picked up JAVA_TOOL_OPTIONS") never count as an error;
// when nothing else was printed, the sentence `textoGradleMudo`.
std::string fallosGradle(std::string_view salida);
inline constexpr std::string_view textoGradleMudo =
    "La compilación ha fallado sin que Gradle diga por qué: mira sus líneas en el registro.";

// A line the Java runtime prints of itself, whatever program it runs: its
// version banner ("openjdk version …", "OpenJDK 64-Bit Server VM …") and the
// notices of options taken from the environment ("Picked up …").
bool lineaDeJava(std::string_view linea);

// A launch through `monkey` that opened nothing: a non-zero status, or its
// "monkey aborted" / "No activities found" words. The sentence for the user,
// or nothing when the app was opened.
std::optional<std::string> falloLanzamiento(std::int32_t estado, std::string_view salida);

// The application id assigned in a module build script: the first
// `applicationId = "<id>"` whose id is letters, digits, "_" and "."; blanks
// around "=" are allowed.
std::optional<std::string> paquete(std::string_view guion);

// The major version of a JDK's "release" file (its JAVA_VERSION line):
// "17.0.9" gives 17, "1.8.0_392" gives 8.
std::optional<int> versionJava(std::string_view release);

// Whether a process's arguments (as /proc/<pid>/cmdline holds them,
// NUL-separated) are those of the device bridge's server for `puerto`:
// "fork-server" among them, and the port as "tcp:<puerto>" (also after a
// host, "tcp:localhost:<puerto>") or after "-P", or no port at all for 5037,
// the bridge's default.
bool servidorAdb(std::string_view argumentos, int puerto);

// The last `n` characters (whole UTF-8 sequences) of `texto`.
std::string ultimos(std::string_view texto, std::size_t n);

}  // namespace sorvenia::LecturasMovil
