/*
 * Draws 16 random bytes from the given source, marks them as a version 4 UUID and writes them as
 * 32 lower-case hexadecimal digits.
 */
#include "centro/token_mcp.h"

#include <openssl/rand.h>

#include <array>
#include <climits>

#include "plataforma/cripto.h"

namespace sorvenia {

bool azarSeguro(unsigned char* bytes, std::size_t cuantos) {
    prepararOpenSSL();
    // RAND_bytes takes an int count, so larger counts are refused rather than truncated.
    return cuantos <= INT_MAX && RAND_bytes(bytes, static_cast<int>(cuantos)) == 1;
}

Resultado<std::string> tokenMCP(const FuenteAzar& azar) {
    std::array<unsigned char, 16> uuid{};
    if (!azar || !azar(uuid.data(), uuid.size()))
        return Fallo{"No se ha podido abrir el servidor del tarvel.", "azar"};
    uuid[6] = static_cast<unsigned char>((uuid[6] & 0x0F) | 0x40);  // version 4
    uuid[8] = static_cast<unsigned char>((uuid[8] & 0x3F) | 0x80);  // RFC 4122 variant
    constexpr char cifras[] = "0123456789abcdef";
    std::string token;
    for (unsigned char b : uuid) {
        // High nibble first: byte 0x4f becomes "4f".
        token.push_back(cifras[b >> 4]);
        token.push_back(cifras[b & 0x0F]);
    }
    return token;
}

}  // namespace sorvenia
