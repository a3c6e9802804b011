/*
 * Error numbers map to Spanish clauses in one switch, and the two other error forms are routed
 * through it: std::error_code by its category, and GLib file errors by translating each
 * G_FILE_ERROR code to the errno that shares its reason. Unknown numbers still get a clause naming
 * the number, while unknown categories, domains or codes get a general one.
 */
#include "plataforma/motivo_sistema.h"

#include <cerrno>

namespace sorvenia {

// Related numbers share a clause: ENOSPC and EDQUOT both read as a full disk, and ESTALE and
// ETIMEDOUT as a network disk that does not answer.
std::string motivoDelSistema(int numero) {
    switch (numero) {
        case EROFS: return "el disco es de solo lectura";
        case ENOSPC:
        case EDQUOT: return "el disco está lleno";
        case EACCES:
        case EPERM: return "no hay permiso para hacerlo en esa carpeta";
        case ENOENT: return "la carpeta no existe o se ha quitado";
        case ENOTDIR: return "en el camino hay un archivo donde debería haber una carpeta";
        case EISDIR: return "hay una carpeta donde debería ir el archivo";
        case EEXIST: return "ya hay algo con ese nombre";
        case ENOTEMPTY: return "la carpeta no está vacía";
        case ENAMETOOLONG: return "el nombre o el camino es demasiado largo";
        case ELOOP: return "el camino da vueltas entre enlaces";
        case EIO: return "el disco ha fallado al leer o escribir";
        case ENODEV:
        case ENXIO:
        case ENOMEDIUM: return "el disco ya no está conectado";
        case ESTALE:
        case ETIMEDOUT: return "el disco de red no contesta";
        case EBUSY:
        case ETXTBSY: return "el archivo está en uso";
        case EXDEV: return "no se puede mover de un disco a otro";
        case EMFILE:
        case ENFILE: return "hay demasiados archivos abiertos";
        case ENOMEM: return "no queda memoria libre";
        case EFBIG: return "el archivo es demasiado grande para ese disco";
        case EINVAL: return "el nombre no vale en ese disco";
        // An unlisted number still gets a clause that names it: 71 gives "el sistema ha dado el
        // error número 71".
        default: return "el sistema ha dado el error número " + std::to_string(numero);
    }
}

std::string motivoDelSistema(const std::error_code& error) {
    // Only these two categories carry errno values on POSIX, so only their values are looked up in
    // the switch. Any other category's value would land on the wrong clause.
    if (error.category() == std::generic_category() || error.category() == std::system_category())
        return motivoDelSistema(error.value());
    return "el sistema ha dado un error inesperado";
}

std::string motivoDeArchivo(const GError* error) {
    // A null error or another domain gets the general clause, rather than its code being read
    // against the wrong table.
    if (error == nullptr || error->domain != G_FILE_ERROR) return "el sistema ha dado un error inesperado";
    switch (error->code) {
        // GLib's file codes are not errno values, so each is translated to the errno whose clause
        // fits before the switch above is used.
        case G_FILE_ERROR_ROFS: return motivoDelSistema(EROFS);
        case G_FILE_ERROR_NOSPC: return motivoDelSistema(ENOSPC);
        case G_FILE_ERROR_ACCES: return motivoDelSistema(EACCES);
        case G_FILE_ERROR_PERM: return motivoDelSistema(EPERM);
        case G_FILE_ERROR_NOENT: return motivoDelSistema(ENOENT);
        case G_FILE_ERROR_NOTDIR: return motivoDelSistema(ENOTDIR);
        case G_FILE_ERROR_ISDIR: return motivoDelSistema(EISDIR);
        case G_FILE_ERROR_EXIST: return motivoDelSistema(EEXIST);
        case G_FILE_ERROR_NAMETOOLONG: return motivoDelSistema(ENAMETOOLONG);
        case G_FILE_ERROR_LOOP: return motivoDelSistema(ELOOP);
        case G_FILE_ERROR_IO: return motivoDelSistema(EIO);
        // These pairs share one clause there, so each pair maps to a single errno: NODEV and NXIO
        // to ENODEV, and MFILE and NFILE to EMFILE.
        case G_FILE_ERROR_NODEV:
        case G_FILE_ERROR_NXIO: return motivoDelSistema(ENODEV);
        case G_FILE_ERROR_TXTBSY: return motivoDelSistema(ETXTBSY);
        case G_FILE_ERROR_MFILE:
        case G_FILE_ERROR_NFILE: return motivoDelSistema(EMFILE);
        case G_FILE_ERROR_NOMEM: return motivoDelSistema(ENOMEM);
        default: return "el sistema ha dado un error inesperado";
    }
}

}  // namespace sorvenia
