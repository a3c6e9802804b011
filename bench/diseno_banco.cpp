/*
 * Builds the benchmark designs and the plain page they are compared against. disenoDe copies the
 * stored test design and fills its first page with n copies of mesaGrande's enlarged mesa, laid
 * out ten to a row, with each copy's data-lid values prefixed by its own id. marcoDelEditor asks
 * the running editor page where it draws the world and each mesa. htmlPar then turns a design and
 * that frame into one static page where each mesa is an iframe at the same box and zoom.
 */
#include "diseno_banco.h"

#include <regex>

#include "diseno_prueba.h"
#include "pagina_prueba.h"

namespace sorvenia::banco {
namespace {

using nlohmann::json;

// Escapes only the two characters that matter inside a double-quoted attribute. The browser
// decodes srcdoc once, so a mesa's own "&amp;" becomes "&amp;amp;" here and reaches the frame
// unchanged.
std::string escaparAtributo(const std::string& texto) {
    std::string r;
    for (char c : texto) {
        if (c == '&') r += "&amp;";
        else if (c == '"') r += "&quot;";
        else r += c;
    }
    return r;
}

}  // namespace

std::string htmlPar(const json& doc, const json& marco, const std::filesystem::path& fuentes) {
    const std::string base =
        "@font-face{font-family:Inter;src:url(file://" + (fuentes / "inter.woff2").string() +
        ") format('woff2');font-weight:100 900}*{box-sizing:border-box}html,body{margin:0;height:auto}"
        "body{font-family:Inter,system-ui,sans-serif;-webkit-font-smoothing:antialiased}"
        "h1,h2,h3,h4,h5,h6,p,ul,ol{margin:0}img{display:block;max-width:100%}html{overflow:hidden}"
        ":root{--marca:#e4572e}";
    std::string html =
        "<!doctype html><html><head><meta charset=utf-8><style>body{margin:0;background:#e9e9ee;"
        "overflow:hidden}.mundo{position:absolute;left:0;top:0;transform-origin:0 0}"
        "iframe{position:absolute;border:0;background:#fff}</style></head><body><div class=mundo "
        "style=\"transform:" +
        marco["transform"].get<std::string>() + "\">";
    // Only the first page is shown. Mesas and boxes are paired by index, and the loop stops at the
    // shorter list.
    const json& mesas = doc["paginas"][0]["mesas"];
    for (std::size_t i = 0; i < mesas.size() && i < marco["cajas"].size(); ++i) {
        const json& caja = marco["cajas"][i];
        const std::string documento = "<!doctype html><html><head><meta charset=utf-8><style>" + base +
                                      mesas[i]["css"].get<std::string>() + "</style></head><body>" +
                                      mesas[i]["html"].get<std::string>() + "</body></html>";
        html += "<iframe sandbox=\"allow-same-origin\" style=\"left:" + caja["x"].dump() +
                "px;top:" + caja["y"].dump() + "px;width:" + caja["w"].dump() + "px;height:" + caja["h"].dump() +
                "px\" srcdoc=\"" + escaparAtributo(documento) + "\"></iframe>";
    }
    html += "</div></body></html>";
    return html;
}

// The stored design's first mesa, grown to `elementosPorMesa` elements by a
// grid of cards, with ids of its own.
json mesaGrande() {
    json m = prueba::disenoGuardado()["paginas"][0]["mesas"][0];
    const std::string html = m["html"];
    const std::regex etiqueta("<[a-z]");
    // Counts opening tags only, since closing tags start with "</". These are the elements already
    // in the mesa; the section adds one more.
    const auto base = std::distance(std::sregex_iterator(html.begin(), html.end(), etiqueta), std::sregex_iterator());
    std::string lista = "<section class=\"lista\" data-lid=\"lista\">";
    int n = static_cast<int>(base) + 1;
    // Each card adds three elements (div, h3, p) while all three still fit, and spans then fill
    // what is left. Had the mesa 21 tags, n would start at 22, cards would take it to 199, and one
    // span, s199, would bring it to exactly 200.
    for (int i = 1; n + 3 <= elementosPorMesa; ++i, n += 3) {
        const std::string k = std::to_string(i);
        lista += "<div class=\"item\" data-lid=\"i" + k + "\"><h3 data-lid=\"i" + k + "t\">Servicio " + k +
                 "</h3><p data-lid=\"i" + k + "p\">Descripción breve del servicio número " + k + ".</p></div>";
    }
    for (; n < elementosPorMesa; ++n) lista += "<span data-lid=\"s" + std::to_string(n) + "\">·</span>";
    m["html"] = html + lista + "</section>";
    m["css"] = m["css"].get<std::string>() +
               ".lista{padding:48px 96px;display:grid;grid-template-columns:repeat(4,1fr);gap:16px}"
               ".item{padding:16px;border-radius:12px;background:#f1f1f4}.item h3{font-size:18px}.item p{color:#555}";
    return m;
}

json disenoDe(int n) {
    json doc = prueba::disenoGuardado();
    const json modelo = mesaGrande();
    json mesas = json::array();
    for (int i = 1; i <= n; ++i) {
        json m = modelo;
        const std::string id = "m" + std::to_string(i);
        m["id"] = id;
        m["nombre"] = "Mesa " + std::to_string(i);
        // Mesa 13 lands at x 3200, y 3000.
        m["x"] = (i - 1) % 10 * 1600;
        m["y"] = (i - 1) / 10 * 3000;  // taller than a mesa of 200 elements: none overlaps
        // Turns data-lid="i5t" into data-lid="m3-i5t" in mesa m3, so no two copies share an id.
        m["html"] = std::regex_replace(m["html"].get<std::string>(), std::regex("data-lid=\""), "data-lid=\"" + id + "-");
        mesas.push_back(m);
    }
    doc["paginas"][0]["mesas"] = mesas;
    doc["paginas"][0]["portada"] = "m1";
    return doc;
}

// The script composes the world's own translate and scale with the outer mundo-escala scale, then
// shifts by the canvas's offset in the viewport. With the canvas at left 240 and top 60, mundo at
// translate(10px, 20px) scale(0.5) and escala 2, it returns translate(250px, 80px) scale(1). Boxes
// come from each .mesa's left and top and its iframe's size, in document order.
json marcoDelEditor(WebVista& vista) {
    return prueba::llamarEnPagina(
        vista,
        "const mundo = document.getElementById('mundo');\n"
        "const lienzo = document.getElementById('lienzo').getBoundingClientRect();\n"
        "const m = /translate\\(([-\\d.e]+)px, ([-\\d.e]+)px\\) scale\\(([-\\d.e]+)\\)/.exec(mundo.style.transform);\n"
        "const escala = /scale\\(([-\\d.e]+)\\)/.exec(document.getElementById('mundo-escala').style.transform);\n"
        "const k = Number(m[3]) * Number(escala[1]);\n"
        "const t = `translate(${lienzo.left + Number(m[1])}px, ${lienzo.top + Number(m[2])}px) scale(${k})`;\n"
        "return {transform: t, cajas: [...document.querySelectorAll('.capa-pagina .mesa')].map((e) => ({\n"
        "  x: parseFloat(e.style.left), y: parseFloat(e.style.top),\n"
        "  w: parseFloat(e.querySelector('iframe').style.width), h: parseFloat(e.querySelector('iframe').style.height)}))};");
}

}  // namespace sorvenia::banco
