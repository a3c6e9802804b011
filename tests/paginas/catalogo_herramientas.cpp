// Prints the native tool catalogue for the page's contract test: a JSON
// array of {"nombre", "responde": "centro" | "editor" | "pagina", "verbo"},
// in the catalogue's order.
#include <iostream>

#include "comun/herramientas_tarvel.h"

int main() {
    using namespace sorvenia::HerramientasTarvel;
    nlohmann::json salida = nlohmann::json::array();
    for (const Ficha& ficha : fichas()) {
        const Responde quien = ficha.responde;
        salida.push_back({{"nombre", ficha.nombre},
                          {"responde", quien == Responde::centro   ? "centro"
                                       : quien == Responde::editor ? "editor"
                                                                   : "pagina"},
                          {"verbo", ficha.verbo}});
    }
    std::cout << salida.dump() << '\n';
    return 0;
}
