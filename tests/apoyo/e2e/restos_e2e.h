#pragma once
// What a failed end-to-end test leaves for a person to read. The test's own
// folder (home, XDG folders, the account service's data) goes when the test
// ends; before it goes, a failed test copies its logs into a folder of the
// build tree that stays: build/e2e-fallos/<Suite.Case>-<pid>/. The fixture
// (AppE2E, app_e2e.h) adds what each view showed and a picture of each
// window; a test stopped at its time limit (limite_prueba.h) keeps the logs
// alone, since its application is stopped first.

#include <filesystem>
#include <string>

namespace sorvenia::prueba {

// build/e2e-fallos/<prueba>-<pid>/ ("Suite.Case", a parameterised name's
// '/' made '-'), made empty.
std::filesystem::path carpetaRestos(std::string prueba);

// Copies the logs of the test's folder `raiz` into `destino`, keeping their
// paths: its own files (the account service's output, a second start's
// output), the account service's data (its request log), the preferences,
// and the test channel's folder. The home, the engine's caches and any file
// over 16 MiB stay out.
void guardarRegistros(const std::filesystem::path& raiz, const std::filesystem::path& destino);

// Says on standard error where the leftovers of a failed test are.
void avisarRestos(const std::filesystem::path& carpeta);

}  // namespace sorvenia::prueba
