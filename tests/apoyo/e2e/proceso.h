#pragma once
// A program started by an end-to-end test, in its own process group with an
// environment of the test's choosing; stopped when the holder goes, and
// with it whatever of its group outlives it.

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sorvenia::prueba {

// The test's own environment with `cambios` applied (an empty value removes
// the variable).
std::vector<std::string> entornoCon(const std::map<std::string, std::string>& cambios);
// `cambios` applied to `entorno` in the same way: each name is there once.
void cambiarEntorno(std::vector<std::string>& entorno, const std::map<std::string, std::string>& cambios);

class Proceso {
public:
    // Starts `programa`; its standard output goes to `salida` and its
    // standard error to `errores` when given.
    Proceso(const std::string& programa, const std::vector<std::string>& argumentos,
            const std::vector<std::string>& entorno, const std::string& salida = {}, const std::string& errores = {});
    ~Proceso();
    Proceso(const Proceso&) = delete;
    Proceso& operator=(const Proceso&) = delete;

    bool iniciado() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // The exit status once it ended within `limite` (times the wait factor,
    // espera.h); nothing otherwise.
    std::optional<int> esperar(std::chrono::milliseconds limite);
    bool vivo();
    void parar();
    // Sends `senal` to the program alone (not its group).
    void senal(int senal);

private:
    pid_t pid_ = -1;
    std::optional<int> estado_;
    bool grupoParado_ = false;
};

// Kills every process group a Proceso of this program started and has not
// stopped yet. For a test that ran out of time and is about to end the
// program: nothing it started may outlive it.
void matarGruposVivos();

}  // namespace sorvenia::prueba
