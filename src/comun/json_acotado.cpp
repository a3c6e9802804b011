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

// The parser's events, counted on their way to nlohmann's own builder (the
// one its parser uses when given no callback): the first array or object
// past the nesting bound, or the first value past the count, stops the
// parse at once, before it is built.
class Contador {
public:
    using number_integer_t = json::number_integer_t;
    using number_unsigned_t = json::number_unsigned_t;
    using number_float_t = json::number_float_t;
    using string_t = json::string_t;
    using binary_t = json::binary_t;

    Contador(json& destino, const Limites& limites) : constructor_(destino, false), limites_(limites) {}

    bool null() { return valor() && constructor_.null(); }
    bool boolean(bool b) { return valor() && constructor_.boolean(b); }
    bool number_integer(number_integer_t n) { return valor() && constructor_.number_integer(n); }
    bool number_unsigned(number_unsigned_t n) { return valor() && constructor_.number_unsigned(n); }
    bool number_float(number_float_t n, const string_t& s) { return valor() && constructor_.number_float(n, s); }
    bool string(string_t& s) { return valor() && constructor_.string(s); }
    bool binary(binary_t& b) { return valor() && constructor_.binary(b); }
    bool start_object(std::size_t n) { return abrir() && constructor_.start_object(n); }
    bool key(string_t& k) { return constructor_.key(k); }
    bool end_object() {
        --abiertos_;
        return constructor_.end_object();
    }
    bool start_array(std::size_t n) { return abrir() && constructor_.start_array(n); }
    bool end_array() {
        --abiertos_;
        return constructor_.end_array();
    }
    template <class Excepcion>
    bool parse_error(std::size_t posicion, const std::string& token, const Excepcion& e) {
        return constructor_.parse_error(posicion, token, e);
    }

private:
    bool valor() { return ++valores_ <= limites_.valores; }
    bool abrir() {
        if (!valor() || abiertos_ >= limites_.profundidad) return false;
        ++abiertos_;
        return true;
    }

    nlohmann::detail::json_sax_dom_parser<json> constructor_;  // reports errors, never throws
    const Limites& limites_;
    std::size_t abiertos_ = 0;
    std::size_t valores_ = 0;
};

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
    json valor;
    Contador contador(valor, limites);
    if (!json::sax_parse(texto, &contador)) return std::nullopt;
    return valor;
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
