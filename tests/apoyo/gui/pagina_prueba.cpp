/*
 * Helpers for GUI tests that drive one of the app's pages in a WebVista and check what it shows.
 * Buzon collects every message the page posts through the view's message callback, and its queries
 * filter by the message's "tipo" field. llamarEnPagina runs script in the page and turns a missing
 * or failed answer into a test failure plus null JSON; fallosDeInsignias builds on it. The picture
 * helpers take a window's rendered texture as PNG, save and decode it into a Foto whose pixels can
 * be read, or build a one-colour PNG.
 */
#include "esperar_bucle.h"
#include "pagina_prueba.h"
#include "plataforma/gui/pintura_widget.h"

namespace sorvenia::prueba {

void pausa(int ms) {
    prueba::dejarCorrer(std::chrono::milliseconds(ms));
}

Buzon::Buzon(WebVista& vista) {
    // The callback captures this, so the Buzon must stay alive and in place while the view can
    // still post messages.
    vista.alMensaje([this](const nlohmann::json& m) { mensajes.push_back(m); });
}

std::vector<nlohmann::json> Buzon::de(const std::string& tipo) const {
    std::vector<nlohmann::json> r;
    for (const nlohmann::json& m : mensajes)
        if (m.value("tipo", "") == tipo) r.push_back(m);
    return r;
}

const nlohmann::json* Buzon::ultimo(const std::string& tipo) const {
    // Walks from the back so the newest match wins; the returned pointer points into mensajes and
    // is invalidated when a later message is pushed.
    for (auto it = mensajes.rbegin(); it != mensajes.rend(); ++it)
        if (it->value("tipo", "") == tipo) return &*it;
    return nullptr;
}

const nlohmann::json* Buzon::esperar(const std::string& tipo, std::size_t cuantos) {
    esperarHasta([&] { return de(tipo).size() >= cuantos; });
    // The count is checked again because a timed-out wait also ends here: with cuantos 2 and a
    // single message of that kind, this gives nullptr.
    return de(tipo).size() >= cuantos ? ultimo(tipo) : nullptr;
}

nlohmann::json llamarEnPagina(WebVista& vista, const std::string& cuerpo, nlohmann::json argumentos,
                              std::chrono::milliseconds limite) {
    auto r = esperarTarea(vista.llamar(cuerpo, std::move(argumentos)), limite);
    // An empty result means no answer arrived within limite; a present but not-ok one means the
    // page's script threw.
    if (!r) {
        ADD_FAILURE() << "Sin respuesta: " << cuerpo;
        return nullptr;
    }
    if (!r->ok()) {
        ADD_FAILURE() << "Fallo en la página: " << r->fallo().mensaje << "\n" << cuerpo;
        return nullptr;
    }
    return **r;
}

std::vector<std::string> fallosDeInsignias(WebVista& vista, const std::string& tarjetas) {
    // The script gets the selector as `sel` and pushes one entry per card, "" when it passes, so
    // the list keeps page order. Checks run in order: size (at least 16 on each side, sides within
    // 0.5 px), then visibility, then either a decoded image or a gradient background with one or
    // two letters in a colour unlike the background. A 20×24 badge gives "name: mide 20×24".
    const nlohmann::json r = llamarEnPagina(vista, R"(
      const fallos = [];
      for (const t of document.querySelectorAll(sel)) {
        const nombre = t.dataset.id || t.dataset.ia || t.dataset.integracion || t.textContent.trim().slice(0, 30);
        const insignias = t.querySelectorAll('.insignia');
        if (insignias.length !== 1) { fallos.push(`${nombre}: ${insignias.length} insignias`); continue; }
        const i = insignias[0];
        const img = i.querySelector('img');
        if (img) { try { await img.decode(); } catch (e) { /* judged below */ } }
        const r = i.getBoundingClientRect();
        const c = getComputedStyle(i);
        const letras = (i.querySelector('.insignia-letras') || {textContent: ''}).textContent;
        const dibujo = !!img && img.complete && img.naturalWidth > 0;
        const color = c.backgroundImage.includes('gradient') && /^[^?\s]{1,2}$/.test(letras) && c.color !== c.backgroundColor;
        let f = '';
        if (r.width < 16 || r.height < 16 || Math.abs(r.width - r.height) > 0.5) f = `mide ${r.width}×${r.height}`;
        else if (t.closest('[hidden]') || c.visibility !== 'visible' || Number(c.opacity) === 0) f = 'no se ve';
        else if (!dibujo && !color) f = `ni iniciales sobre su color ni dibujo («${letras}», ${c.backgroundImage})`;
        fallos.push(f ? `${nombre}: ${f}` : '');
      }
      return fallos;)",
                                            {{"sel", tarjetas}});
    std::vector<std::string> fallos;
    // A failed call returns null, so it yields an empty list; entries that are not strings are
    // kept as their JSON text.
    if (r.is_array())
        for (const auto& f : r) fallos.push_back(f.is_string() ? f.get<std::string>() : f.dump());
    return fallos;
}

std::array<int, 3> Foto::color(int x, int y) const {
    // An out-of-range point fails the test but returns -1s so the test can go on.
    if (x < 0 || y < 0 || x >= ancho || y >= alto) {
        ADD_FAILURE() << "El punto (" << x << ", " << y << ") cae fuera de la foto de " << ancho << "×" << alto << ".";
        return {-1, -1, -1};
    }
    // Rows may be padded, so the row stride is used rather than width × channels: x 3, y 2, stride
    // 40 and 3 channels give offset 89.
    const guchar* p = gdk_pixbuf_read_pixels(imagen.get()) +
                      static_cast<std::ptrdiff_t>(y) * gdk_pixbuf_get_rowstride(imagen.get()) +
                      x * gdk_pixbuf_get_n_channels(imagen.get());
    return {p[0], p[1], p[2]};
}

std::optional<Foto> guardarFoto(const std::vector<std::uint8_t>& png, const std::string& nombre) {
    // A failed save is only reported; decoding still goes ahead so the pixels can be checked.
    if (!guardarCaptura(nombre, png)) ADD_FAILURE() << "No se pudo guardar " << rutaCaptura(nombre);
    const auto cargador = Ref<GdkPixbufLoader>::adoptar(gdk_pixbuf_loader_new());
    if (!gdk_pixbuf_loader_write(cargador.get(), png.data(), png.size(), nullptr) ||
        !gdk_pixbuf_loader_close(cargador.get(), nullptr))
        return std::nullopt;
    // This pixbuf belongs to the loader, so it is shared rather than adopted.
    GdkPixbuf* imagen = gdk_pixbuf_loader_get_pixbuf(cargador.get());
    if (imagen == nullptr) return std::nullopt;
    return Foto{Ref<GdkPixbuf>::compartir(imagen), gdk_pixbuf_get_width(imagen), gdk_pixbuf_get_height(imagen)};
}

std::string pngDeUnColor(int ancho, int alto, std::uint32_t rgba) {
    // No alpha channel, so gdk_pixbuf_fill ignores the low byte of rgba.
    const auto p = Ref<GdkPixbuf>::adoptar(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, ancho, alto));
    gdk_pixbuf_fill(p.get(), rgba);
    gchar* bytes = nullptr;
    gsize largo = 0;
    gdk_pixbuf_save_to_buffer(p.get(), &bytes, &largo, "png", nullptr, nullptr);
    std::string png(bytes, largo);
    g_free(bytes);
    return png;
}

Ref<GdkTexture> texturaDeVentana(GtkWindow* ventana) {
    return texturaDe(gtk_window_get_child(ventana));
}

std::vector<std::uint8_t> pngDeVentana(GtkWindow* ventana) {
    const auto textura = texturaDeVentana(ventana);
    if (!textura) return {};
    GBytes* bytes = gdk_texture_save_to_png_bytes(textura.get());
    gsize largo = 0;
    const auto* datos = static_cast<const std::uint8_t*>(g_bytes_get_data(bytes, &largo));
    std::vector<std::uint8_t> png(datos, datos + largo);
    // The bytes are copied into the vector before the GBytes is released.
    g_bytes_unref(bytes);
    return png;
}

}  // namespace sorvenia::prueba
