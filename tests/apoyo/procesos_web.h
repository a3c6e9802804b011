#pragma once
// The web processes this program started: WebKit runs them inside its
// sandbox, a few levels below this process, so they are found by walking
// each process's parents in /proc.

#include <sys/types.h>

#include <vector>

namespace sorvenia::prueba {

std::vector<pid_t> procesosWebBajo(pid_t raiz);

}  // namespace sorvenia::prueba
