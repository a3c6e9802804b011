#include "plataforma/gui/iniciar_gtk.h"

#include <gtk/gtk.h>

#include "plataforma/pintura_web.h"

namespace sorvenia {

bool iniciarGtk() {
    // Only the main thread calls this, so a plain static is enough. The
    // programs that show pages without the application's entry (tests,
    // benchmarks) choose how web processes paint here, before GTK starts.
    static const bool abierto = [] {
        elegirPinturaWeb();
        return gtk_init_check() != FALSE;
    }();
    return abierto;
}

}  // namespace sorvenia
