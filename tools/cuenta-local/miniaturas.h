#pragma once
// Design thumbnails as addresses. A design's thumbnail is kept as the
// editor sent it, a data URL of some 36 KB; a list of 200 designs with them
// inlined is 7 MB. A client that sends "Prefer: miniatura=enlace" gets each
// inlined thumbnail as an address instead, "<base>/miniaturas/<token>", and
// fetches the pictures it shows. The token is the SHA-256 of the data URL:
// it names the picture without the key (an <img> sends none), cannot be
// guessed without the picture, and changes when the picture does, so the
// answer may be cached for good.
//
// The address is answered on the account site's own origin, beside the
// sign-in pages, and what it answers came from a client. So it serves only
// what no browser runs (imagen_miniatura.h):
//   - only PNG, JPEG and WebP pictures, typed from their own bytes; the type
//     the data URL names is never sent (an "image/svg+xml" thumbnail's
//     script would run on this origin; "image/../text/html" is no picture);
//   - as inert content (rutas.h), with "X-Content-Type-Options: nosniff",
//     so the browser takes the type as given, and "Content-Security-Policy:
//     sandbox", so even a document opened from the address gets an origin
//     of its own and no scripts;
//   - anything else gets 404, as an unknown token does.
// The list hands out an address only for a thumbnail the address will
// serve; a thumbnail it would refuse is left out of the summary, as if the
// design had none (the client shows no picture either way).

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "estado.h"
#include "peticion.h"

namespace sorvenia::cuenta_local {

inline constexpr std::string_view prefijoMiniaturas = "/miniaturas/";

// Whether the request's Prefer header asks for thumbnail addresses.
bool prefiereEnlaces(const Peticion& p);

// A listed design summary with its inlined thumbnail replaced by its
// address, which the service will answer from now on, or removed when the
// address would not serve it; other thumbnails (an address already, or
// none) stay as they are.
void enlazarMiniatura(Estado& e, const Peticion& p, std::int64_t cliente, nlohmann::json& resumen);

// The answer to GET "/miniaturas/<token>": the picture, or 404. Under
// Estado::datos.
Respuesta miniatura(Estado& e, const Peticion& p);

}  // namespace sorvenia::cuenta_local
