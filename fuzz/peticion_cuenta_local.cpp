// The local account service's reading of a request's header block, as the
// local HTTP server hands it over: the request its handlers see, how its
// body comes, and the headers its log keeps. Any bytes: no crash. A header
// block the service reads as strict and whose body its check admits is
// framed by the server with exactly the length the check admitted: the two
// never read one request two ways. Where it comes from is told by its
// headers alone: without Origin and Sec-Fetch-Site it is no other origin's,
// with an Origin that is not http:// it is, and a Host of this computer's
// names it.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "comun/servidor_http/marco_http.h"
#include "cuerpo_admitido.h"
#include "lectura_peticion.h"
#include "procedencia.h"

namespace {

void comprobar(bool condicion) {
    if (!condicion) __builtin_trap();
}

}  // namespace

// The header block up to the first blank line, the body after it.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace sorvenia;
    using namespace sorvenia::cuenta_local;
    const std::string_view bytes(reinterpret_cast<const char*>(datos), largo);
    const std::size_t fin = std::min(bytes.find("\r\n\r\n"), bytes.size());
    const std::string_view cabecera = bytes.substr(0, fin);
    const std::string cuerpo(bytes.substr(std::min(fin + 4, bytes.size())));

    const Peticion p = peticionDe(cabecera, cuerpo);
    comprobar(p.cuerpo == cuerpo);
    comprobar(p.base.rfind("http://", 0) == 0);
    (void)cabecerasParaRegistro(cabecera);
    const EnvioDelCuerpo envio = envioDe(cabecera);
    comprobar(envio.metodo == p.metodo);

    constexpr std::uint16_t puerto = 8787;
    const bool ajeno = deOtroOrigen(p, puerto);
    if (!p.origen && !p.sitio) comprobar(!ajeno);
    if (p.origen && !p.origen->starts_with("http://")) comprobar(ajeno);
    if (hostDeEsteOrdenador(p.host, puerto)) {
        std::string host = p.host;
        for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        comprobar(host == "127.0.0.1:8787" || host == "[::1]:8787" || host == "localhost:8787");
    }

    constexpr std::size_t maximo = 64;
    if (!cabeceraEstricta(cabecera) || codificacionRechazada(envio) || largoRechazado(envio, maximo)) return 0;
    const std::int64_t longitud = longitudDeclarada(cabecera);
    comprobar(longitud >= 0 && static_cast<std::size_t>(longitud) <= maximo);
    comprobar(envio.transferencias.empty());
    if (envio.largos.empty()) comprobar(longitud == 0);
    return 0;
}
