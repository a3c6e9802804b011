#include "registro.h"

#include <fstream>

#include "utiles.h"

namespace sorvenia::cuenta_local {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::size_t cuerpoMaximoEnRegistro = 1024 * 1024;

json cuerpoLegible(const std::string& cuerpo) {
    if (cuerpo.size() > cuerpoMaximoEnRegistro || !esUtf8(cuerpo)) return nullptr;
    return cuerpo;
}

std::string lineaDe(const json& entrada) { return entrada.dump(-1, ' ', false, json::error_handler_t::replace) + '\n'; }

// The entry as one line of at most `maximo` bytes: whole; without its
// body; or, when even that is longer (a long path or header with a small
// cap), only its number, time, status and the body's size and digest.
// Empty when not even that fits.
std::string lineaAcotada(const json& entrada, std::uintmax_t maximo) {
    std::string linea = lineaDe(entrada);
    if (linea.size() <= maximo) return linea;
    json sinCuerpo = entrada;
    sinCuerpo["cuerpo"] = nullptr;
    linea = lineaDe(sinCuerpo);
    if (linea.size() <= maximo) return linea;
    json minima = json::object();
    for (const char* clave : {"n", "fecha", "status", "bytes", "sha256"}) minima[clave] = entrada.at(clave);
    minima["recortada"] = true;
    linea = lineaDe(minima);
    return linea.size() <= maximo ? linea : std::string();
}

}  // namespace

void Registro::anotar(const Peticion& p, const std::string& accion, const Respuesta& r,
                      const std::map<std::string, std::string>& cabeceras, bool conCuerpo) {
    json entrada{{"fecha", fechaTexto()},
                 {"metodo", p.metodo},
                 {"ruta", p.ruta},
                 {"consulta", p.consulta},
                 {"accion", accion},
                 {"cabeceras", cabeceras},
                 {"bytes", p.cuerpo.size()},
                 {"sha256", sha256Hex(p.cuerpo)},
                 {"cuerpo", conCuerpo ? cuerpoLegible(p.cuerpo) : nullptr},
                 {"status", r.status}};
    std::lock_guard bloqueo(mutex_);
    entrada["n"] = siguiente_++;
    escribir(lineaAcotada(entrada, opciones_.maximo));
    if (opciones_.enMemoria) entradas_.push_back(std::move(entrada));
}

// Appends `linea`, first rotating the file when the line would take it past
// its cap: ".1" becomes ".2" (the ".2" before goes), the file ".1".
void Registro::escribir(const std::string& linea) {
    if (linea.empty()) return;
    std::error_code error;
    const auto tamano = fs::file_size(fichero_, error);
    if (!error && tamano + linea.size() > opciones_.maximo) {
        const auto viejo = [this](int i) { return fs::path(fichero_.string() + "." + std::to_string(i)); };
        for (int i = viejos; i > 1; --i) fs::rename(viejo(i - 1), viejo(i), error);
        fs::rename(fichero_, viejo(1), error);
    }
    std::ofstream(fichero_, std::ios::app) << linea;
}

std::vector<nlohmann::json> Registro::entradas() const {
    std::lock_guard bloqueo(mutex_);
    return entradas_;
}

}  // namespace sorvenia::cuenta_local
