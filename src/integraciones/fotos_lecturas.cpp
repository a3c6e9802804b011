#include "integraciones/fotos_lecturas.h"

#include <glib.h>
#include <re2/re2.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>

#include "comun/anidacion_json.h"
#include "comun/lectura_mensajes.h"

namespace sorvenia::BuscarFotos {
namespace {

using Json = nlohmann::json;

// A JSON integer (a number with a fraction is not one) that fits.
std::optional<std::int64_t> entero(const Json& registro, const char* clave) {
    const auto v = registro.find(clave);
    // is_number_integer is false for numbers with a fraction, so 1200.5 gives nothing.
    if (v == registro.end() || !v->is_number_integer()) return std::nullopt;
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        // An unsigned value above INT64_MAX gives nothing instead of wrapping to a negative
        // number.
        if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    return v->get<std::int64_t>();
}

// The elements of an array member that are objects.
std::vector<const Json*> objetosDe(const Json& respuesta, const char* clave) {
    std::vector<const Json*> lista;
    // A missing member, or one that is not an array, gives an empty list.
    const Json* v = Mensaje::lista(respuesta, clave);
    if (!v) return lista;
    for (const auto& e : *v)
        if (e.is_object()) lista.push_back(&e);
    return lista;
}

// A record only when both of its addresses can be written into a page.
void meterSiSegura(std::vector<Foto>& fotos, Foto foto) {
    if (direccionSegura(foto.url) && direccionSegura(foto.mini)) fotos.push_back(std::move(foto));
}

bool blanco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view recortar(std::string_view t) {
    while (!t.empty() && blanco(t.front())) t.remove_prefix(1);
    while (!t.empty() && blanco(t.back())) t.remove_suffix(1);
    return t;
}

std::vector<std::string_view> trozos(std::string_view t, char separador) {
    std::vector<std::string_view> lista;
    std::size_t desde = 0;
    // Empty pieces are dropped: "a,,b," gives "a" and "b"; the final pass with desde == size ends
    // the loop.
    while (desde <= t.size()) {
        std::size_t hasta = t.find(separador, desde);
        if (hasta == std::string_view::npos) hasta = t.size();
        if (hasta > desde) lista.push_back(t.substr(desde, hasta - desde));
        desde = hasta + 1;
    }
    return lista;
}

std::string minusculas(std::string_view t) {
    std::string s(t);
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return s;
}

void reemplazarTodo(std::string& t, std::string_view de, std::string_view por) {
    // The search resumes after the inserted text, so "&amp;amp;" becomes "&amp;" and is not
    // reduced again.
    for (std::size_t i = t.find(de); i != std::string::npos; i = t.find(de, i + por.size()))
        t.replace(i, de.size(), por);
}

// The page's bytes as UTF-8: as they are when they are valid, else read as
// ISO Latin-1, where every byte is a character.
std::string comoUtf8(std::string_view bytes) {
    if (g_utf8_validate(bytes.data(), static_cast<gssize>(bytes.size()), nullptr)) return std::string(bytes);
    std::string salida;
    // Each byte becomes at most two, so this one reservation holds the whole output.
    salida.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            salida.push_back(c);
        } else {
            // A Latin-1 byte becomes two UTF-8 bytes: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 |
            // 0x29).
            salida.push_back(static_cast<char>(0xC0 | (b >> 6)));
            salida.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    return salida;
}

struct LiberarG {
    void operator()(char* p) const { g_free(p); }
};

// The absolute address of `ref` read against `base`, or nothing.
std::optional<std::string> resolver(std::string_view base, const std::string& ref) {
    const std::string b(base);
    GError* error = nullptr;
    // g_uri_resolve_relative returns a newly allocated string that must be released with g_free,
    // hence LiberarG.
    std::unique_ptr<char, LiberarG> absoluta(
        g_uri_resolve_relative(b.c_str(), ref.c_str(), G_URI_FLAGS_ENCODED, &error));
    // Only whether a result came back matters; the error's details are dropped.
    if (error) g_error_free(error);
    if (!absoluta) return std::nullopt;
    return std::string(absoluta.get());
}

// What makes an address look like no photo of the page's own.
constexpr std::array<std::string_view, 6> palabrasDescartadas = {".svg", "logo", "icon", "sprite", "pixel", "tracking"};

// Collects absolute image addresses in the order they are found, up to maximo. pagina_ is a view,
// so the page address must outlive the object.
class Candidatas {
public:
    Candidatas(std::string_view pagina, std::size_t maximo) : pagina_(pagina), maximo_(maximo) {}

    bool llenas() const { return lista_.size() >= maximo_; }
    std::vector<std::string> tomar() && { return std::move(lista_); }

    void meter(std::string_view encontrado) {
        // A NUL would cut the text short once it is passed to GLib as a C string.
        if (llenas() || encontrado.find('\0') != std::string_view::npos) return;
        std::string t(recortar(encontrado));
        // Attribute values in HTML write & as &amp;, which would otherwise stay inside the
        // address.
        reemplazarTodo(t, "&amp;", "&");
        // Inline data: images are not addresses to download.
        if (t.empty() || t.starts_with("data:")) return;
        const auto absoluta = resolver(pagina_, t);
        if (!absoluta) return;
        const char* esquema = g_uri_peek_scheme(absoluta->c_str());
        // Keeps http and https; direccionSegura below narrows this to exactly those two schemes.
        if (!esquema || !std::string_view(esquema).starts_with("http")) return;
        const std::string baja = minusculas(*absoluta);
        // A plain substring test over the lowercased address, so "/iconic-view.jpg" is dropped too
        // because it contains "icon".
        for (const auto palabra : palabrasDescartadas)
            if (baja.find(palabra) != std::string::npos) return;
        if (!direccionSegura(*absoluta)) return;
        if (std::find(lista_.begin(), lista_.end(), *absoluta) != lista_.end()) return;
        lista_.push_back(*absoluta);
    }

private:
    std::string_view pagina_;
    std::size_t maximo_;
    std::vector<std::string> lista_;
};

// Every capture of group 1, in the order of the text.
template <class F>
void porCadaCaptura(const RE2& patron, std::string_view texto, F&& alEncontrar) {
    // FindAndConsume moves resto past each match, so every occurrence is captured exactly once.
    re2::StringPiece resto(texto.data(), texto.size());
    re2::StringPiece captura;
    while (RE2::FindAndConsume(&resto, patron, &captura)) alEncontrar(std::string_view(captura.data(), captura.size()));
}

const RE2& patron(int cual) {
    // Built once, on first use: case-insensitive, without error logging, each pattern capped at 64
    // MiB (64 << 20 bytes).
    static const RE2::Options opciones = [] {
        RE2::Options o;
        o.set_case_sensitive(false);
        o.set_log_errors(false);
        o.set_max_mem(64 << 20);
        return o;
    }();
    static const std::array<std::unique_ptr<RE2>, 4> patrones = {
        std::make_unique<RE2>(R"re(<meta[^>]+property=["']og:image(?::secure_url)?["'][^>]+content=["']([^"']+))re",
                              opciones),
        std::make_unique<RE2>(R"re(<meta[^>]+content=["']([^"']+)["'][^>]+property=["']og:image)re", opciones),
        std::make_unique<RE2>(R"re(<img[^>]+(?:data-src|data-lazy-src|src)=["']([^"']+)["'])re", opciones),
        std::make_unique<RE2>(R"re(srcset=["']([^"']+)["'])re", opciones),
    };
    // The index must be 0 to 3; at() throws for any other.
    return *patrones.at(static_cast<std::size_t>(cual));
}

// The descriptor's number: "800w" 800, "2x" 2; anything else 0.
std::int64_t valorDescriptor(std::string_view parte) {
    if (parte.empty()) return 0;
    // The unit character is dropped without checking which one it is: "800w" leaves "800" and
    // gives 800, "w" leaves nothing and gives 0, and "abc" fails to parse and gives 0.
    parte.remove_suffix(1);
    std::int64_t v = 0;
    const auto [fin, error] = std::from_chars(parte.data(), parte.data() + parte.size(), v);
    if (error != std::errc() || fin != parte.data() + parte.size() || parte.empty()) return 0;
    return v;
}

}  // namespace

std::optional<Json> leerJson(std::string_view cuerpo) {
    // Nesting deeper than 64 levels is refused before parsing starts.
    if (anidacionExcede(cuerpo, 64)) return std::nullopt;
    // Parsing without exceptions: an invalid body comes back as a discarded value.
    Json valor = Json::parse(cuerpo, nullptr, false);
    if (valor.is_discarded()) return std::nullopt;
    return valor;
}

bool direccionSegura(std::string_view d) {
    const std::string baja = minusculas(d.substr(0, 8));
    if (!baja.starts_with("https://") && !baja.starts_with("http://")) return false;
    const std::size_t inicioHost = baja.starts_with("https://") ? 8 : 7;
    if (d.size() <= inicioHost || d[inicioHost] == '/') return false;
    return std::none_of(d.begin(), d.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        // Refuses control bytes, space, DEL, non-ASCII bytes, and the quotes, angle brackets,
        // backquote and backslash that end or escape an HTML attribute or tag.
        return b <= 0x20 || b >= 0x7F || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`' || c == '\\';
    });
}

std::vector<Foto> fotosPexels(const Json& respuesta) {
    std::vector<Foto> fotos;
    for (const Json* e : objetosDe(respuesta, "photos")) {
        const Json* src = Mensaje::objeto(*e, "src");
        if (!src) continue;
        // large2x is the full picture and medium the thumbnail; a photo without both is skipped.
        auto grande = Mensaje::texto(*src, "large2x");
        auto mediana = Mensaje::texto(*src, "medium");
        if (!grande || !mediana) continue;
        meterSiSegura(fotos,
                      {std::move(*grande), std::move(*mediana), entero(*e, "width").value_or(0),
                       entero(*e, "height").value_or(0), "Pexels", Mensaje::texto(*e, "photographer").value_or("")});
    }
    return fotos;
}

std::vector<Foto> fotosUnsplash(const Json& respuesta) {
    std::vector<Foto> fotos;
    for (const Json* e : objetosDe(respuesta, "results")) {
        const Json* urls = Mensaje::objeto(*e, "urls");
        if (!urls) continue;
        auto cruda = Mensaje::texto(*urls, "raw");
        auto pequena = Mensaje::texto(*urls, "small");
        if (!cruda || !pequena) continue;
        std::string autor;
        if (const Json* usuario = Mensaje::objeto(*e, "user")) autor = Mensaje::texto(*usuario, "name").value_or("");
        // The raw address already carries a query string.
        meterSiSegura(fotos, {*cruda + "&w=1800&q=80&fit=max", std::move(*pequena), entero(*e, "width").value_or(0),
                              entero(*e, "height").value_or(0), "Unsplash", std::move(autor)});
    }
    return fotos;
}

std::vector<Foto> fotosOpenverse(const Json& respuesta) {
    std::vector<Foto> fotos;
    for (const Json* e : objetosDe(respuesta, "results")) {
        auto url = Mensaje::texto(*e, "url");
        // The main address must be https; the thumbnail falls back to it when missing.
        if (!url || !url->starts_with("https://")) continue;
        std::string mini = Mensaje::texto(*e, "thumbnail").value_or(*url);
        meterSiSegura(
            fotos,
            {std::move(*url), std::move(mini), entero(*e, "width").value_or(0), entero(*e, "height").value_or(0),
             "Openverse/" + Mensaje::texto(*e, "source").value_or(""), Mensaje::texto(*e, "creator").value_or("")});
    }
    return fotos;
}

std::vector<Foto> fotosCommons(const Json& respuesta, std::string_view orientacion) {
    std::vector<Foto> fotos;
    const Json* consulta = Mensaje::objeto(respuesta, "query");
    const Json* paginas = consulta ? Mensaje::objeto(*consulta, "pages") : nullptr;
    if (!paginas) return fotos;
    std::vector<const Json*> orden;
    // Commons returns pages as an object keyed by id; sorting by "index" restores the search
    // order, with a missing index counting as 0.
    for (const auto& [id, pagina] : paginas->items())
        if (pagina.is_object()) orden.push_back(&pagina);
    std::stable_sort(orden.begin(), orden.end(), [](const Json* a, const Json* b) {
        return entero(*a, "index").value_or(0) < entero(*b, "index").value_or(0);
    });
    for (const Json* pagina : orden) {
        const Json* info = Mensaje::lista(*pagina, "imageinfo");
        if (!info || info->empty() || !(*info)[0].is_object()) continue;
        const Json& primera = (*info)[0];
        const auto ancho = entero(primera, "width");
        const auto alto = entero(primera, "height");
        auto direccion = Mensaje::texto(primera, "thumburl");
        // Only pictures at least 1200 wide with a known height and a thumburl are kept; thumburl
        // is the address used.
        if (!ancho || *ancho < 1200 || !alto || !direccion) continue;
        // "landscape" drops pictures taller than wide and "portrait" those wider than tall;
        // squares pass both, and any other value filters nothing.
        if (orientacion == "landscape" && *ancho < *alto) continue;
        if (orientacion == "portrait" && *alto < *ancho) continue;
        std::string mini = miniaturaCommons(*direccion);
        meterSiSegura(fotos, {std::move(*direccion), std::move(mini), *ancho, *alto, "Wikimedia Commons",
                              Mensaje::texto(primera, "user").value_or("")});
    }
    return fotos;
}

std::string miniaturaCommons(std::string_view direccion) {
    // Every "/NNNpx-" segment becomes "/400px-": ".../1280px-Foo.jpg" gives ".../400px-Foo.jpg".
    static const RE2 segmento(R"re(/\d+px-)re");
    std::string mini(direccion);
    RE2::GlobalReplace(&mini, segmento, "/400px-");
    return mini;
}

std::optional<std::string> mayorDeSrcset(std::string_view srcset) {
    std::optional<std::string_view> mejor;
    std::int64_t mejorValor = 0;
    bool alguna = false;
    // For "a.jpg 400w, b.jpg 800w" the pieces are "a.jpg 400w" and " b.jpg 800w"; the second
    // splits into "b.jpg" and "800w" and wins with 800.
    for (const auto candidata : trozos(srcset, ',')) {
        const auto partes = trozos(candidata, ' ');
        const std::int64_t valor = partes.empty() ? 0 : valorDescriptor(partes.back());
        // The first candidate is always taken, even with value 0; a later one replaces it only
        // when strictly larger, so ties keep the earlier one.
        if (!alguna || valor > mejorValor) {
            mejor = partes.empty() ? std::nullopt : std::optional(partes.front());
            mejorValor = valor;
            alguna = true;
        }
    }
    if (!mejor) return std::nullopt;
    return std::string(*mejor);
}

std::vector<std::string> direccionesDePagina(std::string_view html, std::string_view pagina, std::size_t maximo) {
    // The patterns match against the converted copy; Candidatas copies whatever it keeps out of
    // the views into it.
    const std::string texto = comoUtf8(html);
    Candidatas candidatas(pagina, maximo);
    auto meter = [&](std::string_view t) { candidatas.meter(t); };
    // og:image captures come before img sources; scanning stops once the list is full.
    for (int cual = 0; cual < 3 && !candidatas.llenas(); ++cual) porCadaCaptura(patron(cual), texto, meter);
    if (!candidatas.llenas())
        porCadaCaptura(patron(3), texto, [&](std::string_view srcset) {
            if (const auto mayor = mayorDeSrcset(srcset)) candidatas.meter(*mayor);
        });
    return std::move(candidatas).tomar();
}

}  // namespace sorvenia::BuscarFotos
