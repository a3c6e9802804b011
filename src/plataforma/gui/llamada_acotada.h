#pragma once
// A script call into a web view that always ends.
//
// WebKit answers webkit_web_view_call_async_javascript_function once the
// script's promise settles, and may never answer at all: a script that
// awaits something that never comes never settles, and a call that reaches
// a page just as the view is sent to another one can be dropped. Whoever
// waits on it would wait for good. Here the call has a time limit: once it
// passes, WebKit's call is cancelled, the caller hears that the time ran out,
// and WebKit's late answer, if one ever comes, is dropped.

#include <webkit/webkit.h>

#include <functional>
#include <string>

#include "plataforma/objeto_g.h"

namespace sorvenia {

// How a bounded call ended: what the script gave, WebKit's error, or the
// time limit, which passed first.
struct FinLlamada {
    Ref<JSCValue> valor;
    ErrorG error;
    bool agotada = false;
};

// Runs `cuerpo` as the body of an async function in `vista`, with
// `argumentos` (an a{sv} GVariant as WebKit takes it, or null) and in the
// script world `mundo` (empty: the page's own), and calls `alAcabar` exactly
// once, on the main thread: with WebKit's answer, or with `agotada` set once
// `segundos` passed without one (infinity or NaN: no limit). WebKit holds
// the view until it answers. Main thread only.
void llamarConLimite(WebKitWebView* vista, const std::string& cuerpo, GVariant* argumentos, const std::string& mundo,
                     double segundos, std::function<void(FinLlamada)> alAcabar);

}  // namespace sorvenia
