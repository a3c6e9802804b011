#pragma once
// What the local run of an app project tells the editor page's app panel,
// one state at a time (EjecucionLocal::fijarEnviar); the page's message is
// made from it on the window side (aplicaciones/gui/mensajes_ejecucion.h).

#include <cstdint>
#include <optional>
#include <string>

namespace sorvenia {

struct EstadoEjecucion {
    enum class Tipo {
        registro,         // the log changed: `texto` is its latest lines
        sinApp,           // the folder has no package.json
        sinNode,          // no Node.js to run it: `texto` says so
        instalando,       // npm installs the packages
        arrancando,       // the server starts
        enMarcha,         // the app answers at `url`, on Node.js `node`
        parada,           // the run ended: `texto` is the log's end; `codigo` when the server ended by itself
        sinPruebas,       // the project has no tests: `texto` says so
        pruebasEmpiezan,  // npm test runs
        lineaPrueba,      // a line of its output, `texto`
        pruebasAcaban,    // it ended: `pasaron` says whether they passed
    };
    Tipo tipo = Tipo::registro;
    std::string texto;
    std::string url;
    std::string node;
    std::optional<std::int32_t> codigo;
    bool pasaron = false;
    bool operator==(const EstadoEjecucion&) const = default;
};

}  // namespace sorvenia
