// A later start through scripts/run.sh, everything already set up: from
// running the script to the window's first painted page, against starting
// the two programs it ends up running (the local account service and the
// application) directly, measured the same way in turns in one home. The
// script's share is what it checks before the program starts: the set-up's
// print, the build's no-op, the preferences. The screen is read from
// outside (primera_pintura.h). A round whose screen never came to rest is
// left out of its median, and the rounds left out are counted.
//
// Then the same script's answer to `--version` (its set-up's checks, then
// the program's answer) against the program's own `--version`, in turns,
// each until it exits.
//
// Run under a display, from the checkout, after one scripts/run.sh has set
// the home up (bench/correr.sh does both):
//   banco_run <home>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "primera_pintura.h"
#include "procesos_banco.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;

constexpr int vueltas = 7;
constexpr auto muestreo = std::chrono::milliseconds(6000);

struct Forma {
    std::string nombre;
    std::vector<std::string> argumentos;
    std::vector<double> ms;
};

// The median of the rounds that measured something (a round with no
// painted page at rest is -1), and how many did not.
struct Mediana {
    double ms = -1;
    int fallidas = 0;
};
Mediana mediana(const std::vector<double>& v) {
    std::vector<double> reales;
    std::copy_if(v.begin(), v.end(), std::back_inserter(reales), [](double ms) { return ms >= 0; });
    std::sort(reales.begin(), reales.end());
    Mediana m;
    m.fallidas = static_cast<int>(v.size() - reales.size());
    if (!reales.empty()) m.ms = reales[reales.size() / 2];
    return m;
}

void imprimir(const Forma& f) {
    const Mediana m = mediana(f.ms);
    std::printf("  %-8s mediana %6.0f ms  (", f.nombre.c_str(), m.ms);
    for (const double ms : f.ms) std::printf(" %.0f", ms);
    std::printf(" )");
    if (m.fallidas > 0) std::printf("  %d de %zu vueltas sin medida, fuera de la mediana", m.fallidas, f.ms.size());
    std::printf("\n");
}

void razon(const char* que, const Forma& nuestra, const Forma& par) {
    const Mediana a = mediana(nuestra.ms);
    const Mediana b = mediana(par.ms);
    if (a.ms < 0 || b.ms <= 0) std::printf("%s: sin razón (ninguna vuelta medida)\n", que);
    else std::printf("%s: %.2fx\n", que, a.ms / b.ms);
}

double medir(const Forma& f, const std::vector<std::string>& entorno, int vuelta) {
    std::optional<banco::Hijo> hijo;
    const auto pintura = banco::medirPrimeraPintura([&] { hijo.emplace(f.argumentos, entorno); }, muestreo,
                                                     "run_" + f.nombre + "_" + std::to_string(vuelta) + ".png");
    hijo.reset();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return pintura.ms;
}

}  // namespace
}  // namespace sorvenia

int main(int argc, char** argv) {
    using namespace sorvenia;
    if (argc < 2) {
        std::fprintf(stderr, "uso: banco_run <carpeta personal ya preparada por scripts/run.sh>\n");
        return 2;
    }
    const fs::path casa = argv[1];
    const fs::path raiz = fs::path(SORVENIA_FUENTE);
    const std::string locales = (casa / ".local/share/SorveniaTarvel/cuenta-local").string();
    const std::vector<std::string> entorno = {"HOME=" + casa.string(), "XDG_CONFIG_HOME=" + (casa / ".config").string(),
                                              "XDG_DATA_HOME=" + (casa / ".local/share").string(),
                                              "XDG_CACHE_HOME=" + (casa / ".cache").string()};
    std::string servidor;
    if (FILE* f = std::fopen((locales + "/servidor").c_str(), "r")) {
        char linea[256] = {};
        if (std::fgets(linea, sizeof linea, f)) servidor = linea;
        std::fclose(f);
    }
    const auto dos = servidor.rfind(':');
    if (dos == std::string::npos) {
        std::fprintf(stderr, "banco_run: %s no tiene la cuenta local preparada (ejecuta antes scripts/run.sh)\n",
                     casa.c_str());
        return 2;
    }
    const std::string puerto = std::to_string(std::stoi(servidor.substr(dos + 1)));
    Forma guion{"guion", {(raiz / "scripts/run.sh").string()}, {}};
    Forma directo{"directo",
                  {"/bin/sh", "-c",
                   "\"$0\" --datos \"$1/datos\" --puerto \"$2\" >/dev/null 2>&1 & exec \"$3\"",
                   (raiz / "build/cuenta-local").string(), locales, puerto, (raiz / "build/sorvenia-tarvel").string()},
                  {}};
    for (int i = 0; i < vueltas; ++i)
        for (Forma* f : {&guion, &directo}) f->ms.push_back(medir(*f, entorno, i));
    std::printf("Un arranque posterior hasta la primera página pintada, %d vueltas por turnos:\n", vueltas);
    for (const Forma* f : {&guion, &directo}) imprimir(*f);
    razon("scripts/run.sh / los dos programas directamente", guion, directo);

    Forma version{"guion", {(raiz / "scripts/run.sh").string(), "--version"}, {}};
    Forma sola{"programa", {(raiz / "build/sorvenia-tarvel").string(), "--version"}, {}};
    for (int i = 0; i < vueltas; ++i)
        for (Forma* f : {&version, &sola}) f->ms.push_back(banco::hastaTerminar(f->argumentos, entorno));
    std::printf("--version hasta que termina, %d vueltas por turnos:\n", vueltas);
    for (const Forma* f : {&version, &sola}) imprimir(*f);
    razon("scripts/run.sh --version / build/sorvenia-tarvel --version", version, sola);
    return 0;
}
