// A local HTTP server of the tests' own (src/comun/servidor_http/) with the
// plainest handler: every request is answered "200 OK" with the body
// "hola". It prints "escuchando en http://127.0.0.1:<port>" once it listens,
// as the account service does, and serves until it is killed. For a test
// that needs the server in a process of its own (a library preloaded into
// it, say).

#include <unistd.h>

#include <iostream>
#include <memory>
#include <utility>

#include "comun/servidor_http/servidor_http.h"

namespace {

using namespace sorvenia;

class Saludo final : public ManejadorHTTP {
public:
    void atender(const Respondedor& respondedor, const PeticionLeida&) override {
        RespuestaServidor r;
        r.tipo = "text/plain";
        r.cuerpo = "hola";
        respondedor.responderYa(std::move(r));
    }
};

}  // namespace

int main() {
    ServidorHTTP servidor(std::make_shared<Saludo>(), LimitesServidorHTTP{}, "saludo");
    if (servidor.escuchar(0) != ServidorHTTP::Escucha::hecha) return 1;
    std::cout << "escuchando en http://127.0.0.1:" << servidor.puerto() << std::endl;
    for (;;) ::pause();
}
