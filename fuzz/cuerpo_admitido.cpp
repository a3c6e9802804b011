// The local account service's reading of how a request's body comes, from
// its Content-Encoding, Transfer-Encoding and Content-Length headers, before
// the body is read. Any values: no crash; what is admitted with the small
// limit is admitted with the large one; an admitted body of a method other
// than GET or HEAD has a stated length and no transfer coding.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cuerpo_admitido.h"

namespace {

void comprobar(bool condicion) {
    if (!condicion) __builtin_trap();
}

}  // namespace

// One value per line; a line's first byte says whose (and the first line is
// the method).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace sorvenia::cuenta_local;
    std::string_view texto(reinterpret_cast<const char*>(datos), largo);
    EnvioDelCuerpo envio;
    bool primera = true;
    while (!texto.empty()) {
        const auto fin = std::min(texto.find('\n'), texto.size());
        const std::string_view linea = texto.substr(0, fin);
        texto.remove_prefix(std::min(fin + 1, texto.size()));
        if (primera) {
            envio.metodo = linea;
            primera = false;
        } else if (!linea.empty()) {
            const std::string valor(linea.substr(1));
            switch (static_cast<unsigned char>(linea[0]) % 3) {
                case 0: envio.codificaciones.push_back(valor); break;
                case 1: envio.transferencias.push_back(valor); break;
                default: envio.largos.push_back(valor); break;
            }
        }
    }
    (void)codificacionRechazada(envio);
    const auto pequeno = largoRechazado(envio, cuerpoSinClave);
    const auto grande = largoRechazado(envio, cuerpoConClave);
    if (!pequeno) comprobar(!grande);
    if (!grande) {
        comprobar(envio.transferencias.empty());
        comprobar(envio.metodo == "GET" || envio.metodo == "HEAD" || !envio.largos.empty());
    }
    if (pequeno) comprobar(pequeno->status == 400 || pequeno->status == 411 || pequeno->status == 413);
    return 0;
}
