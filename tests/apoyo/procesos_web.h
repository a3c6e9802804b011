#pragma once
// The web processes this program started: WebKit runs them inside its
// sandbox, a few levels below this process, so they are found by walking
// each process's parents in /proc.

#include <sys/types.h>

#include <vector>

namespace sorvenia::prueba {

std::vector<pid_t> procesosWebBajo(pid_t raiz);

// Ends every web process under this one with SIGKILL, as a crash would;
// gives how many it ended. Only for a test whose views are the only ones
// there.
int derribarProcesosWeb();

}  // namespace sorvenia::prueba
