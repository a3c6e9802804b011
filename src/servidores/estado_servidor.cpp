/*
 * Gathers a server's status with one remote shell command whose ten outputs are separated by "---"
 * lines, and turns that output into a JSON reading for the page. leer splits the output into
 * sections and reads each by its position. Given the previous Muestra, it derives CPU use and
 * network rates from the change in the counters, and it returns a new Muestra for the next call.
 * The section order in ordenRemota is the index order leer reads, so the two must change together.
 */
#include "servidores/estado_servidor.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>

#include "comun/shell.h"
#include "comun/texto.h"

namespace sorvenia::EstadoServidor {
namespace {

using nlohmann::json;

// Kernel interface names are right-aligned in six columns, so a name of six
// or more characters has no leading blank and splitting by blanks shifts
// every field: the counters are read after the colon instead.
const std::string programaRed =
    "awk 'NR>2{sub(/^ +/,\"\"); i=index($0,\":\"); n=substr($0,1,i-1); split(substr($0,i+1),f,\" \"); "
    "if(n!=\"lo\"){rx+=f[1]; tx+=f[9]}} END{print rx+0, tx+0}'";

std::string recortar(std::string_view t) {
    const auto blanco = [](char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; };
    while (!t.empty() && blanco(t.front())) t.remove_prefix(1);
    while (!t.empty() && blanco(t.back())) t.remove_suffix(1);
    return std::string(t);
}

// Splits at each "---\n" and trims every piece. n separators give n+1 pieces, and the last piece
// is pushed even when empty, so "a\n---\nb\n" gives ["a", "b"].
std::vector<std::string> secciones(std::string_view salida) {
    std::vector<std::string> piezas;
    constexpr std::string_view corte = "---\n";
    for (;;) {
        const auto pos = salida.find(corte);
        if (pos == std::string_view::npos) {
            piezas.push_back(recortar(salida));
            return piezas;
        }
        piezas.push_back(recortar(salida.substr(0, pos)));
        salida.remove_prefix(pos + corte.size());
    }
}

std::optional<double> numero(std::string_view pieza) {
    if (pieza.empty()) return std::nullopt;
    // from_chars takes no leading '+', so one is dropped here. An empty piece, a partial parse
    // such as "12x", infinity and NaN all give nothing.
    if (pieza.front() == '+') pieza.remove_prefix(1);
    double v = 0;
    const auto [fin, ec] = std::from_chars(pieza.data(), pieza.data() + pieza.size(), v);
    if (ec != std::errc() || fin != pieza.data() + pieza.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// "%CPU %MEM command", the command being the rest of the line.
json proceso(std::string_view linea) {
    std::string campos[3];
    for (int i = 0; i < 3; ++i) {
        while (!linea.empty() && linea.front() == ' ') linea.remove_prefix(1);
        // The third field takes the rest of the line, inner spaces included: "  12.3  1.0 my app"
        // gives cpu 12.3, mem 1.0 and nombre "my app". A number that does not parse becomes 0.
        if (i == 2) {
            campos[2] = std::string(linea);
            break;
        }
        const auto espacio = std::min(linea.find(' '), linea.size());
        campos[i] = std::string(linea.substr(0, espacio));
        linea.remove_prefix(espacio);
    }
    return {{"cpu", numero(campos[0]).value_or(0)}, {"mem", numero(campos[1]).value_or(0)}, {"nombre", campos[2]}};
}

std::optional<double> usoCpu(const std::vector<double>& ahora, const std::vector<double>& antes) {
    const double total = std::accumulate(ahora.begin(), ahora.end(), 0.0);
    const double totalAntes = std::accumulate(antes.begin(), antes.end(), 0.0);
    // Precondition: both vectors hold at least four counters, as leer checks. Idle time is field 3
    // plus field 4 when present, the idle and iowait columns of /proc/stat.
    const auto ocioso = [](const std::vector<double>& v) { return v[3] + (v.size() > 4 ? v[4] : 0.0); };
    const double d = total - totalAntes;
    if (d <= 0) return std::nullopt;
    // Example: totals 1000 → 1200 and idle 800 → 950 give 100 × (1 − 150/200) = 25. A total change
    // of zero or less gives nothing, and the result is clamped to 0–100.
    const double uso = 100.0 * (1.0 - (ocioso(ahora) - ocioso(antes)) / d);
    return std::max(std::min(uso, 100.0), 0.0);
}

}  // namespace

// Sections in order: load averages, cores, the aggregate cpu line, memory total/used/available and
// swap total/used in bytes, root disk total/used/available in bytes, received and sent bytes,
// uptime seconds, the five busiest processes without the pipeline's own ps, awk and head, the OS
// name, and up to five failed units.
const std::string ordenRemota =
    "cat /proc/loadavg; echo ---; nproc; echo ---; head -1 /proc/stat; echo ---; free -b | awk 'NR==2{print $2,$3,$7} "
    "NR==3{print $2,$3}'; echo ---; df -B1 -P / | awk 'NR==2{print $2,$3,$4}'; echo ---; " +
    programaRed +
    " /proc/net/dev; echo ---; cut -d' ' -f1 /proc/uptime; echo ---; ps -eo pcpu,pmem,comm --sort=-pcpu --no-headers | "
    "awk '$3!=\"ps\" && $3!=\"awk\" && $3!=\"head\"' | head -5; echo ---; . /etc/os-release; echo \"$PRETTY_NAME\"; "
    "echo ---; systemctl --failed --no-legend --plain 2>/dev/null | awk '{print $1}' | head -5";

// Runs the same byte-counter program on another file, whose path is passed as one shell word.
std::string ordenRed(const std::string& fichero) { return programaRed + " " + comillasShell(fichero); }

std::vector<double> numeros(std::string_view texto) {
    std::vector<double> r;
    std::size_t i = 0;
    while (i < texto.size()) {
        const auto fin = std::min(texto.find_first_of(" \n", i), texto.size());
        // Splits at spaces and newlines and drops pieces that are not numbers, so "0.52 0.48 0.40
        // 1/234 5678" gives 0.52, 0.48, 0.40 and 5678.
        if (const auto v = numero(texto.substr(i, fin - i))) r.push_back(*v);
        i = fin + 1;
    }
    return r;
}

Lectura leer(std::int64_t servidor, std::string_view salida, const Muestra* anterior, double ahora) {
    const auto s = secciones(salida);
    // Fewer than ten sections gives only an error and no new sample.
    if (s.size() < 10) return {{{"servidor", servidor}, {"error", "Respuesta rara del servidor."}}, std::nullopt};

    json r = {{"servidor", servidor}};
    auto carga = numeros(s[0]);
    // Keeps the three load averages, so in the example above 5678 is cut.
    carga.resize(std::min<std::size_t>(carga.size(), 3));
    r["carga"] = carga;
    const auto nucleos = numero(s[1]);
    // A core count that is not a whole number from 1 up to below 1e9 falls back to 1.
    r["nucleos"] = nucleos && *nucleos == std::floor(*nucleos) && *nucleos >= 1 && *nucleos < 1e9
                       ? static_cast<std::int64_t>(*nucleos)
                       : 1;
    r["arriba"] = numero(s[6]).value_or(0);
    r["so"] = s[8];
    json caidos = json::array();
    for (const auto l : piezasNoVacias(s[9], '\n')) caidos.push_back(std::string(l));
    r["caidos"] = caidos;
    json procesos = json::array();
    for (const auto l : piezasNoVacias(s[7], '\n')) procesos.push_back(proceso(l));
    r["procesos"] = procesos;

    const auto memoria = piezasNoVacias(s[3], '\n');
    if (!memoria.empty())
        if (const auto n = numeros(memoria[0]); n.size() >= 3)
            r["mem"] = {{"total", n[0]}, {"usada", n[1]}, {"libre", n[2]}};
    if (memoria.size() >= 2)
        if (const auto n = numeros(memoria[1]); n.size() >= 2) r["swap"] = {{"total", n[0]}, {"usada", n[1]}};
    if (const auto n = numeros(s[4]); n.size() >= 3) r["disco"] = {{"total", n[0]}, {"usado", n[1]}, {"libre", n[2]}};

    std::string_view stat = s[2];
    // Drops the "cpu " label; numeros skips the blank left after it.
    stat.remove_prefix(std::min<std::size_t>(4, stat.size()));
    const auto cpu = numeros(stat);
    const auto red = numeros(s[5]);
    // Rates need a previous sample with the same number of cpu counters, and at least four, since
    // usoCpu reads index 3.
    if (anterior != nullptr && anterior->cpu.size() == cpu.size() && cpu.size() >= 4) {
        if (const auto uso = usoCpu(cpu, anterior->cpu)) r["cpu"] = *uso;
        const double segundos = ahora - anterior->t;
        if (segundos > 0 && red.size() == 2)
            r["red"] = {{"rx", std::max(0.0, (red[0] - anterior->rx) / segundos)},
                        {"tx", std::max(0.0, (red[1] - anterior->tx) / segundos)}};
    }
    std::optional<Muestra> nueva;
    // A new sample needs both network totals. Its cpu counters may be empty, and then the next
    // call's size check skips the rates.
    if (red.size() == 2) nueva = Muestra{cpu, red[0], red[1], ahora};
    return {std::move(r), std::move(nueva)};
}

}  // namespace sorvenia::EstadoServidor
