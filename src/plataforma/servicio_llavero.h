#pragma once
// The process's connection to the Secret Service, kept pointing at the
// keyring daemon that runs now. libsecret keeps one service proxy for the
// whole process, with an encryption session opened with the daemon that
// answered first and item proxies bound to that daemon's bus name. When the
// daemon is restarted (a crash, a login that starts it again, an update)
// the proxy still talks to the old one: every later call fails with «the
// name was not provided» or «the session does not exist» until the process
// ends. These calls drop that proxy so the next call connects afresh.
//
// Worker threads only (they call the bus and wait for it).

#include <glib.h>

namespace sorvenia {

// Before an operation: drops the cached connection when another daemon owns
// the Secret Service's bus name than the one it was made with.
void renovarSiCambioElServicio();

// Whether `error` says the service the connection was made with is gone: its
// bus name has no owner any more, it left without answering, or the
// connection closed. Such a call is worth one more try on a fresh
// connection. (An unknown object is not: gnome-keyring answers so for a
// keyring whose making the user refused, and a second try would ask again.)
bool servicioPerdido(const GError* error);

// Drops the cached connection; the next operation makes a new one.
void olvidarServicio();

}  // namespace sorvenia
