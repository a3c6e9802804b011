#pragma once
// Where a request comes from, as its headers tell: whether it names this
// computer at the service's port, and whether a browser sent it on behalf
// of a page of another origin.
//
// The service listens on a loopback port that every page of the user's
// browser can reach. A page of another origin (another port of 127.0.0.1,
// 127.0.0.2, any site on the web) can make the browser send it a GET or a
// form's POST, cookies included; a page whose name was rebound to this
// computer even reads the answers, under its own name. So the browser's own
// words count: the Host it names, and for what changes anything, the Origin
// and Sec-Fetch-Site it adds, which no page can forge.

#include <cstdint>
#include <string_view>

#include "peticion.h"

namespace sorvenia::cuenta_local {

// A Host that names this computer by its loopback address, or "localhost",
// and the service's own port: what the application and a browser that
// opened one of the service's addresses send. A page that rebound its own
// name to this computer sends its name instead. No port is only this
// computer's when the service listens on 80.
bool hostDeEsteOrdenador(std::string_view host, std::uint16_t puerto);

// Whether the browser says a page of another origin sent the request: an
// Origin that is not "http://" with a Host of this computer's ("null", the
// origin of a sandboxed page, is another), or a Sec-Fetch-Site other than
// "same-origin" or "none" (a browser's own navigation). A request with
// neither is a program's, or an old browser's navigation, which sends no
// Origin on a GET.
bool deOtroOrigen(const Peticion& p, std::uint16_t puerto);

}  // namespace sorvenia::cuenta_local
