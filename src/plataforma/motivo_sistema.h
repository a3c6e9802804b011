#pragma once
// Why a file or folder operation failed, in Spanish, from the system's error
// number. The C library's own text is English ("Read-only file system"), and
// every sentence the user reads is Spanish, so the reason is chosen by the
// number and never copied from strerror or std::error_code::message.

#include <glib.h>

#include <string>
#include <system_error>

namespace sorvenia {

// The reason as a clause without a final period ("el disco es de solo
// lectura"), for sentences like "No se ha podido guardar «x»: <motivo>.".
std::string motivoDelSistema(int numero);
// The same for an error code of the system's or the generic category; a
// general clause for any other.
std::string motivoDelSistema(const std::error_code& error);
// The same for GLib's file errors (G_FILE_ERROR, which mirrors the system's
// numbers); a general clause for any other error.
std::string motivoDeArchivo(const GError* error);

}  // namespace sorvenia
