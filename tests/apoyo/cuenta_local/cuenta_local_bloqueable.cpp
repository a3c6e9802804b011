/*
 * Wraps CUENTA_LOCAL in a shell script that a marker file switches. While bloqueo exists, each
 * start appends a line to fallidos, writes motivo to stderr and exits 1; otherwise it execs the
 * real program with the same arguments. bloquear creates or removes the marker, fallidos counts
 * the lines, and hijo finds the service among this process's children.
 */
#include "cuenta_local_bloqueable.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "comun/sistema/leer_fichero.h"
#include "comun/sistema/procesos.h"

namespace sorvenia::prueba {

namespace fs = std::filesystem;

CuentaLocalBloqueable::CuentaLocalBloqueable(const fs::path& carpeta)
    : programa_(carpeta / "cuenta-local.sh"), bloqueo_(carpeta / "bloqueo"), fallidos_(carpeta / "fallidos") {
    // The paths are embedded in single quotes, so they must not themselves contain a single quote.
    std::ofstream(programa_) << "#!/bin/sh\n"
                             << "if [ -e '" << bloqueo_.string() << "' ]; then\n"
                             << "  echo x >> '" << fallidos_.string() << "'\n"
                             << "  echo '" << motivo << "' >&2\n"
                             << "  exit 1\n"
                             << "fi\n"
                             << "exec '" << CUENTA_LOCAL << "' \"$@\"\n";
    // Makes the script executable; without this, every start would fail to exec.
    fs::permissions(programa_, fs::perms::owner_all);
}

void CuentaLocalBloqueable::bloquear(bool si) const {
    if (si) {
        std::ofstream(bloqueo_) << "";
    } else {
        fs::remove(bloqueo_);
    }
}

int CuentaLocalBloqueable::fallidos() const {
    const std::string marcas = leerFichero(fallidos_).value_or("");
    // One line per failed start. A file that does not exist yet reads as "", which gives 0.
    return static_cast<int>(std::ranges::count(marcas, '\n'));
}

std::optional<pid_t> CuentaLocalBloqueable::hijo() {
    for (const pid_t pid : Procesos::hijos(::getpid()))
        if (Procesos::leer(pid, "comm").starts_with("cuenta-local")) return pid;
    return std::nullopt;
}

}  // namespace sorvenia::prueba
