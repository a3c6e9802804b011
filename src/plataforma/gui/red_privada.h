#pragma once
// Design HTML never reaches this computer or its network over https: a
// content filter refuses https requests to loopback, private, link-local and
// unspecified addresses (and localhost names, and IPv4 addresses written as
// IPv6 ones). WebKit writes a URL's host in its canonical form before it
// matches, so "0x7f.1" or "2130706433" meet the rule as "127.0.0.1". Plain
// http is left to the pages' own policies: the editor page must reach the
// video player's door on 127.0.0.1 over http, and its mesas refuse http.
//
// Our pages show design HTML only in frames, so for them the rule covers
// requests made from a frame inside the page; a view of untrusted content
// shows it in its main frame, and there it covers every request.

#include <webkit/webkit.h>

#include <string>

namespace sorvenia {

// The rules, as WebKit's content filter JSON.
std::string reglasRedPrivada(bool soloMarcosInternos);

// Adds the filter to `gestor`. The rules are compiled once per process, off
// the main thread; a view made before they are ready gets them when they are.
void cerrarRedPrivada(WebKitUserContentManager* gestor, bool soloMarcosInternos);

}  // namespace sorvenia
