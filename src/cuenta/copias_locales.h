#pragma once
// CopiasLocales: the designs kept on this computer because their upload
// failed, one file per design in one folder (copias_locales.cpp; the file
// format is in copia_local.h). Synchronous and small; nothing is cached,
// every call reads the folder anew. Writing a copy says why it failed (a
// full or read-only disk, a file in the folder's way): the caller then holds
// the only copy and must tell the user. Reading, listing and deleting report
// nothing: a copy that cannot be read or decoded is simply not there, and a
// file that is not a copy is left alone.
//
// The account object owns one and offers its calls under the names the
// callers use (Cuenta::guardarCopiaLocal...); the copies belong to whoever
// the account says is signed in, asked at each call.
//
// A second folder, under the cache folder, holds the copies written at quit
// when the copies' own folder refused them (a full or read-only disk). They
// are read, offered, listed and deleted as the others: of a design with a
// copy in each, the newer counts, and deleting a design's copy deletes both.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cuenta/copia_local.h"
#include "plataforma/resultado.h"

namespace sorvenia {

class CopiasLocales {
public:
    // Whose copies these are: the account site's host and the signed-in
    // customer (none when nobody is).
    struct Dueno {
        std::optional<std::string> servidor;
        std::optional<std::int64_t> cliente;
    };
    explicit CopiasLocales(std::function<Dueno()> dueno) : dueno_(std::move(dueno)) {}

    // ~/.local/share/SorveniaTarvel/<application id>/sin-subir: the test
    // build ("….pruebas") keeps its copies apart. Made (mode 0700) only when
    // a copy is written.
    static std::filesystem::path carpetaPorDefecto();
    // The file name of a design's copy: the id (even an empty one), else
    // "nuevo-" + ref, else "nuevo"; only ASCII letters, digits, "_" and "-",
    // at most 80 of them, "nuevo" when none is left, then ".json".
    static std::string nombreCopia(const std::optional<std::string>& id, const std::optional<std::string>& ref);

    // ~/.cache/SorveniaTarvel/<application id>/sin-subir: the last resort
    // at quit, apart from the folder that refused the copies.
    static std::filesystem::path carpetaDeEmergenciaPorDefecto();

    // Where these copies are kept instead (tests); empty: carpetaPorDefecto().
    void usarCarpeta(std::filesystem::path carpeta) { carpeta_ = std::move(carpeta); }
    std::filesystem::path carpeta() const;
    // The same for the last resort's folder.
    void usarCarpetaDeEmergencia(std::filesystem::path carpeta) { emergencia_ = std::move(carpeta); }
    std::filesystem::path carpetaDeEmergencia() const;

    // Writes (or replaces) the design's copy, dated now and stamped with the
    // owner's host and customer; `ref` is kept only when `id` is absent.
    // `base` is the account's version the changes were made on, as far as
    // the caller knows it. The file is private (0600) in a private folder
    // (0700), written beside and renamed over the old one, and on disk when
    // this returns. A failure leaves the old copy as it was and says why in
    // a finished sentence ("No se ha podido guardar una copia en este
    // ordenador: el disco está lleno."), code "copia_local"; a document
    // holding a number that is not finite is refused the same way.
    Hecho guardar(const std::optional<std::string>& id, const std::string& nombre, const JSONValor& doc,
                  const std::optional<std::string>& ref, std::optional<CopiaLocal::Base> base = std::nullopt);
    // The same copy written into `otraCarpeta` instead (made like the
    // copies' own folder): the last resort when the copies' folder cannot
    // be written. Gives the file written.
    Resultado<std::filesystem::path> guardarEn(const std::filesystem::path& otraCarpeta,
                                               const std::optional<std::string>& id, const std::string& nombre,
                                               const JSONValor& doc, const std::optional<std::string>& ref,
                                               std::optional<CopiaLocal::Base> base = std::nullopt);
    // Removes the design's copy, if there is one, from both folders.
    void borrar(const std::optional<std::string>& id, const std::optional<std::string>& ref);
    // The design's copy, whichever site and customer it belongs to: the
    // newer when both folders hold one.
    std::optional<CopiaLocal> leer(const std::optional<std::string>& id, const std::optional<std::string>& ref) const;
    // The copy of the cloud design `id` to offer when the design opens with
    // the account's document `enLaCuenta`. A copy holding exactly that
    // document is obsolete and deleted; any other is offered: no clock,
    // this computer's or the account's, decides that changes are lost.
    std::optional<CopiaLocal> pendiente(const std::string& id, const JSONValor& enLaCuenta);
    // The owner's copies (an absent host or customer matches only an absent
    // one), newest first; one per design, the newer of the two folders'.
    std::vector<CopiaLocal> delDueno() const;
    // Removes the file `archivo` of both folders: only a bare file name
    // ending in ".json" (no "/", no NUL); anything else does nothing.
    void descartar(const std::string& archivo);

private:
    std::function<Dueno()> dueno_;
    std::filesystem::path carpeta_;
    std::filesystem::path emergencia_;
};

}  // namespace sorvenia
