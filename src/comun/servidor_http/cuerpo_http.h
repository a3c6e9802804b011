#pragma once
// A response body that goes out as the socket takes it, rather than a string
// made whole beforehand: a file, sent from the disk as the client reads, or
// anything else that yields its bytes when the socket can take them (a test
// that makes an answer drip, say). The connection that sends it owns it, and
// frees it (closing a file) once the answer is sent or the connection ends.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

namespace sorvenia {

class FuenteCuerpo {
public:
    using Reloj = std::chrono::steady_clock;

    virtual ~FuenteCuerpo() = default;

    // Its length in bytes, which the Content-Length line states.
    virtual std::size_t largo() const = 0;
    // Sends what may go now of the rest, at most `hasta` bytes, to the
    // non-blocking socket `destino`: how many bytes went, 0 when the socket
    // is full or nothing may go yet, nothing when the body cannot go on (the
    // socket failed, a file ended before its length).
    virtual std::optional<std::size_t> enviar(int destino, std::size_t hasta) = 0;
    // After a send of 0 bytes: when more may go, for a body that holds its
    // bytes back on a clock of its own; nothing when only the socket held
    // them back.
    virtual std::optional<Reloj::time_point> espera() const { return std::nullopt; }
    // The bytes it keeps in memory, counted against the server's bound with
    // the rest of what the answer keeps.
    virtual std::size_t retenidos() const { return 0; }
};

// The regular file at `ruta` as a body, sent with sendfile from the
// descriptor opened now: its length is the file's at this moment, and a
// file removed meanwhile still goes whole. Nothing when it cannot be opened
// or is not a regular file.
std::shared_ptr<FuenteCuerpo> cuerpoDeFichero(const std::filesystem::path& ruta);

}  // namespace sorvenia
