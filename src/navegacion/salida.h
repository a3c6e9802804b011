#pragma once
// Quitting without losing work: the editors with changes not yet uploaded
// (the open one and those kept alive by agent jobs) get their final save,
// and the application goes on quitting as soon as all have ended, or after
// five seconds, whichever comes first. What a save could not upload in time
// is left on this computer as a local copy. Changes that neither the account
// nor the disk took are never dropped silently: the window asks the user,
// and a request to end that nobody can answer leaves them in a last folder
// and ends with an error naming them.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sorvenia {

class EditorModelo;
class Proceso;

// The editors quitting must wait for: the job registry's, in its order,
// then the hub's open editor, then the closed editors still uploading their
// last change, each once.
std::vector<std::shared_ptr<EditorModelo>> editoresPorGuardar();

// Starts the final save of each editor and calls `seguir` exactly once:
// when every save has ended, or `limite` seconds after the call. At once
// when the list is empty. Main thread.
void guardarAntesDeSalir(std::vector<std::shared_ptr<EditorModelo>> editores, double limite,
                         std::function<void()> seguir);

// Of the editors quitting waits for, those whose changes are held only in
// memory (EditorModelo::soloEnMemoria).
std::vector<std::shared_ptr<EditorModelo>> editoresSoloEnMemoria();

// The designs' names for a sentence: "«A»", "«A» y «B»", "«A», «B» y «C»".
std::string nombresDeEditores(const std::vector<std::shared_ptr<EditorModelo>>& editores);

// Where a quit that cannot ask leaves changes held only in memory: the
// cache folder, apart from the local copies' folder that refused them.
std::filesystem::path carpetaDeEmergencia();

// Writes the changes of each editor into `carpeta` (copiaDeEmergencia) and
// gives the report for the standard error, one finished sentence per design:
// where its changes are now, or that they are lost and why.
std::string dejarCopiasDeEmergencia(const std::vector<std::shared_ptr<EditorModelo>>& editores,
                                    const std::filesystem::path& carpeta);

// The agents still working on designs, each once.
std::vector<std::shared_ptr<Proceso>> agentesEnMarcha();

// Stops the agents so that none outlives the application: SIGTERM to each
// agent's process group now, then, once every leader has ended or `gracia`
// seconds have passed, SIGKILL to each group (what ignored the first signal,
// or was left behind by its leader, goes too), then `seguir`, exactly once.
// At once when the list is empty. Main thread.
void pararAgentesAntesDeSalir(std::vector<std::shared_ptr<Proceso>> agentes, double gracia,
                              std::function<void()> seguir);

}  // namespace sorvenia
