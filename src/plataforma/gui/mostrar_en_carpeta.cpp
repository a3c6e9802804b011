/*
 * Shows a path selected in the file manager through FileManager1's ShowItems call on the session
 * bus, unless a replacement set with usarMostradorCarpeta takes the path.
 */
#include "plataforma/gui/mostrar_en_carpeta.h"

#include <gio/gio.h>

#include <utility>

namespace sorvenia {

namespace fs = std::filesystem;

namespace {

MostradorCarpeta& actual() {
    static MostradorCarpeta mostrador;
    return mostrador;
}

}  // namespace

MostradorCarpeta usarMostradorCarpeta(MostradorCarpeta mostrador) {
    return std::exchange(actual(), std::move(mostrador));
}

void mostrarEnCarpeta(const fs::path& ruta) {
    // A non-empty replacement takes every path, and the bus is never touched.
    if (actual()) {
        actual()(ruta);
        return;
    }
    GFile* f = g_file_new_for_path(ruta.c_str());
    char* uri = g_file_get_uri(f);
    g_object_unref(f);
    GVariantBuilder uris;
    g_variant_builder_init(&uris, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&uris, "s", uri);
    g_free(uri);
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return;
    // Fire and forget, with no reply callback. NO_AUTO_START leaves a file manager that is not
    // already running unstarted, and the call gives up after 5000 ms.
    g_dbus_connection_call(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                           "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &uris, ""), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, nullptr, nullptr, nullptr);
    g_object_unref(bus);
}

}  // namespace sorvenia
