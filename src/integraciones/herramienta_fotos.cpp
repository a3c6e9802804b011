// The "buscar_fotos" tool: its arguments, the contact sheet's downloads and
// the answer the agent reads.
#include <glib.h>

#include <algorithm>
#include <charconv>
#include <memory>
#include <semaphore>
#include <thread>

#include "comun/item_texto.h"
#include "comun/lectura_mensajes.h"
#include "cuenta/llavero.h"
#include "integraciones/buscar_fotos.h"
#include "plataforma/cripto.h"

namespace sorvenia::BuscarFotos {
namespace {

using Json = nlohmann::json;

// Used as both the per-request time limit and the total time limit of each thumbnail download.
constexpr double segundosMiniatura = 10;
// A thumbnail of this many bytes or more is not one.
constexpr std::size_t limiteMiniatura = 15'000'000;
// Decoded pictures take memory: only so many are decoded at once, however
// many downloads run.
std::counting_semaphore<4> decodificando(4);

// A photo together with its decoded thumbnail, which stays empty when the download, the decoding
// or the size check fails.
struct Intento {
    Foto foto;
    std::optional<Miniatura> miniatura;
};

Intento bajar(Foto foto, std::int64_t minimo, const AdmisionDestino& admision) {
    Intento intento{std::move(foto), std::nullopt};
    // The thumbnail address is checked again, and its host against the admission, before any
    // request is made.
    if (!direccionSegura(intento.foto.mini) || !hostAdmitido(intento.foto.mini, admision)) return intento;
    PeticionHTTP p;
    p.url = intento.foto.mini;
    p.tiempoLimite = segundosMiniatura;
    p.tiempoTotal = segundosMiniatura;
    p.limiteBytes = limiteMiniatura - 1;
    p.cabeceras = {{"User-Agent", std::string(agenteUsuario)}};
    p.destinoAdmitido = admision;
    const auto respuesta = pedirMismoHost(std::move(p));
    // Any status other than 200 leaves the attempt without a thumbnail.
    if (!respuesta || respuesta->status != 200) return intento;
    std::optional<Miniatura> m;
    {
        // The slot is held only around decoding, so downloads are never limited by it.
        decodificando.acquire();
        m = decodificar(respuesta->cuerpo);
        decodificando.release();
    }
    if (!m) return intento;
    // An unknown width (0) is taken, together with the height, from the decoded thumbnail.
    if (intento.foto.ancho == 0) {
        intento.foto.ancho = m->ancho;
        intento.foto.alto = m->alto;
    }
    // With minimo 400, a 400×199 thumbnail is refused and a 400×200 one kept; a minimo of 0 turns
    // the check off.
    if (minimo > 0 && (m->ancho < minimo || m->alto < minimo / 2)) return intento;
    intento.miniatura = std::move(m);
    return intento;
}

std::string recortar(std::string t) {
    // Space plus the control characters from tab to carriage return.
    const auto blanco = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!t.empty() && blanco(static_cast<unsigned char>(t.back()))) t.pop_back();
    std::size_t i = 0;
    while (i < t.size() && blanco(static_cast<unsigned char>(t[i]))) ++i;
    return t.substr(i);
}

// A whole number, or a text of decimal digits; anything else 9. Kept
// within 3 … 12.
std::int64_t cantidadDe(const Json& args) {
    std::int64_t n = 9;
    const auto it = args.find("cantidad");
    if (it != args.end()) {
        if (it->is_number_unsigned()) {
            // Unsigned values are capped at 12 before the cast, so a huge one cannot wrap to a
            // negative count.
            n = static_cast<std::int64_t>(std::min<std::uint64_t>(it->get<std::uint64_t>(), 12));
        } else if (it->is_number_integer()) {
            n = it->get<std::int64_t>();
        } else if (it->is_string()) {
            const std::string t = it->get<std::string>();
            std::int64_t v = 0;
            const auto [fin, error] = std::from_chars(t.data(), t.data() + t.size(), v);
            // "7" gives 7, while "", "7a" and "+7" leave 9; numbers with a fraction also leave 9,
            // and the clamp then turns 20 into 12 and -4 into 3.
            if (!t.empty() && error == std::errc() && fin == t.data() + t.size()) n = v;
        }
    }
    return std::clamp<std::int64_t>(n, 3, 12);
}

bool claveGratuita() {
    // A non-empty key stored for either service is enough.
    for (const char* banco : {"servicio:pexels", "servicio:unsplash"}) {
        const auto clave = Llavero::leer(banco);
        if (clave && !clave->empty()) return true;
    }
    return false;
}

Json textoItem(std::string texto) { return itemTexto(std::move(texto)); }

// An error answer is a one-item array whose text item carries the error flag.
Json errorItem(std::string texto) { return Json::array({itemTexto(std::move(texto), true)}); }

bool paginaValida(const std::string& pagina) {
    const char* esquema = g_uri_peek_scheme(pagina.c_str());
    if (!esquema) return false;
    const std::string e(esquema);
    if (e != "http" && e != "https") return false;
    // The address must parse in full; the parsed value is released once it has been checked.
    GUri* uri = g_uri_parse(pagina.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!uri) return false;
    g_uri_unref(uri);
    return true;
}

std::string listado(const std::vector<Foto>& fotos) {
    std::string t =
        "Fotos encontradas (la hoja de arriba, numeradas). MÍRALAS y elige las que de verdad encajen con el diseño: "
        "luz, encuadre, calidad, que no parezcan de stock barato. Pon en src la URL tal cual:\n";
    for (std::size_t i = 0; i < fotos.size(); ++i) {
        const Foto& f = fotos[i];
        // Numbers start at 1, in the same order as the thumbnails on the sheet.
        t += std::to_string(i + 1) + ". " + f.url + " — ";
        if (f.ancho > 0) t += std::to_string(f.ancho) + "×" + std::to_string(f.alto) + " · ";
        t += f.fuente;
        if (!f.autor.empty()) t += " · " + f.autor;
        t += "\n";
    }
    t += "Si ninguna vale, busca otra vez con otras palabras. No reutilices la misma foto en dos sitios de la web.";
    return t;
}

}  // namespace

Hoja hoja(const std::vector<Foto>& fotos, std::int64_t minimo, const AdmisionDestino& admision) {
    std::vector<Intento> intentos(fotos.size());
    {
        // Each std::jthread joins when it is destroyed, so every download has ended when this
        // block closes and before intentos is read.
        std::vector<std::jthread> hilos;
        hilos.reserve(fotos.size());
        for (std::size_t i = 0; i < fotos.size(); ++i)
            hilos.emplace_back(
                [&intentos, &fotos, &admision, i, minimo] { intentos[i] = bajar(fotos[i], minimo, admision); });
    }
    Hoja resultado;
    std::vector<Miniatura> miniaturas;
    for (auto& intento : intentos) {
        // Failed attempts are skipped and later ones can still take their place, up to
        // maximoEnHoja thumbnails.
        if (!intento.miniatura || miniaturas.size() == maximoEnHoja) continue;
        miniaturas.push_back(std::move(*intento.miniatura));
        // Photos are kept in the same order as their thumbnails, so the listing's numbers match
        // the sheet.
        resultado.fotos.push_back(std::move(intento.foto));
    }
    // With no thumbnail the sheet is not drawn and jpeg stays empty.
    if (miniaturas.empty()) return resultado;
    resultado.jpeg = dibujarHoja(miniaturas);
    return resultado;
}

Json herramientaBloqueante(const Json& argumentos, const AdmisionDestino& paginas) {
    // Arguments that are not an object are read as an empty object.
    const Json args = argumentos.is_object() ? argumentos : Json::object();
    const std::string consulta = recortar(Mensaje::texto(args, "consulta").value_or(""));
    const std::string pagina = recortar(Mensaje::texto(args, "pagina").value_or(""));
    const std::int64_t cantidad = cantidadDe(args);
    std::string orientacion = Mensaje::texto(args, "orientacion").value_or("horizontal");
    // g_utf8_strdown lowercases the orientation, which defaults to "horizontal".
    std::unique_ptr<char, decltype(&g_free)> baja(g_utf8_strdown(orientacion.c_str(), -1), &g_free);
    if (baja) orientacion = baja.get();

    if (consulta.empty() && pagina.empty())
        return errorItem("Dime qué buscar (consulta, en inglés) o de qué web sacar las fotos (pagina).");
    Hoja h;
    if (pagina.empty()) {
        // Bank results are not filtered by size (minimo 0).
        h = hoja(deBancos(consulta, orientacion, cantidad), 0);
    } else {
        if (!paginaValida(pagina)) return errorItem("La página tiene que ser una URL https.");
        auto fotos = dePagina(pagina, cantidad, paginas);
        if (!fotos) return errorItem(fotos.fallo().mensaje);
        // Page photos need thumbnails at least 400 wide and 200 high, and each download is checked
        // against the page admission.
        h = hoja(*fotos, 400, paginas);
    }
    const bool conClave = claveGratuita();
    // Finding nothing is a normal text answer, not an error item.
    if (!h.jpeg || h.fotos.empty()) {
        std::string t = "No he encontrado fotos que se puedan usar";
        t += pagina.empty()
                 ? " con «" + consulta + "»: prueba con otras palabras en inglés, más concretas o más generales."
                 : std::string(" en esa página (o no se dejan descargar).");
        if (!conClave)
            t += " (Con una clave gratuita de Pexels o Unsplash en Ajustes → Tus claves, la búsqueda mejora mucho.)";
        return Json::array({textoItem(std::move(t))});
    }
    std::string t = listado(h.fotos);
    if (pagina.empty() && !conClave)
        t += "\n(Sólo bancos gratuitos: si el resultado es pobre, dile al usuario que con una clave gratuita de Pexels "
             "o Unsplash en Ajustes → Tus claves habrá fotos mucho mejores.)";
    const std::string& jpeg = *h.jpeg;
    // The answer holds the base64 contact sheet as an image item, followed by the numbered
    // listing.
    return Json::array({{{"type", "image"},
                         {"data", base64({reinterpret_cast<const std::uint8_t*>(jpeg.data()), jpeg.size()})},
                         {"mimeType", "image/jpeg"}},
                        textoItem(std::move(t))});
}

Tarea<Json> herramienta(Json argumentos) {
    // The arguments are moved into the job, so they outlive the coroutine's suspension while the
    // blocking work runs on another thread.
    auto trabajo = [argumentos = std::move(argumentos)] { return herramientaBloqueante(argumentos); };
    co_return co_await enSegundoPlano(std::move(trabajo));
}

}  // namespace sorvenia::BuscarFotos
