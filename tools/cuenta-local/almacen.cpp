/*
 * Keeps the account service's data as JSON files under one folder: cuentas.json with every
 * customer, their keys and hostings, a folder per customer for designs, agency state and scenes,
 * and the store and extra taken domains. Nothing is cached, so each call rereads the file it
 * needs. Each change to accounts reads cuentas.json whole, edits that copy and writes all of it
 * back. Customer records leave through sinClaves, so callers get them without keys; only
 * clientePorClave looks at the keys.
 */
#include "almacen.h"

#include <algorithm>
#include <cctype>

#include "comun/json_acotado.h"
#include "utiles.h"

namespace sorvenia::cuenta_local {
namespace {

using nlohmann::json;

// A new data folder's one customer: no hosting and no server, since none
// exists behind them. A hosting comes from the store (buying one adds it);
// a server is the user's own, listed by hand (README.md).
json clientePorDefecto() {
    return {{"id", 1},
            {"nombre", "Cliente de prueba"},
            {"email", "cliente@sorvenia.example"},
            {"claves", json::array()},
            {"hostings", json::array()},
            {"vps", json::array()}};
}

// The catalogue used when tienda.json can't be read. Each product's "ir" link is built from its
// id, so "web" gives "/panel/comprar.php?producto=web".
json tiendaPorDefecto() {
    const auto producto = [](const char* id, const char* nombre, int precio, const char* periodo) {
        return json{{"id", id},
                    {"nombre", nombre},
                    {"precio", precio},
                    {"periodo", periodo},
                    {"ir", std::string("/panel/comprar.php?producto=") + id}};
    };
    return {{"secciones",
             json::array({{{"id", "hosting"},
                           {"nombre", "Hosting"},
                           {"productos", json::array({producto("web", "Hosting Web", 5, "mes"),
                                                      producto("wordpress", "Hosting WordPress", 8, "mes")})}},
                          {{"id", "vps"},
                           {"nombre", "Servidores VPS"},
                           {"productos", json::array({producto("vps-2", "VPS 2 núcleos", 12, "mes")})}},
                          {{"id", "dominios"},
                           {"nombre", "Dominios"},
                           {"productos", json::array({producto("dominio-es", "Dominio .es", 9, "año")})}}})}};
}

// Takes the record by value, so the "claves" are dropped only from the copy that is returned.
json sinClaves(json cliente) {
    cliente.erase("claves");
    return cliente;
}

// The data folder's files hold customers' designs; anything running as the
// user can write them, so they are read within a design's bounds.
std::optional<json> leerJSON(const std::filesystem::path& ruta) {
    const auto texto = leerFichero(ruta);
    if (!texto) return std::nullopt;
    return JsonAcotado::analizar(*texto, JsonAcotado::documentos);
}

}  // namespace

// Ids become file names (id + ".json"), so only 1 to 64 letters, digits and hyphens pass. With no
// slash or dot allowed, no id reaches outside the designs folder: "mi-web-2" passes, while "../x"
// and "" fail.
bool idValido(const std::string& id) {
    return !id.empty() && id.size() <= 64 &&
           std::all_of(id.begin(), id.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; });
}

// An existing cuentas.json is never overwritten, even if damaged; only a missing one is seeded
// with the test customer.
Almacen::Almacen(std::filesystem::path carpeta) : carpeta_(std::move(carpeta)) {
    std::filesystem::create_directories(carpeta_);
    if (!std::filesystem::exists(carpeta_ / "cuentas.json"))
        guardarCuentas({{"clientes", json::array({clientePorDefecto()})}});
}

json Almacen::cuentas() const {
    auto c = leerJSON(carpeta_ / "cuentas.json").value_or(json::object());
    // A missing, unparsable or wrongly shaped file reads as no customers, so callers can always
    // walk c["clientes"] as an array.
    if (!c.is_object() || !c.contains("clientes") || !c["clientes"].is_array()) c = {{"clientes", json::array()}};
    return c;
}

bool Almacen::guardarCuentas(const json& c) { return escribirFichero(carpeta_ / "cuentas.json", c.dump(2)); }

std::optional<std::int64_t> Almacen::anadirHosting(std::int64_t cliente, const std::string& dominio) {
    json c = cuentas();
    // Hosting ids are unique across all customers: the next is one past the highest anywhere. Ids
    // 3 and 7 give 8, and with no hostings it stays 1.
    std::int64_t siguiente = 1;
    for (const auto& cl : c["clientes"])
        for (const auto& h : cl.value("hostings", json::array()))
            siguiente = std::max(siguiente, h.value("id", std::int64_t{0}) + 1);
    for (auto& cl : c["clientes"]) {
        if (cl.value("id", std::int64_t{0}) != cliente) continue;
        if (!cl.contains("hostings") || !cl["hostings"].is_array()) cl["hostings"] = json::array();
        // Buying the same domain again returns its existing id and writes nothing. The check
        // covers only this customer's hostings.
        for (const auto& h : cl["hostings"])
            if (h.value("dominio", "") == dominio) return h.value("id", std::int64_t{0});  // bought already
        cl["hostings"].push_back(
            {{"id", siguiente}, {"dominio", dominio}, {"plan", "Hosting Web"}, {"wordpress", false}});
        if (!guardarCuentas(c)) return std::nullopt;
        return siguiente;
    }
    return std::nullopt;
}

std::vector<json> Almacen::clientes() const {
    std::vector<json> todos;
    const json todas = cuentas();  // kept alive: the loop walks inside it
    for (const auto& c : todas["clientes"]) todos.push_back(sinClaves(c));
    return todos;
}

std::optional<json> Almacen::cliente(std::int64_t id) const {
    const json todas = cuentas();
    for (const auto& c : todas["clientes"])
        if (c.value("id", std::int64_t{-1}) == id) return sinClaves(c);
    return std::nullopt;
}

std::optional<json> Almacen::clientePorClave(const std::string& clave) const {
    const json todas = cuentas();
    for (const auto& c : todas["clientes"]) {
        // The key list is copied out, and a customer without one gets an empty list. Each json
        // element is compared to the string, so only exact string entries match.
        const auto claves = c.value("claves", json::array());
        if (std::find(claves.begin(), claves.end(), clave) != claves.end()) return sinClaves(c);
    }
    return std::nullopt;
}

std::optional<std::string> Almacen::nuevaClave(std::int64_t cliente) {
    auto c = cuentas();
    for (auto& registro : c["clientes"]) {
        if (registro.value("id", std::int64_t{-1}) != cliente) continue;
        // The new key is appended, so a customer may hold several at once. It is returned only
        // once the save has succeeded.
        const std::string clave = "clave-" + azarUrl(32);
        if (!registro.contains("claves") || !registro["claves"].is_array()) registro["claves"] = json::array();
        registro["claves"].push_back(clave);
        if (!guardarCuentas(c)) return std::nullopt;
        return clave;
    }
    return std::nullopt;
}

bool Almacen::quitarClave(const std::string& clave) {
    auto c = cuentas();
    for (auto& registro : c["clientes"]) {
        auto& claves = registro["claves"];
        if (!claves.is_array()) continue;
        const auto it = std::find(claves.begin(), claves.end(), clave);
        // Only the first matching entry is removed. False means that no customer held the key or
        // that the save failed.
        if (it == claves.end()) continue;
        claves.erase(it);
        return guardarCuentas(c);
    }
    return false;
}

std::filesystem::path Almacen::carpetaCliente(std::int64_t cliente) const {
    return carpeta_ / "clientes" / std::to_string(cliente);
}

std::vector<json> Almacen::disenos(std::int64_t cliente) const {
    std::vector<json> todos;
    std::error_code error;
    // With the error_code overload, a missing designs folder gives an empty list instead of
    // throwing. Files that can't be read or aren't objects are skipped.
    for (const auto& entrada : std::filesystem::directory_iterator(carpetaCliente(cliente) / "disenos", error)) {
        if (entrada.path().extension() != ".json") continue;
        if (auto d = leerJSON(entrada.path()); d && d->is_object()) todos.push_back(std::move(*d));
    }
    return todos;
}

std::optional<json> Almacen::diseno(std::int64_t cliente, const std::string& id) const {
    if (!idValido(id)) return std::nullopt;
    // Unlike disenos, this returns whatever the file holds, object or not.
    return leerJSON(carpetaCliente(cliente) / "disenos" / (id + ".json"));
}

bool Almacen::guardarDiseno(std::int64_t cliente, const json& registro) {
    const std::string id = registro.value("id", "");
    if (!idValido(id)) return false;
    // Saved compact, unlike cuentas.json. The id comes from the record itself, so a record with a
    // missing or bad id is refused.
    return escribirFichero(carpetaCliente(cliente) / "disenos" / (id + ".json"), registro.dump());
}

bool Almacen::borrarDiseno(std::int64_t cliente, const std::string& id) {
    if (!idValido(id)) return false;
    std::error_code error;
    // Returns whether the design file existed. Its scenes folder is removed either way, and
    // failures are kept in error rather than thrown.
    const bool habia = std::filesystem::remove(carpetaCliente(cliente) / "disenos" / (id + ".json"), error);
    std::filesystem::remove_all(carpetaEscenas(cliente, id), error);
    return habia;
}

json Almacen::agencia(std::int64_t cliente) const {
    auto a = leerJSON(carpetaCliente(cliente) / "agencia.json").value_or(json::object());
    return a.is_object() ? a : json::object();
}

bool Almacen::guardarAgencia(std::int64_t cliente, const json& estado) {
    return escribirFichero(carpetaCliente(cliente) / "agencia.json", estado.dump());
}

std::filesystem::path Almacen::carpetaEscenas(std::int64_t cliente, const std::string& diseno) const {
    // For customer 5 and design "x" this is <carpeta>/clientes/5/escenas/x, which borrarDiseno
    // deletes along with the design.
    return carpetaCliente(cliente) / "escenas" / diseno;
}

std::filesystem::path Almacen::carpetaPrevia(const std::string& slug) const { return carpeta_ / "previas" / slug; }

std::filesystem::path Almacen::carpetaSitio(std::int64_t servicio, const std::string& carpeta) const {
    return carpeta_ / "sitios" / std::to_string(servicio) / carpeta;
}

std::vector<std::string> Almacen::dominiosOcupados() const {
    std::vector<std::string> ocupados;
    const json todas = cuentas();
    for (const auto& c : todas["clientes"])
        for (const auto& h : c.value("hostings", json::array()))
            if (h.is_object() && h.contains("dominio") && h["dominio"].is_string()) ocupados.push_back(h["dominio"]);
    const auto lista = leerJSON(carpeta_ / "dominios-ocupados.json").value_or(json::array());
    for (const auto& d : lista)
        if (d.is_string()) ocupados.push_back(d);
    return ocupados;
}

json Almacen::tienda() const {
    auto t = leerJSON(carpeta_ / "tienda.json");
    // Whatever tienda.json parses to is returned as it is. Only an unreadable file falls back to
    // the built-in catalogue.
    return t ? *t : tiendaPorDefecto();
}

}  // namespace sorvenia::cuenta_local
