/*
 * Builds the shell command lines of the remote file browser and reads their output back.
 * ordenListar's NUL-separated output goes through leerListado, which checks each record with
 * entrada and turns it into a Listado; paraPagina then makes that Listado into the page's JSON.
 * Paths pass through normalizar before protegida and the orden* builders. Viewing a file takes two
 * steps: ordenTipo's output goes to verBinario, and only when that gives nothing is ordenLeer's
 * text passed to leerTexto. The scp helpers and destinoLibre serve uploads and downloads.
 */
#include "servidores/archivos_remotos.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "comun/shell.h"
#include "comun/texto.h"
#include "comun/utf8.h"

namespace sorvenia::ArchivosRemotos {
namespace {

using nlohmann::json;

// Matched by exact equality against a normalised path, so "/etc" is refused but "/etc/nginx" is
// not.
constexpr std::array<std::string_view, 17> sistema = {"/bin",   "/boot", "/dev",  "/etc",  "/home", "/lib",
                                                      "/lib64", "/proc", "/root", "/sbin", "/sys",  "/usr",
                                                      "/var",   "/opt",  "/srv",  "/run",  "/tmp"};

// Anything that is not wholly a finite number becomes 0. For example, "12abc", "" and "inf" all
// give 0, and "4096" gives 4096.
double numero(std::string_view t) {
    double v = 0;
    const auto [fin, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc() || fin != t.data() + t.size() || !std::isfinite(v)) return 0;
    return v;
}

// An empty view is false, so an empty size field rejects the record.
bool digitos(std::string_view t) {
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// find's seconds since the epoch: digits, then a fraction; before 1970
// they are negative.
bool segundos(std::string_view t) {
    // "-3.25" becomes "3.25", whose parts "3" and "25" are both digits, so it is true. "5" has no
    // dot and is true. "5." leaves an empty fraction and is false.
    if (t.starts_with('-')) t.remove_prefix(1);
    const auto punto = t.find('.');
    return digitos(t.substr(0, punto)) && (punto == std::string_view::npos || digitos(t.substr(punto + 1)));
}

// "-rw-r--r--": ten printable ASCII characters.
bool modo(std::string_view t) {
    // Requiring characters above ' ' and below 0x7f rejects spaces, control bytes, DEL and every
    // byte of 0x80 or more, whether char is signed or not.
    return t.size() == 10 && std::all_of(t.begin(), t.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

// One "type\tsize\tmtime\tmode\tname" record; the name is all that
// follows the fourth tab, tabs and line feeds included.
std::optional<Entrada> entrada(const std::string& carpeta, std::string_view registro) {
    // Exactly four fields must each end in a tab, or the record is dropped. In folder "/root",
    // "f\t120\t1700000000.5\t-rw-r--r--\tnotas.txt" gives a "fich" entry of size 120 with ruta
    // "/root/notas.txt". Only the letters "d" and "l" are singled out; any other one-letter type
    // becomes "fich".
    std::array<std::string_view, 4> campos;
    for (auto& campo : campos) {
        const auto tab = registro.find('\t');
        if (tab == std::string_view::npos) return std::nullopt;
        campo = registro.substr(0, tab);
        registro.remove_prefix(tab + 1);
    }
    const auto [tipo, tam, fecha, permisos] = campos;
    if (tipo.size() != 1 || !digitos(tam) || !segundos(fecha) || !modo(permisos) || !nombreValido(registro))
        return std::nullopt;
    const char* clase = tipo == "d" ? "dir" : tipo == "l" ? "enlace" : "fich";
    return Entrada{
        clase, numero(tam), numero(fecha), std::string(permisos), std::string(registro), unir(carpeta, registro)};
}

}  // namespace

// "--" keeps a path that starts with a dash from being read as an option. If cd fails, the listing
// is of /root, and pwd -P reports where the listing really ran. The sort key is the type letter
// first and then the fifth field ignoring case, with a literal tab as the separator, so "d"
// entries come before "f" and "l".
std::string ordenListar(const std::string& ruta) {
    return "cd -- " + comillasShell(ruta) +
           " 2>/dev/null || cd /root; pwd -P; printf '\\0'; "
           "find . -maxdepth 1 -mindepth 1 -printf '%y\\t%s\\t%T@\\t%M\\t%f\\0' 2>/dev/null | "
           "sort -z -t \"$(printf '\\t')\" -k1,1 -k5f | head -z -n 2000";
}

// The folder record must already equal its normalised form, so "/root/" or a relative path rejects
// the whole output. An optional without a value compares unequal to the string, so it is rejected
// too. Malformed entry records are still consumed and skipped, and reading stops at
// maximoEntradas.
std::optional<Listado> leerListado(std::string_view salida) {
    const auto fin = salida.find('\0');
    if (fin == std::string_view::npos) return std::nullopt;
    std::string_view carpeta = salida.substr(0, fin);
    if (carpeta.ends_with('\n')) carpeta.remove_suffix(1);  // pwd's own line feed
    if (normalizar(carpeta) != carpeta) return std::nullopt;
    Listado l{std::string(carpeta), {}};
    salida.remove_prefix(fin + 1);
    for (auto nul = salida.find('\0'); nul != std::string_view::npos && l.entradas.size() < maximoEntradas;
         nul = salida.find('\0')) {
        if (auto e = entrada(l.carpeta, salida.substr(0, nul))) l.entradas.push_back(std::move(*e));
        salida.remove_prefix(nul + 1);
    }
    return l;
}

// Only the texts that came from the server are repaired: tipo is one of three fixed words, and
// modo already kept permisos to ASCII. Entrada itself keeps the raw bytes for later commands.
json paraPagina(const Listado& listado) {
    json items = json::array();
    for (const auto& e : listado.entradas)
        items.push_back({{"tipo", e.tipo},
                         {"tam", e.tam},
                         {"fecha", e.fecha},
                         {"permisos", e.permisos},
                         {"nombre", repararUtf8(e.nombre)},
                         {"ruta", repararUtf8(e.ruta)}});
    return {{"ruta", repararUtf8(listado.carpeta)}, {"items", std::move(items)}};
}

// The explicit length of 2 is needed, because a plain "/\0" literal would end at the NUL and
// search only for "/".
bool nombreValido(std::string_view nombre) {
    return !nombre.empty() && nombre != "." && nombre != ".." &&
           nombre.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// "/" with "etc" gives "/etc", not "//etc". "/root" with "a" gives "/root/a".
std::string unir(std::string_view carpeta, std::string_view nombre) {
    std::string r(carpeta == "/" ? "" : carpeta);
    (r += '/') += nombre;
    return r;
}

// The output is two lines, the encoding and then the size. verBinario and leerTexto read the first
// and last pieces of it.
std::string ordenTipo(const std::string& ruta) {
    const std::string q = comillasShell(ruta);
    return "file -b --mime-encoding " + q + " 2>/dev/null; stat -c %s " + q;
}

// Reads 262144 bytes, the same limit as maximoVer, which leerTexto compares against the size.
std::string ordenLeer(const std::string& ruta) { return "head -c 262144 " + comillasShell(ruta); }

// "binary\n5120" gives tam 5120. A last piece that is not a number gives tam 0.
std::optional<json> verBinario(const std::string& ruta, std::string_view tipo) {
    const auto l = piezasNoVacias(tipo, '\n');
    if (l.empty() || l.front() != "binary") return std::nullopt;
    return json{{"ruta", ruta}, {"binario", true}, {"tam", numero(l.back())}};
}

// cortado compares the size reported by stat, not the bytes read: 300000 > 262144, so it is true.
// It is still worked out when the read failed.
json leerTexto(const std::string& ruta, std::string_view tipo, bool ok, std::string texto) {
    const auto l = piezasNoVacias(tipo, '\n');
    const bool cortado = !l.empty() && numero(l.back()) > static_cast<double>(maximoVer);
    return {{"ruta", ruta},
            {"texto", ok ? std::move(texto) : std::string()},
            {"error", ok ? json(nullptr) : json("No se ha podido abrir.")},
            {"cortado", cortado}};
}

// "/a//b/./../c/" gives "/a/c": empty and "." parts are skipped, and ".." pops "b". A ".." at the
// root pops nothing, so "/.." gives "/".
std::optional<std::string> normalizar(std::string_view ruta) {
    if (ruta.empty() || ruta.front() != '/') return std::nullopt;
    std::vector<std::string_view> partes;
    std::size_t i = 0;
    while (i < ruta.size()) {
        const auto fin = std::min(ruta.find('/', i), ruta.size());
        const auto parte = ruta.substr(i, fin - i);
        if (parte == "..") {
            if (!partes.empty()) partes.pop_back();
        } else if (!parte.empty() && parte != ".") {
            partes.push_back(parte);
        }
        i = fin + 1;
    }
    std::string r;
    for (const auto p : partes) (r += '/') += p;
    return r.empty() ? "/" : r;
}

// Only exact paths from the list count; callers must normalise first, or "/etc/" would slip past.
bool protegida(std::string_view ruta) {
    return ruta == "/" || std::find(sistema.begin(), sistema.end(), ruta) != sistema.end();
}

// -p creates missing parents and does not fail on a folder that already exists.
std::string ordenCarpeta(const std::string& ruta) { return "mkdir -p " + comillasShell(ruta); }

// -n never overwrites an entry already at `destino`.
std::string ordenRenombrar(const std::string& ruta, const std::string& destino) {
    return "mv -n " + comillasShell(ruta) + " " + comillasShell(destino);
}

// This builder does no protegida check of its own; recursive and forced, it asks for nothing.
std::string ordenBorrar(const std::string& ruta) { return "rm -rf -- " + comillasShell(ruta); }

std::string avisoHecho(std::string_view tipo) {
    if (tipo == "carpeta") return "Carpeta creada";
    if (tipo == "renombrar") return "Renombrado";
    if (tipo == "borrar") return "Borrado";
    return "Hecho";
}

// Options come before the sources and the destination, as scp requires. -F makes the alias resolve
// through the generated configuration, and BatchMode=yes fails instead of prompting.
std::vector<std::string> argumentosScp(const std::filesystem::path& configuracion,
                                       const std::vector<std::string>& fuentes, const std::string& destino) {
    std::vector<std::string> a{"-F", configuracion.string(), "-o", "BatchMode=yes", "-r", "-q", "-O"};
    a.insert(a.end(), fuentes.begin(), fuentes.end());
    a.push_back(destino);
    return a;
}

// The quoting is there for the remote shell, which scp's legacy protocol (-O) passes the path to.
std::string remota(const std::string& alias, const std::string& ruta) { return alias + ":" + comillasShell(ruta); }

// Trailing slashes are dropped, but a lone "/" is kept. "/a/b/" gives "b", "/" gives "", and "x"
// gives "x".
std::string nombreDe(std::string_view ruta) {
    while (ruta.size() > 1 && ruta.back() == '/') ruta.remove_suffix(1);
    const auto barra = ruta.rfind('/');
    return std::string(barra == std::string_view::npos ? ruta : ruta.substr(barra + 1));
}

// "/a/b" gives "/a". "/etc", with its slash at 0, and a path with no slash both give "/".
std::string padreDe(std::string_view ruta) {
    const auto barra = ruta.rfind('/');
    if (barra == std::string_view::npos || barra == 0) return "/";
    return std::string(ruta.substr(0, barra));
}

// symlink_status counts a dangling symlink as taken, so a download never replaces a link.
std::filesystem::path destinoLibre(const std::filesystem::path& carpeta, const std::string& nombre) {
    std::error_code ec;
    const auto libre = [&](const std::filesystem::path& p) {
        return !std::filesystem::exists(std::filesystem::symlink_status(p, ec));
    };
    if (libre(carpeta / nombre)) return carpeta / nombre;
    // "a.txt" gives "a (2).txt"; a leading dot belongs to the name
    // (".bashrc (2)").
    const auto punto = nombre.rfind('.');
    // Only the last dot splits: "a.tar.gz" gives "a.tar (2).gz". The loop counts up until a name
    // is free.
    const bool conExtension = punto != std::string::npos && punto > 0;
    const std::string base = conExtension ? nombre.substr(0, punto) : nombre;
    const std::string extension = conExtension ? nombre.substr(punto) : "";
    for (int n = 2;; ++n) {
        const auto candidato = carpeta / (base + " (" + std::to_string(n) + ")" + extension);
        if (libre(candidato)) return candidato;
    }
}

std::string avisoSubiendo(std::size_t n) {
    return "Subiendo " + std::to_string(n) + (n == 1 ? " elemento" : " elementos") + "\u2026";
}

}  // namespace sorvenia::ArchivosRemotos
