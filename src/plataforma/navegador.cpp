#include "plataforma/navegador.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "comun/texto.h"
#include "comun/utf8.h"
#include "plataforma/objeto_g.h"

namespace sorvenia::Navegador {
namespace {

void alLanzar(GDesktopAppInfo*, GPid pid, gpointer datos) { static_cast<std::vector<GPid>*>(datos)->push_back(pid); }

void alTerminar(GPid pid, gint estado, gpointer datos) {
    // A browser that is already running takes the page and its launcher
    // ends at once with success; one that cannot start ends with failure.
    if (g_spawn_check_wait_status(estado, nullptr) == FALSE) {
        if (const auto& alFallar = *static_cast<AlFallar*>(datos)) alFallar();
    }
    g_spawn_close_pid(pid);
}

// Watches each started program until it ends (which also reaps it), and
// calls `alFallar` if one ends in failure.
void vigilar(const std::vector<GPid>& pids, const AlFallar& alFallar) {
    for (const GPid pid : pids)
        g_child_watch_add_full(G_PRIORITY_DEFAULT, pid, alTerminar, new AlFallar(alFallar),
                               [](gpointer datos) { delete static_cast<AlFallar*>(datos); });
}

// Starts the desktop entry's program for `uri` as GIO would, but keeps its
// process to watch: GIO's own launch lets it go, and a browser that fails
// to start would pass for one that opened the page.
bool lanzarVigilando(GDesktopAppInfo* aplicacion, const std::string& uri, const AlFallar& alFallar) {
    GList uris = {const_cast<char*>(uri.c_str()), nullptr, nullptr};
    std::vector<GPid> pids;
    GError* crudo = nullptr;
    const gboolean lanzado = g_desktop_app_info_launch_uris_as_manager(
        aplicacion, &uris, nullptr, static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD),
        nullptr, nullptr, alLanzar, &pids, &crudo);
    const ErrorG error(crudo);
    // Whatever was started is reaped, even on a failed launch.
    vigilar(pids, lanzado != FALSE ? alFallar : AlFallar());
    return lanzado != FALSE;
}

bool abrirConElSistema(const std::string& uri, const AlFallar& alFallar) {
    const char* esquema = g_uri_peek_scheme(uri.c_str());  // interned: not ours to free
    const auto aplicacion =
        Ref<GAppInfo>::adoptar(esquema != nullptr ? g_app_info_get_default_for_uri_scheme(esquema) : nullptr);
    if (aplicacion && G_TYPE_CHECK_INSTANCE_TYPE(aplicacion.get(), G_TYPE_DESKTOP_APP_INFO))
        return lanzarVigilando(comoG<GDesktopAppInfo>(aplicacion.get()), uri, alFallar);
    // No desktop entry (a portal, or no handler at all): GIO's own way,
    // which says only whether it could hand the link on.
    GError* crudo = nullptr;
    const gboolean abierto = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &crudo);
    const ErrorG error(crudo);
    return abierto != FALSE;
}

constexpr std::size_t largoMaximo = 2048;

// The code point of the valid sequence of `largo` bytes at `p`.
char32_t puntoDe(const unsigned char* p, std::size_t largo) {
    if (largo == 1) return p[0];
    char32_t c = p[0] & (0xFFu >> (largo + 1));
    for (std::size_t i = 1; i < largo; ++i) c = (c << 6) | (p[i] & 0x3Fu);
    return c;
}

bool esControl(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// Marks and overrides that change the order text is shown in.
bool esBidi(char32_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C;
}

// Separators other than the plain space: the no-break, ideographic, thin
// and hair spaces and the rest of the space separators, and the line and
// paragraph separators. A link holding one reads as two words, or as one
// that ends before it.
bool esSeparador(char32_t c) {
    const auto tipo = g_unichar_type(static_cast<gunichar>(c));
    return c != U' ' && (tipo == G_UNICODE_SPACE_SEPARATOR || tipo == G_UNICODE_LINE_SEPARATOR ||
                         tipo == G_UNICODE_PARAGRAPH_SEPARATOR);
}

// Unicode's Default_Ignorable_Code_Point set, assigned or not (Unicode 15):
// what a text renderer draws as nothing when it cannot show it. Unassigned
// points of it are included on purpose: a font or a later version may give
// them a meaning, but no renderer of today draws them, so a link holding one
// reads as another address. Besides the format characters it holds the
// marks that only join or select a glyph (the combining grapheme joiner,
// the variation selectors, Mongolian's free variation selectors, Khmer's
// inherent vowels) and the Hangul fillers.
struct Tramo {
    char32_t desde;
    char32_t hasta;
};
constexpr Tramo ignorables[] = {
    {0x00AD, 0x00AD}, {0x034F, 0x034F}, {0x061C, 0x061C}, {0x115F, 0x1160},   {0x17B4, 0x17B5},
    {0x180B, 0x180F}, {0x200B, 0x200F}, {0x202A, 0x202E}, {0x2060, 0x206F},   {0x3164, 0x3164},
    {0xFE00, 0xFE0F}, {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0}, {0xFFF0, 0xFFF8},   {0x1BCA0, 0x1BCA3},
    {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
};

bool esIgnorable(char32_t c) {
    return std::any_of(std::begin(ignorables), std::end(ignorables),
                       [c](const Tramo& t) { return c >= t.desde && c <= t.hasta; });
}

// Characters outside that set that still draw a blank: the blank Braille
// pattern and the musical null notehead.
bool esRelleno(char32_t c) { return c == 0x2800 || c == 0x1D159; }

// Format characters that draw nothing (zero-width spaces and joiners, the
// word joiner, the byte order mark, the soft hyphen...), the ignorable set
// and the fillers above: a link holding one reads as the same text as
// another address.
bool esInvisible(char32_t c) {
    return g_unichar_type(static_cast<gunichar>(c)) == G_UNICODE_FORMAT || esIgnorable(c) || esRelleno(c);
}

Abridor& actual() {
    static Abridor abridor;
    return abridor;
}

}  // namespace

std::optional<std::string> enlaceRechazado(std::string_view uri) {
    const std::string minusculas = enMinusculas(uri.substr(0, 8));
    if (!minusculas.starts_with("https://") && !minusculas.starts_with("http://"))
        return "El enlace no es una dirección web (http o https).";
    if (uri.size() > largoMaximo) return "El enlace es demasiado largo: como mucho, 2.048 bytes.";
    for (std::size_t i = 0; i < uri.size();) {
        const std::size_t largo = longitudSecuencia(uri.substr(i));
        if (largo == 0) return "El enlace no es texto UTF-8 válido.";
        const char32_t c = puntoDe(reinterpret_cast<const unsigned char*>(uri.data()) + i, largo);
        if (esControl(c)) return "El enlace lleva caracteres de control, como saltos de línea.";
        if (esBidi(c)) return "El enlace lleva marcas de dirección del texto, que lo harían parecer otra dirección.";
        if (esSeparador(c))
            return "El enlace lleva espacios especiales o separadores de línea, que lo harían parecer otra dirección.";
        if (esInvisible(c)) return "El enlace lleva caracteres invisibles, que lo harían parecer otra dirección.";
        i += largo;
    }
    return std::nullopt;
}

bool abrir(const std::string& uri, AlFallar alFallar) {
    return actual() ? actual()(uri) : abrirConElSistema(uri, alFallar);
}

Abridor usarAbridor(Abridor abridor) { return std::exchange(actual(), std::move(abridor)); }

}  // namespace sorvenia::Navegador
