#include "plataforma/pixeles_imagen.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>

#include "plataforma/objeto_g.h"
#include "plataforma/png_rapido.h"

namespace sorvenia {
namespace {

struct LiberarSuperficie {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct LiberarContexto {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Superficie = std::unique_ptr<cairo_surface_t, LiberarSuperficie>;

Fallo falloImagen(const GError* error = nullptr) {
    std::string mensaje = "No se ha podido guardar la imagen.";
    if (error != nullptr) mensaje += std::string(" ") + error->message;
    return Fallo{mensaje, "imagen"};
}

bool coherentes(const VistaPixeles& p) {
    if (p.datos == nullptr || p.ancho < 1 || p.alto < 1 || p.paso < static_cast<std::size_t>(p.ancho) * 4)
        return false;
    return p.tamano >= p.paso * static_cast<std::size_t>(p.alto - 1) + static_cast<std::size_t>(p.ancho) * 4;
}

// A cairo surface over the caller's pixels (read only here) when cairo's
// row step matches theirs, else a copy row by row.
Superficie superficieDe(const VistaPixeles& p) {
    const int pasoCairo = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, p.ancho);
    auto* datos = const_cast<std::uint8_t*>(p.datos);
    if (static_cast<std::size_t>(pasoCairo) == p.paso)
        return Superficie(cairo_image_surface_create_for_data(datos, CAIRO_FORMAT_ARGB32, p.ancho, p.alto, pasoCairo));
    Superficie s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, p.ancho, p.alto));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) return s;
    cairo_surface_flush(s.get());
    unsigned char* destino = cairo_image_surface_get_data(s.get());
    for (int y = 0; y < p.alto; ++y)
        std::copy_n(datos + p.paso * static_cast<std::size_t>(y), static_cast<std::size_t>(p.ancho) * 4,
                    destino + static_cast<std::size_t>(pasoCairo) * static_cast<std::size_t>(y));
    cairo_surface_mark_dirty(s.get());
    return s;
}

VistaPixeles vistaDe(cairo_surface_t* s) {
    const int alto = cairo_image_surface_get_height(s);
    const auto paso = static_cast<std::size_t>(cairo_image_surface_get_stride(s));
    return {cairo_image_surface_get_data(s), paso * static_cast<std::size_t>(alto),
            cairo_image_surface_get_width(s), alto, paso};
}

// Downscaling averages the source pixels under each output pixel (cairo's
// good filter), on premultiplied values so edges of transparent areas do
// not darken.
Superficie escalada(cairo_surface_t* origen, int ancho, int alto, int anchoSalida, int altoSalida) {
    Superficie destino(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, anchoSalida, altoSalida));
    if (cairo_surface_status(destino.get()) != CAIRO_STATUS_SUCCESS) return destino;
    std::unique_ptr<cairo_t, LiberarContexto> cr(cairo_create(destino.get()));
    cairo_scale(cr.get(), static_cast<double>(anchoSalida) / ancho, static_cast<double>(altoSalida) / alto);
    cairo_set_source_surface(cr.get(), origen, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(cairo_get_source(cr.get()), CAIRO_EXTEND_PAD);
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr.get());
    cairo_surface_flush(destino.get());
    return destino;
}

const std::uint32_t* filaDe(const VistaPixeles& p, int y) {
    return reinterpret_cast<const std::uint32_t*>(p.datos + p.paso * static_cast<std::size_t>(y));
}

// True when no pixel lets anything through: the picture needs no alpha
// channel and its premultiplied values are already the straight ones.
bool opaca(const VistaPixeles& p) {
    for (int y = 0; y < p.alto; ++y) {
        const std::uint32_t* fila = filaDe(p, y);
        std::uint32_t todas = 0xFF000000u;
        for (int x = 0; x < p.ancho; ++x) todas &= fila[x];
        if (todas < 0xFF000000u) return false;
    }
    return true;
}

// Premultiplied native-endian ARGB words to the RGB bytes of an opaque
// picture: a shuffle, no arithmetic.
void aRgb(const std::uint32_t* origen, int ancho, std::uint8_t* d) {
    for (int x = 0; x < ancho; ++x, d += 3) {
        const std::uint32_t v = origen[x];
        d[0] = static_cast<std::uint8_t>(v >> 16);
        d[1] = static_cast<std::uint8_t>(v >> 8);
        d[2] = static_cast<std::uint8_t>(v);
    }
}

// The same to straight RGBA: only the partly transparent pixels are
// divided by their alpha; opaque ones are copied and clear ones are zero.
void aRgba(const std::uint32_t* origen, int ancho, std::uint8_t* d) {
    for (int x = 0; x < ancho; ++x, d += 4) {
        const std::uint32_t v = origen[x];
        const unsigned a = v >> 24;
        const auto canal = [&](unsigned c) -> std::uint8_t {
            if (a == 255) return static_cast<std::uint8_t>(c);
            return static_cast<std::uint8_t>(a == 0 ? 0 : std::min(255u, (c * 255 + a / 2) / a));
        };
        d[0] = canal((v >> 16) & 0xFF);
        d[1] = canal((v >> 8) & 0xFF);
        d[2] = canal(v & 0xFF);
        d[3] = static_cast<std::uint8_t>(a);
    }
}

Resultado<std::vector<std::uint8_t>> comoPng(const VistaPixeles& p) {
    const bool alfa = !opaca(p);
    auto bytes = escribirPng(p.ancho, p.alto, alfa, [&](int y, std::uint8_t* fila) {
        if (alfa) aRgba(filaDe(p, y), p.ancho, fila);
        else aRgb(filaDe(p, y), p.ancho, fila);
    });
    if (!bytes) return falloImagen();
    return std::move(*bytes);
}

// JPEG has no alpha channel: partly transparent pixels keep their straight
// colour, as they would over nothing.
Ref<GdkPixbuf> pixbufRgb(const VistaPixeles& p) {
    auto pixbuf = Ref<GdkPixbuf>::adoptar(gdk_pixbuf_new(GDK_COLORSPACE_RGB, FALSE, 8, p.ancho, p.alto));
    if (!pixbuf) return pixbuf;
    guchar* destino = gdk_pixbuf_get_pixels(pixbuf.get());
    const auto pasoDestino = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
    std::vector<std::uint8_t> fila(static_cast<std::size_t>(p.ancho) * 4);
    const bool alfa = !opaca(p);
    for (int y = 0; y < p.alto; ++y) {
        guchar* d = destino + pasoDestino * static_cast<std::size_t>(y);
        if (!alfa) {
            aRgb(filaDe(p, y), p.ancho, d);
            continue;
        }
        aRgba(filaDe(p, y), p.ancho, fila.data());
        for (int x = 0; x < p.ancho; ++x) std::copy_n(fila.data() + x * 4, 3, d + x * 3);
    }
    return pixbuf;
}

Resultado<std::vector<std::uint8_t>> comoJpeg(GdkPixbuf* pixbuf, int calidadJpeg) {
    // The quality goes as text; to_chars keeps the locale out of it.
    std::array<char, 8> texto{};
    std::to_chars(texto.data(), texto.data() + texto.size() - 1, std::clamp(calidadJpeg, 0, 100));
    std::array<char*, 2> claves{const_cast<char*>("quality"), nullptr};
    std::array<char*, 2> valores{texto.data(), nullptr};
    gchar* bufer = nullptr;
    gsize tamano = 0;
    GError* crudo = nullptr;
    const bool bien = gdk_pixbuf_save_to_bufferv(pixbuf, &bufer, &tamano, "jpeg", claves.data(),
                                                 valores.data(), &crudo) != FALSE;
    const ErrorG error(crudo);
    const TextoG dueno(bufer);
    if (!bien) return falloImagen(error.get());
    const auto* inicio = reinterpret_cast<const std::uint8_t*>(bufer);
    return std::vector<std::uint8_t>(inicio, inicio + tamano);
}

}  // namespace

Resultado<std::vector<std::uint8_t>> escalarYCodificar(const VistaPixeles& pixeles, int anchoSalida, bool jpeg,
                                                       int calidadJpeg) {
    if (!coherentes(pixeles) || anchoSalida < 1) return falloImagen();
    const int altoSalida = std::max(
        1, static_cast<int>(std::lround(static_cast<double>(pixeles.alto) * anchoSalida / pixeles.ancho)));
    // A picture painted at the output's size is encoded straight from the
    // caller's memory; only another size is copied and scaled first.
    Superficie salida;
    VistaPixeles vista = pixeles;
    if (anchoSalida != pixeles.ancho || altoSalida != pixeles.alto) {
        const Superficie origen = superficieDe(pixeles);
        if (cairo_surface_status(origen.get()) != CAIRO_STATUS_SUCCESS) return falloImagen();
        salida = escalada(origen.get(), pixeles.ancho, pixeles.alto, anchoSalida, altoSalida);
        if (cairo_surface_status(salida.get()) != CAIRO_STATUS_SUCCESS) return falloImagen();
        vista = vistaDe(salida.get());
    }
    if (!jpeg) return comoPng(vista);
    const Ref<GdkPixbuf> pixbuf = pixbufRgb(vista);
    if (!pixbuf) return falloImagen();
    return comoJpeg(pixbuf.get(), calidadJpeg);
}

}  // namespace sorvenia
