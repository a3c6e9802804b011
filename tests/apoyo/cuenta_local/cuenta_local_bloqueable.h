#pragma once
// The program cuenta-local as the application starts it (ServicioLocal),
// behind a script that, while the test asks it to, fails at start with a
// line on its error output, as a service whose data folder cannot be read
// does, and counts those failed starts. Otherwise it runs the service.

#include <sys/types.h>

#include <filesystem>
#include <optional>

namespace sorvenia::prueba {

class CuentaLocalBloqueable {
public:
    // What the script writes on its error output when it fails.
    static constexpr const char* motivo = "cuenta-local: no se puede leer la carpeta de datos";

    // Writes the script into `carpeta` (which must exist).
    explicit CuentaLocalBloqueable(const std::filesystem::path& carpeta);

    // The program to hand ServicioLocal.
    const std::filesystem::path& programa() const { return programa_; }
    // From now on every start fails (true) or runs the service (false).
    void bloquear(bool si) const;
    // How many starts have failed so far.
    int fallidos() const;

    // The service this process started and runs (its child cuenta-local).
    static std::optional<pid_t> hijo();

private:
    std::filesystem::path programa_, bloqueo_, fallidos_;
};

}  // namespace sorvenia::prueba
