#pragma once
// The user defaults: one JSON object file per application id, in
// $XDG_CONFIG_HOME/SorveniaTarvel/ ("preferencias.json"; the test build uses
// "preferencias-pruebas.json", so it never touches the user's settings).
//
// Safe from any thread. Each access first compares the file's inode, size,
// change and modification times (nanoseconds) with those of the last read and
// reads it again when they differ, so edits by the user or another process
// are seen. Each change rewrites the whole file atomically, as compact JSON:
// a temporary file with mode 0600 in the same folder, flushed to disk, then
// renamed over the old one (missing folders are made with mode 0700). Keys
// this build does not know are kept as they were read.
//
// A missing file reads as empty. The file is read within the bounds of the
// application's records (JsonAcotado::registros: agents run as the user and
// may write it). A file that cannot be read, lies beyond those bounds, is
// not JSON or is not a JSON object is moved aside, to
// "<name>.ilegible-<date>" in the same folder, before anything else
// happens: nothing of it is lost to the next change, and the user can be
// told (tomarApartado()). The settings read as empty from then on. A
// change that cannot be written is kept in memory for this run (until the
// file changes on disk) and reported on standard error; the setter returns
// false. Two processes that change the same file at the same moment may lose
// one of the changes; one process never loses its own.
//
// Settings are read and written by their entry in the settings table
// (ajustes.h) with leer() and fijar(); the functions by key below are for
// that table's own reading and for tests. A screen observes one setting
// with observar(): after each change this process makes to its key (by
// entry or by key, from any thread; also one that could not be written to
// disk), the observer runs on the main thread. Changes made by another
// process are not observed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "plataforma/ajuste.h"
#include "plataforma/observadores.h"

namespace sorvenia {

class Preferencias {
public:
    // The instance of this application id's file. The id (identidad.h) must
    // be set before the first call; the file is chosen then, once.
    static Preferencias& estandar();
    // The file estandar() uses for the current id and environment.
    static std::filesystem::path rutaEstandar();

    // An instance on any file (tests). Nothing is read or made until used.
    explicit Preferencias(std::filesystem::path fichero);
    ~Preferencias();
    Preferencias(const Preferencias&) = delete;
    Preferencias& operator=(const Preferencias&) = delete;

    const std::filesystem::path& fichero() const noexcept;

    // Nothing when the key is absent or holds another kind of value. Keys and
    // texts are stored as UTF-8; ill-formed sequences become U+FFFD.
    std::optional<std::string> texto(std::string_view clave) const;
    bool fijarTexto(std::string_view clave, std::string_view valor);

    // False when absent or not a boolean.
    bool booleano(std::string_view clave) const;
    bool fijarBooleano(std::string_view clave, bool valor);

    // Any JSON number. NaN and infinities cannot be stored (false, nothing
    // changes).
    std::optional<double> numero(std::string_view clave) const;
    bool fijarNumero(std::string_view clave, double valor);

    // Stored as standard Base64 text; nothing when the text is not Base64.
    std::optional<std::vector<std::uint8_t>> datos(std::string_view clave) const;
    bool fijarDatos(std::string_view clave, std::span<const std::uint8_t> valor);

    // Empty when absent, not an object, or when any member is not a text.
    std::map<std::string, std::string> mapaTextos(std::string_view clave) const;
    bool fijarMapaTextos(std::string_view clave, const std::map<std::string, std::string>& valor);

    // Any JSON value, for the settings of other shapes (dictionaries of
    // records, lists). Include <nlohmann/json.hpp> to use these. A value
    // nested beyond the file's bounds is not stored (false, nothing changes):
    // the next reading would refuse the whole file.
    std::optional<nlohmann::json> valor(std::string_view clave) const;
    bool fijarValor(std::string_view clave, const nlohmann::json& valor);

    // Removes the key; true when it was absent or the file was written.
    bool quitar(std::string_view clave);
    bool existe(std::string_view clave) const;

    // The setting's value; its default when absent or of another type.
    template <class T>
    T leer(const Ajuste<T>& ajuste) const {
        auto valor = leerSiHay(ajuste);
        return valor ? std::move(*valor) : ajuste.porDefecto;
    }
    // The stored value; nothing when absent or of another type.
    std::optional<bool> leerSiHay(const Ajuste<bool>& ajuste) const;
    std::optional<std::string> leerSiHay(const Ajuste<std::string>& ajuste) const;
    std::optional<MapaTextos> leerSiHay(const Ajuste<MapaTextos>& ajuste) const;
    std::optional<Datos> leerSiHay(const Ajuste<Datos>& ajuste) const;
    std::optional<nlohmann::json> leerSiHay(const Ajuste<nlohmann::json>& ajuste) const;

    // Stores the value as the setters by key do; false when it could not be
    // written (it is kept for this run). A JSON value of another type than
    // the entry's default is not stored (false).
    bool fijar(const Ajuste<bool>& ajuste, bool valor);
    bool fijar(const Ajuste<std::string>& ajuste, std::string_view valor);
    bool fijar(const Ajuste<MapaTextos>& ajuste, const MapaTextos& valor);
    bool fijar(const Ajuste<Datos>& ajuste, std::span<const std::uint8_t> valor);
    bool fijar(const Ajuste<nlohmann::json>& ajuste, const nlohmann::json& valor);
    // A switch given text is a mistake, not a boolean.
    bool fijar(const Ajuste<bool>& ajuste, const char* valor) = delete;

    // Back to the default: the key leaves the file.
    template <class T>
    bool quitar(const Ajuste<T>& ajuste) {
        return quitar(ajuste.clave);
    }

    // Main thread only: `observador` runs on the main thread after each
    // change this process makes to the setting, until the handle goes.
    using Suscripcion = Observadores<>::Suscripcion;
    template <class T>
    [[nodiscard]] Suscripcion observar(const Ajuste<T>& ajuste, std::function<void()> observador) {
        return observarClave(ajuste.clave, std::move(observador));
    }

    // Where an unreadable file was moved this run, until taken: the caller
    // tells the user once. Reading the file first if nothing has yet.
    std::optional<std::filesystem::path> tomarApartado();

private:
    Suscripcion observarClave(const std::string& clave, std::function<void()> observador);

    struct Estado;
    std::unique_ptr<Estado> estado_;
};

}  // namespace sorvenia
