#pragma once
// Whether an address answers: the last check of a publication.

#include <string>

#include "plataforma/tarea.h"

namespace sorvenia {

// Whether a GET of `url`, redirects followed, gets an answer with a success
// status (2xx); any failure to get one is false. Resumes on the main thread.
Tarea<bool> urlResponde(std::string url);

}  // namespace sorvenia
