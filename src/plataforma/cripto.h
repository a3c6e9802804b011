#pragma once
// SHA-256, secure random bytes, hexadecimal and Base64 texts, random UUIDs
// (OpenSSL libcrypto). A failed random draw is a Fallo, never zeros.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plataforma/resultado.h"

namespace sorvenia {

// Readies OpenSSL for the rest of the process, with no clean-up when it
// exits: worker threads may still be hashing, drawing random bytes or in an
// HTTPS request as the process ends, and OpenSSL's own exit handler would
// free its state under them (the program crashing as it quits) and lose the
// state of every thread that ends after it. The system takes the memory
// back with the process. Every use of OpenSSL in the program, libcurl's
// included, comes after this call; it costs nothing after the first.
void prepararOpenSSL();

std::array<std::uint8_t, 32> sha256(std::string_view bytes);

// Two lowercase hexadecimal digits per byte.
std::string hex(std::span<const std::uint8_t> bytes);

// `n` bytes from OpenSSL's CSPRNG.
Resultado<std::vector<std::uint8_t>> bytesAleatorios(std::size_t n);

// RFC 4648 Base64 with "=" padding and no line breaks.
std::string base64(std::span<const std::uint8_t> bytes);
// The URL-safe alphabet ("-" and "_") without padding (RFC 4648 section 5).
std::string base64url(std::span<const std::uint8_t> bytes);

// Decodes either alphabet, with full padding or none. Nothing for any other
// character (white space included), misplaced or partial padding, a length
// no encoding gives, or leftover bits that are not zero (so only the
// canonical text of each byte string is accepted).
std::optional<std::vector<std::uint8_t>> desdeBase64(std::string_view texto);

// A random (version 4) UUID in lowercase 8-4-4-4-12 form.
Resultado<std::string> uuid();

}  // namespace sorvenia
