/*
 * These tests cover turning an HTTP error answer into an ErrorAPI, deciding which failures are
 * worth retrying, and the sentence shown when a design cannot be saved. errorDe takes code and
 * message from a body shaped {"error":{"code":…,"message":…}} and otherwise falls back to a code
 * and sentence built from the status. reintentable accepts an exception object or an
 * exception_ptr. motivoNoGuardado and razonNoGuardado both map an exception_ptr to a reason
 * through a fixed order of rules; the first adds a closing sentence about the local copy.
 */
#include "cuenta/error_api.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace sorvenia {
namespace {

// Code and message are used only when both are non-empty strings inside an "error" object at the
// top level. Otherwise the status decides: 5xx says the server is failing and will be retried, any
// other status gives the plain "ha contestado" sentence.
TEST(ErrorAPI, DeUnaRespuestaDeError) {
    struct Caso {
        int status;
        const char* cuerpo;
        const char* codigo;
        const char* mensaje;
    };
    // A 413 whose body is not an error answer gets code demasiado_grande and this fixed sentence.
    // A 413 with a proper error body keeps the server's code and message.
    const char* grande = "El diseño es demasiado grande para guardarlo (más de 4 MB): quita o reduce alguna imagen.";
    const Caso casos[] = {
        {409, R"({"error":{"code":"conflicto","message":"M"}})", "conflicto", "M"},
        {413, "<html>Too large</html>", "demasiado_grande", grande},
        {413, R"({"error":{"code":"limite","message":"Demasiado."}})", "limite", "Demasiado."},
        {503, "", "http_503", "El servidor de Sorvenia no responde bien (503). Se reintentará."},
        {500, R"({"error":"x"})", "http_500", "El servidor de Sorvenia no responde bien (500). Se reintentará."},
        {404, "", "http_404", "El servidor ha contestado 404."},
        {300, "", "http_300", "El servidor ha contestado 300."},
        // JSON but not an error answer: as if it were not JSON.
        {401, R"({"error":{"code":5,"message":"M"}})", "http_401", "El servidor ha contestado 401."},
        {401, R"({"error":{"code":"c"}})", "http_401", "El servidor ha contestado 401."},
        {401, R"({"code":"c","message":"M"})", "http_401", "El servidor ha contestado 401."},
        {401, R"([{"error":{"code":"c","message":"M"}}])", "http_401", "El servidor ha contestado 401."},
        {401, R"({"error":{"code":"clave_invalida","message":"La clave ya no vale.","extra":1}})", "clave_invalida",
         "La clave ya no vale."},
        // A blank sentence is never shown: the code stays, the status speaks.
        {409, R"({"error":{"code":"conflicto","message":""}})", "conflicto", "El servidor ha contestado 409."},
        {502, R"({"error":{"code":"caido","message":" \n"}})", "caido",
         "El servidor de Sorvenia no responde bien (502). Se reintentará."},
        {400, R"({"error":{"code":"","message":"M"}})", "http_400", "El servidor ha contestado 400."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.status) + " " + c.cuerpo);
        // what() must return the same text as mensaje.
        const ErrorAPI e = errorDe(c.cuerpo, c.status);
        EXPECT_EQ(e.codigo, c.codigo);
        EXPECT_EQ(e.mensaje, c.mensaje);
        EXPECT_EQ(e.status, c.status);
        EXPECT_STREQ(e.what(), c.mensaje);
    }
}

TEST(ErrorAPI, Reintentable) {
    // 429 and the 5xx codes are retried. Status 0 (no answer), the 4xx codes and 499 are not.
    for (int status : {429, 500, 502, 503}) {
        EXPECT_TRUE(reintentable(ErrorAPI("x", "m", status))) << status;
    }
    for (int status : {0, 400, 404, 409, 413, 499}) {
        EXPECT_FALSE(reintentable(ErrorAPI("x", "m", status))) << status;
    }
    // A malformed answer is retried, a missing key is not. Every transport failure counts as
    // retryable whatever its kind.
    EXPECT_TRUE(reintentable(ErrorAPI::respuestaRara()));
    EXPECT_FALSE(reintentable(ErrorAPI::sinClave()));
    EXPECT_TRUE(reintentable(ErrorTransporte(Fallo{"Se ha agotado el tiempo.", "tiempo"})));
    EXPECT_TRUE(reintentable(ErrorTransporte(Fallo{"Sin conexión.", "conexion"})));
    EXPECT_FALSE(reintentable(ErrorCodificacion()));
    EXPECT_FALSE(reintentable(std::runtime_error("otro")));
    // Through an exception_ptr, as a coroutine's catch(...) hands it over.
    EXPECT_TRUE(reintentable(std::make_exception_ptr(ErrorAPI("x", "m", 429))));
    // A thrown value that is not an exception and an empty exception_ptr are both not retryable.
    EXPECT_FALSE(reintentable(std::make_exception_ptr(42)));
    EXPECT_FALSE(reintentable(std::exception_ptr()));
}

// The closing sentence motivoNoGuardado always ends with, while razonNoGuardado leaves it off.
const std::string cola = " Lo de este ordenador queda a salvo y se ofrecerá al volver a abrirlo.";
const std::string conexion =
    "No se guarda: la conexión con tu cuenta de Sorvenia ya no vale. Vuelve a conectarla en Ajustes › Cuenta. Lo de "
    "este ordenador queda a salvo y se ofrecerá al volver a abrirlo.";
const std::string grande =
    "No se guarda: el diseño pasa de 4 MB. Quita o reduce alguna imagen. Lo de este ordenador queda a salvo y se ofrecerá "
    "al volver a abrirlo.";

// Wraps the error because motivoNoGuardado takes only an exception_ptr.
std::string motivo(const ErrorAPI& error) { return motivoNoGuardado(std::make_exception_ptr(error)); }

// ---------------------------------------------------------------- motivoNoGuardado

TEST(MotivoNoGuardado, TablaDeReglas) {
    struct Caso {
        std::string codigo;
        std::string mensaje;
        int status;
        std::string esperado;
    };
    // The numbered rules are applied in order and the first that matches wins. For example,
    // demasiado_grande with 403 hits rule 1 before rule 5 can see the status. Only the exact code
    // limite_docs reaches rule 4, so limite_datos at 402 falls through to rule 6.
    const std::vector<Caso> casos = {
        // 1: the server's message is not shown, whatever the status.
        {"demasiado_grande", "Ocupa demasiado.", 413, grande},
        {"demasiado_grande", "Otra cosa.", 403, grande},
        // 2: the server's message.
        {"doc_peligroso", "El diseño lleva código que no se admite.", 422,
         "No se guarda: El diseño lleva código que no se admite." + cola},
        // 3: the lost connection, whatever the status.
        {"clave_invalida", "La clave ya no vale.", 401, conexion},
        {"clave_ajena", "x", 0, conexion},
        {"sin_credenciales", "x", 400, conexion},
        {"permiso_insuficiente", "x", 500, conexion},
        // 4: the account's limit, with the server's message.
        {"limite_docs", "Has llegado al máximo de diseños de tu plan.", 403,
         "No se guarda: Has llegado al máximo de diseños de tu plan." + cola},
        // 5: any other code with 401 or 403.
        {"prohibido", "No puedes.", 403, conexion},
        {"otra_cosa", "No puedes.", 401, conexion},
        // 6: the rest, with the error's message.
        {"prohibido", "No puedes.", 500, "No se ha podido guardar: No puedes." + cola},
        {"conflicto", "Otro Mac lo cambió.", 409, "No se ha podido guardar: Otro Mac lo cambió." + cola},
        {"limite_datos", "Límite.", 402, "No se ha podido guardar: Límite." + cola},
        {"limite_d", "Límite.", 402, "No se ha podido guardar: Límite." + cola},
        {"limite_disenos", "Límite.", 402, "No se ha podido guardar: Límite." + cola},
        // Codes are compared whole and case-sensitive.
        {"Demasiado_Grande", "Grande.", 413, "No se ha podido guardar: Grande." + cola},
        {"clave_invalida ", "Clave.", 400, "No se ha podido guardar: Clave." + cola},
        {"respuesta_rara", "El servidor ha devuelto algo que no se entiende.", 502,
         "No se ha podido guardar: El servidor ha devuelto algo que no se entiende." + cola},
    };
    for (const Caso& caso : casos) {
        const ErrorAPI error(caso.codigo, caso.mensaje, caso.status);
        // The same case must give the same reason through both functions, differing only by the
        // closing sentence.
        EXPECT_EQ(motivo(error), caso.esperado) << caso.codigo << " " << caso.status;
        // The editor's status gives the same reason, without the words
        // about the local copy.
        EXPECT_EQ(razonNoGuardado(std::make_exception_ptr(error)) + cola, caso.esperado)
            << caso.codigo << " " << caso.status;
    }
}

TEST(MotivoNoGuardado, ErroresDeOtroTipo) {
    // A network failure: the platform's sentence.
    EXPECT_EQ(motivoNoGuardado(std::make_exception_ptr(ErrorTransporte(Fallo{"No hay conexión a internet.", "red"}))),
              "No se ha podido guardar: No hay conexión a internet." + cola);
    EXPECT_EQ(motivoNoGuardado(std::make_exception_ptr(std::runtime_error("Disco lleno."))),
              "No se ha podido guardar: Disco lleno." + cola);
    EXPECT_EQ(
        motivoNoGuardado(std::make_exception_ptr(ErrorCodificacion{})),
        "No se ha podido guardar: No se han podido escribir los datos porque no tienen el formato correcto." + cola);
    // Anything else, and no error at all: a plain Spanish sentence.
    const std::string generico = "No se ha podido guardar: Ha ocurrido un error inesperado." + cola;
    // A non-exception value, a null pointer and an exception with an empty message all fall back
    // to the generic sentence.
    EXPECT_EQ(motivoNoGuardado(std::make_exception_ptr(42)), generico);
    EXPECT_EQ(motivoNoGuardado(nullptr), generico);
    EXPECT_EQ(motivoNoGuardado(std::make_exception_ptr(std::runtime_error(""))), generico);
    // The sentence goes to the page as JSON: it is always UTF-8.
    EXPECT_EQ(motivoNoGuardado(std::make_exception_ptr(std::runtime_error("a\xff"))),
              "No se ha podido guardar: a\xEF\xBF\xBD" + cola);
}

}  // namespace
}  // namespace sorvenia
