#pragma once
// Stand-ins for what an app deployment must not run on the test machine,
// written into the `programas` folder of a test root (sshd_prueba.h), which
// comes first on the sessions' PATH:
//   systemctl  logs each call to systemctl.log; "restart <unit>" stops the
//              unit's earlier run and starts its ExecStart in its
//              WorkingDirectory with its Environment, as its User and Group
//              when it names them, as a session of its own whose id goes to
//              <unit>.pid (its output to <unit>.log);
//              "is-active" looks at that process
//   nginx      logs its arguments to nginx.log and succeeds
//   certbot    logs its arguments to certbot.log and succeeds
// and links to the Node.js 22 and npm of apoyo/node_apps, through the folder
// `programas`/node_apps the test's server mounts it on (sshd_prueba.h): the
// clone, and the build in it, may sit under a folder an app's own user
// cannot enter (a home made 0700, /root). The folders above `programas` are
// made passable to every user, so that an app's own user reaches them.

#include <filesystem>

namespace sorvenia::prueba {

void escribirProgramasVPS(const std::filesystem::path& programas);

// Stops the apps the stand-in systemctl started (each <unit>.pid's session).
void pararAppsVPS(const std::filesystem::path& programas);

}  // namespace sorvenia::prueba
