/*
 * Writes shell scripts into the programs folder that log each call there. The systemctl script
 * also runs a unit's ExecStart as a background session recorded in <unit>.pid, and pararAppsVPS
 * later kills those sessions by reading the same pid files. node and npm become relative links
 * into node_apps/node_modules/.bin. The temporary folders above the programs folder gain execute
 * permission.
 */
#include "programas_vps.h"

#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace sorvenia::prueba {

namespace fs = std::filesystem;

namespace {

// Mode 0755 lets any user run the script, including an app's own user.
void escribir(const fs::path& archivo, const std::string& texto) {
    std::ofstream(archivo, std::ios::binary | std::ios::trunc) << texto;
    fs::permissions(archivo, fs::perms(0755));
}

// The stand-in systemctl; @P@ stands for the programs' folder.
std::string systemctl(const std::string& p) {
    // restart kills the process group named in the pid file and waits up to 50 × 0.1 s for it to
    // go. It reads WorkingDirectory, Environment, ExecStart, User and Group from the unit file
    // with sed. Because env and setsid exec in turn in a background job that leads no group, $! is
    // the new session's leader and the group id that `kill -- -pid` targets. is-active exits 3
    // when there is no pid file or the process is gone.
    std::string guion = R"(#!/bin/bash
echo "$*" >> '@P@/systemctl.log'
case $1 in
restart)
  f=/etc/systemd/system/$2.service; pid='@P@/'$2.pid
  if [ -f "$pid" ]; then v=$(cat "$pid"); kill -- -"$v" 2>/dev/null
    for i in $(seq 50); do kill -0 -- -"$v" 2>/dev/null || break; sleep 0.1; done; fi
  dir=$(sed -n 's/^WorkingDirectory=//p' "$f"); envs=$(sed -n 's/^Environment=//p' "$f")
  cmd=$(sed -n 's/^ExecStart=//p' "$f")
  u=$(sed -n 's/^User=//p' "$f"); g=$(sed -n 's/^Group=//p' "$f"); como=
  [ -n "$u" ] && como="setpriv --reuid=$u --regid=${g:-$u} --clear-groups"
  cd "$dir" || exit 1
  env $envs setsid $como $cmd </dev/null >>'@P@/'$2.log 2>&1 &
  echo $! > "$pid" ;;
is-active)
  v=$(cat '@P@/'$3.pid 2>/dev/null) && kill -0 "$v" 2>/dev/null || exit 3 ;;
esac
exit 0
)";
    // The search resumes after the inserted text, so a path that itself contains "@P@" cannot
    // loop.
    for (auto i = guion.find("@P@"); i != std::string::npos; i = guion.find("@P@", i + p.size()))
        guion.replace(i, 3, p);
    return guion;
}

}  // namespace

void escribirProgramasVPS(const fs::path& programas) {
    const std::string p = programas.string();
    fs::create_directories(programas);
    // An app's own user runs these, as it runs /usr/bin on a server: the
    // test's private folders above them let anyone through (not list them).
    const std::string temporal = fs::temp_directory_path().string() + "/";
    // For /tmp/sshd-x/a/programas this opens /tmp/sshd-x/a, then /tmp/sshd-x, and stops at /tmp,
    // because "/tmp" does not start with "/tmp/".
    for (fs::path c = programas.parent_path(); c.string().starts_with(temporal); c = c.parent_path())
        fs::permissions(c, fs::perms::others_exec | fs::perms::group_exec, fs::perm_options::add);
    escribir(programas / "systemctl", systemctl(p));
    // It prints the line nginx's config test prints on success, for callers that check it.
    escribir(programas / "nginx",
             "#!/bin/sh\necho \"$*\" >> '" + p + "/nginx.log'\necho 'nginx: test is successful'\n");
    escribir(programas / "certbot", "#!/bin/sh\necho \"$*\" >> '" + p + "/certbot.log'\n");
    // An existing entry is removed first because create_symlink fails on an existing path. The
    // relative target resolves against the programs folder.
    for (const char* programa : {"node", "npm"}) {
        std::error_code ec;
        fs::remove(programas / programa, ec);
        fs::create_symlink(fs::path("node_apps/node_modules/.bin") / programa, programas / programa);
    }
}

// An iteration error ends the loop quietly. `pid > 1` skips an unreadable file, where atoi gives
// 0, and process 1. The negative pid sends SIGTERM to the whole group.
void pararAppsVPS(const fs::path& programas) {
    std::error_code ec;
    for (fs::directory_iterator it(programas, ec), fin; !ec && it != fin; it.increment(ec)) {
        if (it->path().extension() != ".pid") continue;
        std::ifstream e(it->path());
        const std::string texto{std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>()};
        const int pid = std::atoi(texto.c_str());
        if (pid > 1) ::kill(-pid, SIGTERM);
    }
}

}  // namespace sorvenia::prueba
