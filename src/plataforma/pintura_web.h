#pragma once
// How WebKit's web processes paint, chosen before the first one starts.
//
// Without a GPU, the GL that WebKit paints with is Mesa's software
// rasterizer, and painting with it from WebKit's worker threads crashes the
// web process now and then (a segfault in swrast_dri.so on a worker): a
// page goes blank, a capture or a recording fails. Painting on the
// compositing thread alone does not crash, so on such a machine web
// processes are asked for no painting threads. With a GPU, WebKit keeps its
// own choice.

#include <filesystem>
#include <optional>
#include <string>

namespace sorvenia {

// The painting threads to ask WebKit for, or none to leave its choice:
// "0" when `dri` holds no GPU render node ("renderD*") or software GL is
// forced.
std::optional<std::string> hilosPinturaWeb(const std::filesystem::path& dri, bool softwareForzado);

// Applies hilosPinturaWeb() for this machine to this process's environment,
// which the web processes inherit, unless the user has chosen already. Call
// it first thing, before any other thread exists: it changes the
// environment.
void elegirPinturaWeb();

}  // namespace sorvenia
