/*
 * Turns the Android tools' text output into the few facts the mobile builds need, on top of shared
 * helpers that split on a separator, dropping empty pieces, and trim ASCII blanks. Gradle failures
 * go through a pipeline: lines are split and trimmed, the Java runtime's banners dropped, compiler
 * errors and the first "What went wrong" block picked without repeats, each cut at a UTF-8
 * boundary; with nothing picked, the tail of all lines stands in. The functions work on views and
 * copy only what they return.
 */
#include "aplicaciones/lecturas_movil.h"

#include <algorithm>
#include <cctype>

#include "aplicaciones/lecturas_despliegue.h"

namespace sorvenia::LecturasMovil {
namespace {

// The non-empty pieces of `texto` between `separador`s.
std::vector<std::string_view> partes(std::string_view texto, char separador) {
    std::vector<std::string_view> trozos;
    std::size_t inicio = 0;
    // The <= and the clamp to size let the last piece be read; empty pieces are skipped, so
    // "a\n\nb\n" gives "a" and "b".
    while (inicio <= texto.size()) {
        const std::size_t fin = std::min(texto.find(separador, inicio), texto.size());
        if (fin > inicio) trozos.push_back(texto.substr(inicio, fin - inicio));
        inicio = fin + 1;
    }
    return trozos;
}

bool esBlanco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view recortar(std::string_view texto) {
    while (!texto.empty() && esBlanco(texto.front())) texto.remove_prefix(1);
    while (!texto.empty() && esBlanco(texto.back())) texto.remove_suffix(1);
    return texto;
}

// The cast to unsigned char keeps bytes above 0x7F from reaching isalnum as negative values.
bool caracterDeId(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.'; }

}  // namespace

std::vector<std::string> avds(std::string_view salida) {
    std::vector<std::string> nombres;
    for (const auto linea : partes(salida, '\n')) {
        // A line with any space drops out, as does one starting with INFO.
        if (linea.find(' ') != std::string_view::npos || linea.starts_with("INFO")) continue;
        nombres.emplace_back(linea);
    }
    return nombres;
}

std::optional<std::string> dispositivoListo(std::string_view salida) {
    const auto lineas = partes(salida, '\n');
    // Index 0 is the heading; since partes drops empty lines, a leading blank line does not shift
    // it.
    for (std::size_t i = 1; i < lineas.size(); ++i) {
        const auto campos = partes(lineas[i], '\t');
        // Splitting on tabs drops empty fields, so "serial\t\tdevice" still has two.
        if (campos.size() == 2 && campos[1] == "device") return std::string(campos[0]);
    }
    return std::nullopt;
}

bool arrancado(std::string_view salida) { return recortar(salida) == "1"; }

namespace {

// Six lines at most per part, each picked line cut to 400 bytes, the fallback tail to 600
// characters.
constexpr std::size_t lineasDeCadaParte = 6;
constexpr std::size_t largoLinea = 400;
constexpr std::size_t largoFinal = 600;

// The first `n` bytes of `texto`, never ending inside a UTF-8 sequence.
std::string_view primeros(std::string_view texto, std::size_t n) {
    if (texto.size() <= n) return texto;
    while (n > 0 && (static_cast<unsigned char>(texto[n]) & 0xC0) == 0x80) --n;
    return texto.substr(0, n);
}

// A compiler's error line: Kotlin's "e: ", javac's "<file>:<line>: error:",
// the resource linker's "ERROR: … AAPT: error:", the dex tools' "ERROR:".
bool errorDeCompilador(std::string_view linea) {
    return linea.starts_with("e: ") || linea.starts_with("error:") || linea.starts_with("ERROR:") ||
           linea.find(": error:") != std::string_view::npos;
}

// Where Gradle's failure block ends: its next heading ("* Try:"), the
// separators and summary of a build with several failures.
bool finDeBloque(std::string_view linea) {
    return linea.starts_with("* ") || linea.starts_with("BUILD FAILED") || linea.starts_with("FAILURE:") ||
           linea.starts_with("===") || linea.starts_with("---");
}

// The output's non-blank lines, without the blanks around them and without
// the Java runtime's own lines.
std::vector<std::string_view> lineasDeGradle(std::string_view salida) {
    std::vector<std::string_view> lineas;
    for (const auto trozo : partes(salida, '\n')) {
        const auto linea = recortar(trozo);
        if (!linea.empty() && !lineaDeJava(linea)) lineas.push_back(linea);
    }
    return lineas;
}

}  // namespace

bool lineaDeJava(std::string_view linea) {
    // Trimmed first so an indented banner still matches.
    linea = recortar(linea);
    for (const std::string_view inicio : {"Picked up ", "NOTE: Picked up ", "openjdk version \"", "java version \"",
                                          "OpenJDK ", "Java(TM) ", "Java HotSpot(TM) "}) {
        if (linea.starts_with(inicio)) return true;
    }
    return false;
}

std::string fallosGradle(std::string_view salida) {
    const auto lineas = lineasDeGradle(salida);
    std::vector<std::string_view> elegidas;
    // A line Gradle repeats (a compiler error inside its block) is shown once.
    const auto elegir = [&elegidas](std::string_view linea) {
        // Linear search keeps first-seen order; there are at most twelve picked lines.
        if (std::find(elegidas.begin(), elegidas.end(), linea) == elegidas.end()) elegidas.push_back(linea);
    };
    std::size_t delCompilador = 0;
    bool bloqueVisto = false;
    for (std::size_t i = 0; i < lineas.size(); ++i) {
        // Compiler lines past the sixth fall to the else branch, which only matches the exact
        // heading, so they are dropped.
        if (errorDeCompilador(lineas[i]) && delCompilador < lineasDeCadaParte) {
            elegir(lineas[i]);
            ++delCompilador;
        } else if (lineas[i] == "* What went wrong:" && !bloqueVisto) {
            bloqueVisto = true;
            // Takes at most six lines after the heading, stopping earlier at a line finDeBloque
            // recognises; an error already picked above is not added twice.
            for (std::size_t j = i + 1; j < lineas.size() && j <= i + lineasDeCadaParte && !finDeBloque(lineas[j]); ++j)
                elegir(lineas[j]);
        }
    }
    std::string texto;
    for (const auto linea : elegidas) {
        if (!texto.empty()) texto += '\n';
        texto += primeros(linea, largoLinea);
    }
    // Picked lines win; otherwise every remaining line is joined and only the tail is kept.
    if (!texto.empty()) return texto;
    for (const auto linea : lineas) {
        if (!texto.empty()) texto += '\n';
        texto += linea;
    }
    // Empty here means the output was blank or held only the Java runtime's lines.
    if (texto.empty()) return std::string(textoGradleMudo);
    // The cut may fall just before a line feed.
    return std::string(recortar(ultimos(texto, largoFinal)));
}

std::optional<std::string> falloLanzamiento(std::int32_t estado, std::string_view salida) {
    // A zero status alone is not success: status 0 with "No activities found" still gives the
    // sentence, with the last 300 characters of output.
    if (estado == 0 && salida.find("monkey aborted") == std::string_view::npos &&
        salida.find("No activities found") == std::string_view::npos)
        return std::nullopt;
    return "No se ha podido abrir: " + ultimos(salida, 300);
}

std::optional<std::string> paquete(std::string_view guion) {
    constexpr std::string_view clave = "applicationId";
    // Each occurrence of the key is tried in turn; one that fails a check (no '=', no quote, an
    // empty id, no closing quote) moves on, so "applicationIdSuffix" is passed over.
    for (std::size_t en = guion.find(clave); en != std::string_view::npos; en = guion.find(clave, en + 1)) {
        std::size_t i = en + clave.size();
        while (i < guion.size() && esBlanco(guion[i])) ++i;
        if (i == guion.size() || guion[i] != '=') continue;
        ++i;
        while (i < guion.size() && esBlanco(guion[i])) ++i;
        if (i == guion.size() || guion[i] != '"') continue;
        const std::size_t inicio = ++i;
        while (i < guion.size() && caracterDeId(guion[i])) ++i;
        // The id must run straight to the closing quote: "com.app-x" stops at the hyphen and is
        // refused.
        if (i == inicio || i == guion.size() || guion[i] != '"') continue;
        return std::string(guion.substr(inicio, i - inicio));
    }
    return std::nullopt;
}

std::optional<int> versionJava(std::string_view release) {
    for (const auto linea : partes(release, '\n')) {
        constexpr std::string_view clave = "JAVA_VERSION=";
        if (!linea.starts_with(clave)) continue;
        std::string_view valor = recortar(linea.substr(clave.size()));
        // Quotes are optional: JAVA_VERSION="17.0.9" and JAVA_VERSION=17.0.9 read the same.
        if (valor.size() >= 2 && valor.front() == '"' && valor.back() == '"') valor = valor.substr(1, valor.size() - 2);
        const auto numeros = partes(valor, '.');
        if (numeros.empty()) return std::nullopt;
        const auto numero = [](std::string_view t) -> std::optional<int> {
            int n = 0;
            std::size_t i = 0;
            // At most four leading digits, so n cannot overflow; "0_392" reads as 0.
            for (; i < t.size() && i < 4 && std::isdigit(static_cast<unsigned char>(t[i])); ++i) n = n * 10 + (t[i] - '0');
            if (i == 0) return std::nullopt;
            return n;
        };
        const auto primero = numero(numeros[0]);
        // A leading 1 with more parts is the old numbering: "1.8.0_392" gives 8, while a lone "1"
        // gives 1.
        if (primero == 1 && numeros.size() > 1) return numero(numeros[1]);
        return primero;
    }
    return std::nullopt;
}

std::string ultimos(std::string_view texto, std::size_t n) { return LecturasDespliegue::ultimosCaracteres(texto, n); }

bool servidorAdb(std::string_view argumentos, int puerto) {
    std::vector<std::string_view> lista;
    while (!argumentos.empty()) {
        // An empty argument in the middle is kept, but a trailing NUL leaves no empty last entry
        // because the loop stops when nothing is left.
        const auto fin = std::min(argumentos.find('\0'), argumentos.size());
        lista.push_back(argumentos.substr(0, fin));
        argumentos.remove_prefix(std::min(fin + 1, argumentos.size()));
    }
    if (std::find(lista.begin(), lista.end(), "fork-server") == lista.end()) return false;
    const std::string numero = std::to_string(puerto);
    bool conPuerto = false;
    for (std::size_t i = 0; i < lista.size(); ++i) {
        // The port is an argument starting "tcp:" or the one after "-P"; it is compared from its
        // last colon on, so "tcp:localhost:5037" gives 5037.
        const bool escrito = lista[i].starts_with("tcp:") || (i > 0 && lista[i - 1] == "-P");
        if (!escrito) continue;
        conPuerto = true;
        const auto dos = lista[i].rfind(':');
        if ((dos == std::string_view::npos ? lista[i] : lista[i].substr(dos + 1)) == numero) return true;
    }
    // A written port that does not match means no, even for 5037; the default counts only when no
    // port is written.
    return !conPuerto && puerto == 5037;
}

}  // namespace sorvenia::LecturasMovil
