/*
 * Implements the service's small helpers: SHA-256 digests and random bytes from OpenSSL, rendered
 * by two shared encoders as lowercase hex or unpadded base64url; a comparison whose time does not
 * depend on where secrets differ; UTC time text offset from now; whole-file reads and writes
 * through a renamed temporary file; and checks of relative paths, UTF-8 and HTML text. The digest
 * and random helpers ready OpenSSL once before their first call into it.
 */
#include "utiles.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <chrono>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "comun/utf8.h"

namespace sorvenia::cuenta_local {
namespace {

// OpenSSL is readied without its exit handler before its first use, as the
// application readies it (src/plataforma/cripto.h says why): a test program
// carries the service beside threads that may still use OpenSSL as it ends.
void prepararOpenSSL() {
    // The function-local static is initialized once, thread-safely, on the first call; later calls
    // do nothing.
    [[maybe_unused]] static const bool listo = OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr) == 1;
}

std::array<unsigned char, 32> resumen(std::string_view bytes) {
    prepararOpenSSL();
    std::array<unsigned char, 32> salida{};
    unsigned int largo = 0;
    // SHA-256 fills all 32 bytes of `salida`; a failure throws instead of returning the zeroed
    // array.
    if (EVP_Digest(bytes.data(), bytes.size(), salida.data(), &largo, EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 failed");
    return salida;
}

std::vector<unsigned char> azar(std::size_t n) {
    prepararOpenSSL();
    std::vector<unsigned char> bytes(n);
    // With n of 0, RAND_bytes is skipped and the result is empty; the cast to int needs n to fit
    // in an int.
    if (n > 0 && RAND_bytes(bytes.data(), static_cast<int>(n)) != 1) throw std::runtime_error("no random bytes");
    return bytes;
}

std::string hex(const unsigned char* datos, std::size_t n) {
    static constexpr char digitos[] = "0123456789abcdef";
    std::string salida;
    salida.reserve(n * 2);
    for (std::size_t i = 0; i < n; ++i) {
        // Two digits per byte, high nibble first: 0xA3 gives "a3".
        salida.push_back(digitos[datos[i] >> 4]);
        salida.push_back(digitos[datos[i] & 0xF]);
    }
    return salida;
}

std::string base64url(const unsigned char* datos, std::size_t n) {
    // EVP_EncodeBlock writes 4 padded characters per 3 bytes plus a NUL. For a 32-byte digest that
    // is 4*11+1 = 45 bytes; it returns 44, the resize drops the NUL, and trimming the one '='
    // leaves 43.
    std::string salida(4 * ((n + 2) / 3) + 1, '\0');
    const int largo = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(salida.data()), datos, static_cast<int>(n));
    salida.resize(static_cast<std::size_t>(largo));
    // Swaps the two characters of the standard alphabet for those of the URL alphabet.
    for (char& c : salida) {
        if (c == '+') c = '-';
        if (c == '/') c = '_';
    }
    while (!salida.empty() && salida.back() == '=') salida.pop_back();
    return salida;
}

}  // namespace

std::string sha256Hex(std::string_view bytes) {
    const auto r = resumen(bytes);
    return hex(r.data(), r.size());
}

std::string retoDe(std::string_view verificador) {
    const auto r = resumen(verificador);
    return base64url(r.data(), r.size());
}

std::string azarUrl(std::size_t n) {
    const auto bytes = azar(n);
    return base64url(bytes.data(), bytes.size());
}

std::string azarHex(std::size_t n) {
    const auto bytes = azar(n);
    return hex(bytes.data(), bytes.size());
}

bool igualesSinFugas(std::string_view a, std::string_view b) {
    // Only the contents are compared in constant time; a length mismatch returns at once.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

std::string fechaTexto(std::int64_t segundos) {
    // A negative `segundos` gives a time in the past; gmtime_r renders it in UTC.
    const std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) +
                          static_cast<std::time_t>(segundos);
    std::tm partes{};
    gmtime_r(&t, &partes);
    char texto[32];
    std::strftime(texto, sizeof texto, "%Y-%m-%d %H:%M:%S", &partes);
    return texto;
}

std::optional<std::string> leerFichero(const std::filesystem::path& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    if (!entrada) return std::nullopt;
    std::ostringstream contenido;
    contenido << entrada.rdbuf();
    // An empty file gives "", not nothing; only a failed open or read does.
    if (entrada.bad()) return std::nullopt;
    return std::move(contenido).str();
}

bool escribirFichero(const std::filesystem::path& ruta, std::string_view bytes) {
    std::error_code error;
    std::filesystem::create_directories(ruta.parent_path(), error);
    // The temporary lies in the target's own folder, hidden by a leading dot, with 12 random hex
    // characters so that two writers never share it.
    const auto temporal = ruta.parent_path() / ("." + ruta.filename().string() + "." + azarHex(6));
    {
        std::ofstream salida(temporal, std::ios::binary | std::ios::trunc);
        salida.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!salida.flush()) {
            std::filesystem::remove(temporal, error);
            return false;
        }
    }
    // The rename replaces any existing file in one step, so readers see the old contents or the
    // new, never a partial write.
    std::filesystem::rename(temporal, ruta, error);
    if (error) std::filesystem::remove(temporal, error);
    return !error;
}

bool rutaRelativaSegura(std::string_view ruta, bool vaciaVale) {
    if (ruta.empty()) return vaciaVale;
    if (ruta.front() == '/' || ruta.find('\\') != std::string_view::npos || ruta.find('\0') != std::string_view::npos)
        return false;
    std::size_t inicio = 0;
    // Running while `inicio` equals the size makes a trailing '/' yield an empty last segment:
    // "a/" splits into "a" and "", and is refused.
    while (inicio <= ruta.size()) {
        const auto fin = std::min(ruta.find('/', inicio), ruta.size());
        const auto segmento = ruta.substr(inicio, fin - inicio);
        if (segmento.empty() || segmento == "." || segmento == "..") return false;
        inicio = fin + 1;
    }
    return true;
}

std::string escaparHTML(std::string_view texto) {
    std::string salida;
    for (const char c : texto) {
        switch (c) {
            case '&': salida += "&amp;"; break;
            case '<': salida += "&lt;"; break;
            case '>': salida += "&gt;"; break;
            case '"': salida += "&quot;"; break;
            // Escaping both quote kinds makes the text fit attributes quoted either way.
            case '\'': salida += "&#39;"; break;
            default: salida.push_back(c);
        }
    }
    return salida;
}

bool esUtf8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto largo = longitudSecuencia(bytes.substr(i));
        // A zero length from longitudSecuencia marks the bytes invalid; empty input passes.
        if (largo == 0) return false;
        i += largo;
    }
    return true;
}

std::string itemDe(const std::map<std::string, std::string>& items, const std::string& nombre) {
    const auto it = items.find(nombre);
    // A field that was not sent and one sent empty give the same "".
    return it == items.end() ? "" : it->second;
}

}  // namespace sorvenia::cuenta_local
