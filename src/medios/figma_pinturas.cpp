/*
 * Turns Figma paints and colours into CSS text, and supplies the tolerant JSON accessors the HTML
 * conversion is built on. campo, num, texto and acotar read a field, a number or a string and
 * clamp values, giving an empty or default result instead of failing on a missing or mistyped
 * field. color writes a hex or rgba() colour. relleno walks a paint list into CSS background
 * layers through capa, which uses paradas and angulo for gradients.
 */
#include "medios/figma_pinturas.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>
#include <vector>

namespace sorvenia::Figma {

namespace {

using nlohmann::json;

std::string entero(long long n) {
    std::array<char, 24> b{};
    auto [fin, error] = std::to_chars(b.data(), b.data() + b.size(), n);
    return std::string(b.data(), fin);
}

// A colour channel in 0..1 as an integer 0..255, rounded half away from zero.
int canal(const json& c, std::string_view clave) {
    // Example: 0.5 gives 127.5, which rounds to 128. Values outside 0..1 clamp to 0 or 255, and a
    // missing channel is 0.
    return static_cast<int>(std::lround(acotar(num(campo(c, clave)).value_or(0) * 255.0, 0, 255)));
}

// Two lowercase hex digits of the low byte: 128 gives "80".
std::string hex2(int n) {
    constexpr std::string_view digitos = "0123456789abcdef";
    return {digitos[(n >> 4) & 15], digitos[n & 15]};
}

bool visible(const json& objeto) {
    const json& v = campo(objeto, "visible");
    return !(v.is_boolean() && !v.get<bool>());
}

// Each stop's position becomes a whole percent (0.25 gives 25%), and its colour carries the
// paint's opacity. Stops that are not objects are skipped, and having no stops gives "", which
// makes capa drop the layer.
std::string paradas(const json& pintura, double opacidad) {
    std::vector<std::string> lista;
    const json& todas = campo(pintura, "gradientStops");
    if (todas.is_array()) {
        for (const json& parada : todas) {
            if (!parada.is_object()) continue;
            const double pos = acotar(num(campo(parada, "position")).value_or(0) * 100.0, 0, 100);
            lista.push_back(color(campo(parada, "color"), opacidad) + " " + entero(std::lround(pos)) + "%");
        }
    }
    if (lista.empty()) return "";
    // A gradient needs two stops; one stop is a flat colour.
    if (lista.size() == 1) lista.push_back(lista.front());
    std::string unidas;
    for (const std::string& p : lista) unidas += (unidas.empty() ? "" : ",") + p;
    return unidas;
}

// The direction of a linear gradient from its first two handles, in CSS
// degrees (0 points up, 90 right). Missing handles or coordinates take
// the top-to-bottom defaults, which is also what a broken pair gives.
long long angulo(const json& pintura) {
    const json& asas = campo(pintura, "gradientHandlePositions");
    const json& h0 = asas.is_array() && asas.size() >= 1 ? asas[0] : json();
    const json& h1 = asas.is_array() && asas.size() >= 2 ? asas[1] : json();
    const double dx = num(campo(h1, "x")).value_or(0.5) - num(campo(h0, "x")).value_or(0.5);
    const double dy = num(campo(h1, "y")).value_or(1.0) - num(campo(h0, "y")).value_or(0.0);
    // With the defaults, dx is 0 and dy is 1, and atan2(0, -1) is pi, giving 180 degrees (top to
    // bottom). Handles (0, 0.5) and (1, 0.5) give dx 1, dy 0 and 90 degrees. A non-finite result
    // also yields 180.
    const double grados = std::atan2(dx, -dy) * 180.0 / std::numbers::pi;
    if (!std::isfinite(grados)) return 180;
    return std::lround(grados);
}

// An address an image layer may carry unquoted inside url(): a data: or
// https: address without blanks, quotes, parentheses or backslashes, so
// that it cannot end the value and start CSS of its own.
bool direccionSegura(std::string_view d) {
    if (!d.starts_with("data:image/") && !d.starts_with("https://")) return false;
    return std::ranges::all_of(d, [](char ch) {
        const auto u = static_cast<unsigned char>(ch);
        return u > 0x20 && u < 0x7f && ch != '"' && ch != '\'' && ch != '(' && ch != ')' && ch != '\\' && ch != '<' &&
               ch != '>';
    });
}

std::optional<std::string> capa(const json& pintura, const std::map<std::string, std::string>& imagenes) {
    const double opacidad = num(campo(pintura, "opacity")).value_or(1);
    const std::string tipo = texto(campo(pintura, "type"));
    if (tipo == "SOLID") {
        const std::string c = color(campo(pintura, "color"), opacidad);
        // A solid paint is written as a one-colour gradient because, in a CSS background list, a
        // bare colour may stand only in the last layer.
        return "linear-gradient(" + c + "," + c + ")";
    }
    if (tipo == "GRADIENT_LINEAR" || tipo == "GRADIENT_RADIAL" || tipo == "GRADIENT_ANGULAR" ||
        tipo == "GRADIENT_DIAMOND") {
        const std::string p = paradas(pintura, opacidad);
        if (p.empty()) return std::nullopt;
        if (tipo == "GRADIENT_LINEAR") return "linear-gradient(" + entero(angulo(pintura)) + "deg," + p + ")";
        // Radial, angular and diamond gradients all become the same centred radial gradient of the
        // stops.
        return "radial-gradient(" + p + ")";
    }
    if (tipo == "IMAGE") {
        const json& ref = campo(pintura, "imageRef");
        if (!ref.is_string()) return std::nullopt;
        auto it = imagenes.find(ref.get<std::string>());
        if (it == imagenes.end() || !direccionSegura(it->second)) return std::nullopt;
        // FIT becomes contain; any other scale mode becomes cover.
        const bool ajustar = texto(campo(pintura, "scaleMode")) == "FIT";
        return "url(" + it->second + ") center/" + (ajustar ? "contain" : "cover") + " no-repeat";
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> num(const json& valor) {
    if (!valor.is_number()) return std::nullopt;
    return valor.get<double>();
}

// Returns one static null value when the input is not an object or lacks the key, so lookups can
// be chained without checks.
const json& campo(const json& objeto, std::string_view clave) {
    static const json nada;
    if (!objeto.is_object()) return nada;
    auto it = objeto.find(clave);
    return it == objeto.end() ? nada : *it;
}

std::string texto(const json& valor) { return valor.is_string() ? valor.get<std::string>() : std::string(); }

double acotar(double x, double lo, double hi, double siNan) {
    if (std::isnan(x)) return siNan;
    return std::clamp(x, lo, hi);
}

std::string color(const json& c, double opacidad) {
    if (!c.is_object()) return "transparent";
    const int r = canal(c, "r");
    const int g = canal(c, "g");
    const int b = canal(c, "b");
    // Paint opacity multiplies the colour's own alpha, with a missing alpha counting as 1. A NaN
    // product counts as opaque.
    const double alfa = acotar(opacidad * num(campo(c, "a")).value_or(1), 0, 1, 1);
    // Near-opaque colours print as hex. Others print as rgba() with three decimals, so opacity 0.5
    // gives an alpha of 0.500.
    if (alfa >= 0.999) return "#" + hex2(r) + hex2(g) + hex2(b);
    std::array<char, 16> buf{};
    auto [fin, error] = std::to_chars(buf.data(), buf.data() + buf.size(), alfa, std::chars_format::fixed, 3);
    return "rgba(" + entero(r) + "," + entero(g) + "," + entero(b) + "," + std::string(buf.data(), fin) + ")";
}

std::optional<std::string> relleno(const json& pinturas, const std::map<std::string, std::string>& imagenes) {
    if (!pinturas.is_array()) return std::nullopt;
    std::vector<std::string> capas;
    // Walking backwards makes the list's last paint the first CSS layer, which CSS draws on top.
    for (auto it = pinturas.rbegin(); it != pinturas.rend(); ++it) {
        if (!it->is_object() || !visible(*it)) continue;
        if (auto c = capa(*it, imagenes)) capas.push_back(std::move(*c));
    }
    if (capas.empty()) return std::nullopt;
    if (capas.size() == 1) {
        // A two-stop gradient of one colour on its own is that colour.
        constexpr std::string_view inicio = "linear-gradient(";
        std::string_view s = capas.front();
        // Example: "linear-gradient(#ff0000,#ff0000)" becomes "#ff0000". An rgba() colour or an
        // angled gradient has a comma elsewhere, so its two halves differ and it stays a gradient.
        if (s.starts_with(inicio) && s.ends_with(")")) {
            std::string_view dentro = s.substr(inicio.size(), s.size() - inicio.size() - 1);
            const auto coma = dentro.find(',');
            if (coma != std::string_view::npos && dentro.substr(0, coma) == dentro.substr(coma + 1))
                return std::string(dentro.substr(0, coma));
        }
    }
    std::string unidas;
    for (const std::string& c : capas) unidas += (unidas.empty() ? "" : ",") + c;
    return unidas;
}

}  // namespace sorvenia::Figma
