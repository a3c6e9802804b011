#include "comun/json_acotado.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

namespace sorvenia::JsonAcotado {
namespace {

using nlohmann::json;

// Thrown by the parser's callback to stop parsing at the first array or
// object too deep: the parser has no other way to stop at once (a callback
// that answers false only drops the value and parses on).
struct DemasiadoHondo {};

// What indentation may always add: a small file is indented however deep.
constexpr std::size_t holguraSangria = 64 * 1024;

// A file open for reading, closed when this goes. Opening never waits: a
// FIFO opens at once and is then refused as no regular file.
struct Abierto {
    explicit Abierto(const std::filesystem::path& ruta)
        : fd(open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY)), error(fd < 0 ? errno : 0) {}
    ~Abierto() {
        if (fd >= 0) close(fd);
    }
    Abierto(const Abierto&) = delete;
    Abierto& operator=(const Abierto&) = delete;
    int fd;
    int error;
};

// A serializer's output that gives up past `maximo` characters: nlohmann's
// own serializer (its detail API, which json_instanciado.h names too) writes
// through it, so an indented text is never built past the bound.
class SalidaAcotada final : public nlohmann::detail::output_adapter_protocol<char> {
public:
    struct Llena {};
    SalidaAcotada(std::string& destino, std::size_t maximo) : destino_(destino), maximo_(maximo) {}
    void write_character(char c) override { write_characters(&c, 1); }
    void write_characters(const char* s, std::size_t largo) override {
        if (largo > maximo_ - destino_.size()) throw Llena{};
        destino_.append(s, largo);
    }

private:
    std::string& destino_;
    std::size_t maximo_;
};

}  // namespace

std::optional<json> analizar(std::string_view texto, const Limites& limites) {
    if (texto.size() > limites.bytes) return std::nullopt;
    const json::parser_callback_t vigia = [&limites](int profundidad, json::parse_event_t evento, json&) {
        // The depth given is the number of arrays and objects already open.
        const bool abre = evento == json::parse_event_t::object_start || evento == json::parse_event_t::array_start;
        if (abre && static_cast<std::size_t>(profundidad) >= limites.profundidad) throw DemasiadoHondo{};
        return true;
    };
    try {
        json valor = json::parse(texto, vigia, false);
        if (valor.is_discarded()) return std::nullopt;
        return valor;
    } catch (const DemasiadoHondo&) {
        return std::nullopt;
    }
}

std::optional<std::string> bytesDe(int fd, std::size_t maximo) {
    struct stat datos {};
    if (fstat(fd, &datos) != 0 || !S_ISREG(datos.st_mode) || datos.st_size < 0 ||
        static_cast<std::uint64_t>(datos.st_size) > maximo)
        return std::nullopt;
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(datos.st_size));
    char bloque[65536];
    for (;;) {
        const ssize_t n = read(fd, bloque, sizeof bloque);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return bytes;
        if (static_cast<std::size_t>(n) > maximo - bytes.size()) return std::nullopt;  // it grew while read
        bytes.append(bloque, static_cast<std::size_t>(n));
    }
}

Lectura leerAbierto(int fd, const Limites& limites) {
    const auto bytes = bytesDe(fd, limites.bytes);
    if (!bytes) return {Estado::ilegible, nullptr};
    auto valor = analizar(*bytes, limites);
    if (!valor) return {Estado::ilegible, nullptr};
    return {Estado::leido, std::move(*valor)};
}

Lectura leer(const std::filesystem::path& ruta, const Limites& limites) {
    const Abierto f(ruta);
    if (f.fd < 0) return {f.error == ENOENT || f.error == ENOTDIR ? Estado::ausente : Estado::ilegible, nullptr};
    return leerAbierto(f.fd, limites);
}

std::optional<std::string> bytesDe(const std::filesystem::path& ruta, std::size_t maximo) {
    const Abierto f(ruta);
    if (f.fd < 0) return std::nullopt;
    return bytesDe(f.fd, maximo);
}

std::string textoLegible(const json& valor) {
    std::string compacto = valor.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string sangrado;
    const std::size_t maximo = 4 * compacto.size() + holguraSangria;
    nlohmann::detail::serializer<json> escritor(std::make_shared<SalidaAcotada>(sangrado, maximo), ' ',
                                                json::error_handler_t::replace);
    try {
        escritor.dump(valor, true, false, 2);
    } catch (const SalidaAcotada::Llena&) {
        return compacto;
    }
    return sangrado;
}

}  // namespace sorvenia::JsonAcotado
