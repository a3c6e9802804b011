// The reasons of failed file operations are said in Spanish, never in the
// C library's English.
#include "plataforma/motivo_sistema.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <future>

namespace sorvenia {
namespace {

// Each listed errno gets a fixed Spanish phrase, and ENOSPC and EDQUOT share one; an unlisted
// number is reported by its value.
TEST(MotivoSistema, CadaErrorComunConSuFrase) {
    const struct {
        int numero;
        const char* motivo;
    } casos[] = {
        {EROFS, "el disco es de solo lectura"},
        {ENOSPC, "el disco está lleno"},
        {EDQUOT, "el disco está lleno"},
        {EACCES, "no hay permiso para hacerlo en esa carpeta"},
        {ENOENT, "la carpeta no existe o se ha quitado"},
        {ENOTDIR, "en el camino hay un archivo donde debería haber una carpeta"},
        {EISDIR, "hay una carpeta donde debería ir el archivo"},
        {EIO, "el disco ha fallado al leer o escribir"},
        {ENAMETOOLONG, "el nombre o el camino es demasiado largo"},
        // One without a sentence of its own still says nothing in English.
        {EHOSTDOWN, "el sistema ha dado el error número 112"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(motivoDelSistema(caso.numero), caso.motivo) << std::strerror(caso.numero);
        // Generic and system categories give the same phrase, so both are read as errno values.
        EXPECT_EQ(motivoDelSistema(std::error_code(caso.numero, std::generic_category())), caso.motivo);
        EXPECT_EQ(motivoDelSistema(std::error_code(caso.numero, std::system_category())), caso.motivo);
    }
    // A code from an unrelated category falls back to the unexpected-error phrase, not to its
    // number.
    EXPECT_EQ(motivoDelSistema(std::make_error_code(std::future_errc::no_state)),
              "el sistema ha dado un error inesperado");
}

// For G_FILE_ERROR the GError's code maps to the same phrase as its errno, and its English message
// is never used; any other domain gives the unexpected-error phrase.
TEST(MotivoSistema, LosErroresDeArchivoDeGLib) {
    for (const int numero : {EROFS, ENOSPC, EACCES, ENOENT, ENOTDIR, EISDIR}) {
        GError* error = g_error_new_literal(G_FILE_ERROR, g_file_error_from_errno(numero), std::strerror(numero));
        EXPECT_EQ(motivoDeArchivo(error), motivoDelSistema(numero)) << std::strerror(numero);
        // g_error_new_literal allocates, so each error is freed after its check.
        g_error_free(error);
    }
    GError* otro = g_error_new_literal(g_quark_from_static_string("otro-dominio"), 1, "Something else");
    EXPECT_EQ(motivoDeArchivo(otro), "el sistema ha dado un error inesperado");
    g_error_free(otro);
}

}  // namespace
}  // namespace sorvenia
