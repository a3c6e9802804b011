#pragma once
// What every child of the application starts with, for posix_spawn: the
// attribute and file-action sets as owned objects, and the attributes that
// put a child at the head of a process group of its own (or of a new
// session) with none of the application's signal state.

#include <spawn.h>

namespace sorvenia {

class AtributosHijo {
public:
    AtributosHijo() { posix_spawnattr_init(&a_); }
    ~AtributosHijo() { posix_spawnattr_destroy(&a_); }
    AtributosHijo(const AtributosHijo&) = delete;
    AtributosHijo& operator=(const AtributosHijo&) = delete;
    posix_spawnattr_t* get() { return &a_; }

private:
    posix_spawnattr_t a_{};
};

class AccionesHijo {
public:
    AccionesHijo() { posix_spawn_file_actions_init(&a_); }
    ~AccionesHijo() { posix_spawn_file_actions_destroy(&a_); }
    AccionesHijo(const AccionesHijo&) = delete;
    AccionesHijo& operator=(const AccionesHijo&) = delete;
    posix_spawn_file_actions_t* get() { return &a_; }

private:
    posix_spawn_file_actions_t a_{};
};

// Its own process group, and none of the application's signal state: the
// application ignores SIGPIPE and an ignored signal would survive exec; a
// worker thread may block signals and the mask would be inherited. With
// `sesion` the child starts a new session instead, which also makes it the
// head of a new group (a session leader may not change its group). 0, or
// the error number of the step that failed.
int grupoPropioSinSenales(AtributosHijo& atributos, bool sesion = false);

}  // namespace sorvenia
