#pragma once
// One entry of the settings table (ajustes.h): the key a setting is stored
// under in the user defaults, and what it reads as when the file holds
// nothing of its type there. Preferencias reads, writes and observes a
// setting by its entry (preferencias.h).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sorvenia {

using MapaTextos = std::map<std::string, std::string>;
using Datos = std::vector<std::uint8_t>;

template <class T>
struct Ajuste {
    std::string clave;
    T porDefecto{};
};

// Settings of one kind named at run time: the key is the prefix followed by
// the name ("modelo." and a tool's name).
template <class T>
struct FamiliaAjustes {
    std::string_view prefijo;
    T porDefecto{};

    Ajuste<T> de(std::string_view nombre) const { return {std::string(prefijo) + std::string(nombre), porDefecto}; }
};

}  // namespace sorvenia
