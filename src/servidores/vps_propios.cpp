/*
 * Stores the servers the user types in as a JSON list in the preferences and reads them back as
 * ListaVPS servers. Each add rereads the whole list, reuses the id of an entry with the same
 * address, or appends an entry with a fresh id and writes the list back.
 */
#include "servidores/vps_propios.h"

#include <algorithm>

#include <re2/re2.h>
#include <nlohmann/json.hpp>

#include "comun/lectura_mensajes.h"
#include "plataforma/ajustes.h"
#include "plataforma/preferencias.h"

namespace sorvenia::VPSPropios {
namespace {

using nlohmann::json;

// Lowest id handed out, so the first server added gets 900001.
constexpr std::int64_t primerId = 900001;

bool ipv4(const std::string& ip) {
    // Four dot-separated numbers, each 0 to 255; FullMatch rejects anything before or after.
    static const RE2 patron(R"((25[0-5]|2[0-4]\d|1?\d?\d)(\.(25[0-5]|2[0-4]\d|1?\d?\d)){3})");
    return RE2::FullMatch(ip, patron);
}

// At most 60 characters (whole UTF-8 characters).
std::string cortar60(const std::string& t) {
    std::size_t caracteres = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        // Continuation bytes (10xxxxxx) do not start a character, so they are not counted.
        if ((static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) continue;
        // Reaching the start of the 61st character cuts just before it; "ñ" is two bytes but
        // counts once.
        if (caracteres++ == 60) return t.substr(0, i);
    }
    return t;
}

// The stored list; empty when missing or not a list of objects.
json guardada() {
    const auto valor = Preferencias::estandar().leerSiHay(Ajustes::vpsPropios);
    if (!valor || !valor->is_array()) return json::array();
    // One non-object entry makes the whole stored value count as empty.
    if (!std::all_of(valor->begin(), valor->end(), [](const json& e) { return e.is_object(); })) return json::array();
    return *valor;
}

}  // namespace

std::vector<ListaVPS::Servidor> leer() {
    std::vector<ListaVPS::Servidor> servidores;
    for (const json& e : guardada()) {
        const auto id = e.find("id");
        const auto ip = e.find("ip");
        if (id == e.end() || !id->is_number_integer() || ip == e.end() || !ip->is_string()) continue;
        servidores.push_back({.id = id->get<std::int64_t>(),
                              .nombre = Mensaje::texto(e, "nombre").value_or(""),
                              .ip = ip->get<std::string>(),
                              .so = Mensaje::texto(e, "so").value_or(""),
                              .propio = true});
    }
    return servidores;
}

Resultado<std::int64_t> anadirEscrita(const std::string& nombre, std::string ip) {
    const auto blanco = [](char c) { return c == ' ' || c == '\t'; };
    while (!ip.empty() && blanco(ip.back())) ip.pop_back();
    while (!ip.empty() && blanco(ip.front())) ip.erase(0, 1);
    return anadir(nombre, ip);
}

Resultado<std::int64_t> anadir(const std::string& nombre, const std::string& ip) {
    if (!ipv4(ip)) return Fallo{"Escribe la IP del VPS (cuatro números separados por puntos).", "ip"};
    json lista = guardada();
    for (const json& e : lista) {
        const auto i = e.find("ip");
        // Entries without a text "ip" or with another address are passed over.
        if (i == e.end() || !i->is_string() || i->get<std::string>() != ip) continue;
        if (const auto id = e.find("id"); id != e.end() && id->is_number_integer()) return id->get<std::int64_t>();
        // Only the first matching entry is looked at.
        break;  // the first entry with the address has no usable id: add it again
    }
    std::int64_t id = primerId;
    // The new id is one past the largest stored integer id, never below primerId; ids 900001 and
    // 900003 give 900004.
    for (const json& e : lista)
        if (const auto i = e.find("id"); i != e.end() && i->is_number_integer())
            id = std::max(id, i->get<std::int64_t>() + 1);
    lista.push_back(
        {{"id", id}, {"nombre", nombre.empty() ? "Mi VPS (" + ip + ")" : cortar60(nombre)}, {"ip", ip}, {"so", ""}});
    Preferencias::estandar().fijar(Ajustes::vpsPropios, lista);
    return id;
}

}  // namespace sorvenia::VPSPropios
