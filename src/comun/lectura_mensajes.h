#pragma once
// Reading the fields of a page's message (or any JSON object from outside):
// a key of another JSON type counts as absent, so a malformed message is
// ignored rather than thrown on.

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace sorvenia::Mensaje {

namespace detalle {
template <class Json>
std::optional<std::string> texto(const Json& m, const char* clave) {
    const auto it = m.find(clave);
    if (it == m.end() || !it->is_string()) return std::nullopt;
    return it->template get<std::string>();
}
}  // namespace detalle

inline std::optional<std::string> texto(const nlohmann::json& m, const char* clave) { return detalle::texto(m, clave); }
// The same in a tree that keeps its members' order (the bridge reads its
// messages so), read in place: converting the tree to the other kind would
// copy it whole, as deep as it goes.
inline std::optional<std::string> texto(const nlohmann::ordered_json& m, const char* clave) {
    return detalle::texto(m, clave);
}

// A number with any fraction dropped (true is 1); 0 when absent or not a
// number, or out of range.
inline std::int64_t entero(const nlohmann::json& m, const char* clave) {
    const auto it = m.find(clave);
    if (it == m.end()) return 0;
    if (it->is_boolean()) return it->get<bool>() ? 1 : 0;
    if (it->is_number_integer()) return it->get<std::int64_t>();
    if (!it->is_number()) return 0;
    const double v = std::trunc(it->get<double>());
    if (!std::isfinite(v) || std::fabs(v) > 9.0e18) return 0;
    return static_cast<std::int64_t>(v);
}

// True or false; nothing when absent or not a boolean.
inline std::optional<bool> booleano(const nlohmann::json& m, const char* clave) {
    const auto it = m.find(clave);
    if (it == m.end() || !it->is_boolean()) return std::nullopt;
    return it->get<bool>();
}

// Only a boolean true: anything else (absent, 1, "true") is false.
inline bool verdadero(const nlohmann::json& m, const char* clave) { return booleano(m, clave).value_or(false); }

// Any finite JSON number; nothing when absent or not a number.
inline std::optional<double> numero(const nlohmann::json& m, const char* clave) {
    const auto it = m.find(clave);
    if (it == m.end() || !it->is_number()) return std::nullopt;
    const double v = it->get<double>();
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// A whole number (an integer, or a number with no fraction) within
// [minimo, maximo]; nothing otherwise. The range is checked before any
// conversion, which outside it would be undefined.
inline std::optional<std::int64_t> enteroEntre(const nlohmann::json& m, const char* clave, std::int64_t minimo,
                                               std::int64_t maximo) {
    const auto it = m.find(clave);
    if (it == m.end() || !it->is_number()) return std::nullopt;
    if (it->is_number_integer()) {
        if (it->is_number_unsigned() && it->get<std::uint64_t>() > static_cast<std::uint64_t>(maximo))
            return std::nullopt;
        const auto v = it->get<std::int64_t>();
        if (v < minimo || v > maximo) return std::nullopt;
        return v;
    }
    const double v = it->get<double>();
    if (!(v >= static_cast<double>(minimo) && v <= static_cast<double>(maximo)) || v != std::trunc(v) ||
        std::fabs(v) > 9.0e18)
        return std::nullopt;
    return static_cast<std::int64_t>(v);
}

// The member object; nullptr when absent or not an object.
inline const nlohmann::json* objeto(const nlohmann::json& m, const char* clave) {
    const auto it = m.find(clave);
    return it != m.end() && it->is_object() ? &*it : nullptr;
}

// The member array; nullptr when absent or not an array.
inline const nlohmann::json* lista(const nlohmann::json& m, const char* clave) {
    const auto it = m.find(clave);
    return it != m.end() && it->is_array() ? &*it : nullptr;
}

}  // namespace sorvenia::Mensaje
