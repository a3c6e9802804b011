#include "registro.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "utiles.h"

namespace sorvenia::cuenta_local {
namespace {

using nlohmann::json;

constexpr std::size_t cuerpoMaximoEnRegistro = 1024 * 1024;

// What the log writes for a credential's value: that one came, not what.
constexpr const char* oculto = "…";

// The query items that carry a secret the service hands out or checks: the
// panel's one-time link (token), the sign-in link's (invitacion, challenge,
// state), the redeem's (code, verificador), and a key however it is sent.
constexpr std::array<std::string_view, 7> consultaSecreta{"token", "invitacion",  "challenge", "state",
                                                          "code",  "verificador", "clave"};

// The actions whose body carries the sign-in's secrets (its challenge, the
// form's one-time secret, the code and its verifier): never logged.
constexpr std::array<std::string_view, 3> cuerpoSecreto{"invitacion", "conectar", "canjear"};

bool esDe(const auto& nombres, std::string_view nombre) {
    return std::ranges::any_of(nombres, [&](std::string_view n) { return igualSinMayusculas(n, nombre); });
}

json consultaSinSecretos(std::map<std::string, std::string> consulta) {
    for (auto& [nombre, valor] : consulta)
        if (esDe(consultaSecreta, nombre)) valor = oculto;
    return consulta;
}

// "Bearer …": the scheme, when the value names one, and not the key.
json cabecerasSinSecretos(std::map<std::string, std::string> cabeceras) {
    if (const auto a = cabeceras.find("Authorization"); a != cabeceras.end()) {
        const auto espacio = a->second.find(' ');
        a->second = espacio == std::string::npos ? oculto : a->second.substr(0, espacio + 1) + oculto;
    }
    return cabeceras;
}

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
                 {"consulta", consultaSinSecretos(p.consulta)},
                 {"accion", accion},
                 {"cabeceras", cabecerasSinSecretos(cabeceras)},
                 {"bytes", p.cuerpo.size()},
                 {"sha256", sha256Hex(p.cuerpo)},
                 {"cuerpo", conCuerpo && !esDe(cuerpoSecreto, accion) ? cuerpoLegible(p.cuerpo) : nullptr},
                 {"status", r.status}};
    std::lock_guard bloqueo(mutex_);
    entrada["n"] = siguiente_++;
    if (const std::string linea = lineaAcotada(entrada, opciones_.maximo); !linea.empty()) fichero_.anadir(linea);
}

}  // namespace sorvenia::cuenta_local
