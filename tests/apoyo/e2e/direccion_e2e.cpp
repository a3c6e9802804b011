// Where a page of the test build is, and a wait on it that, when it runs
// out, tells what was seen: the page's last address, the engine's address
// for the view, and whether the account service was asked for the path.

#include <iostream>
#include <sstream>
#include <string_view>

#include "app_e2e.h"

namespace sorvenia::prueba {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The path of an address ("/panel/gracias.php" of
// "http://127.0.0.1:4321/panel/gracias.php?x=1"); a path given alone stays.
std::string rutaDeDireccion(std::string_view direccion) {
    if (const auto esquema = direccion.find("://"); esquema != std::string_view::npos) {
        const auto barra = direccion.find('/', esquema + 3);
        direccion = barra == std::string_view::npos ? std::string_view("/") : direccion.substr(barra);
    }
    // Query and fragment are cut: "/a?x=1#f" gives "/a".
    return std::string(direccion.substr(0, direccion.find_first_of("?#")));
}

std::string direccionSegunElMotor(const std::optional<json>& vistas, const std::string& web) {
    if (!vistas) return "(la aplicación no lo ha dicho)";
    // A reply without "webs" skips the loop and ends in the "no such view" text.
    for (const json& vista : vistas->value("webs", json::array()))
        if (vista.value("nombre", "") == web) {
            const json direccion = vista.value("direccion", json());
            // A null or other non-string address is reported as "(ninguna)".
            return direccion.is_string() ? direccion.get<std::string>() : "(ninguna)";
        }
    return "(no hay vista «" + web + "»)";
}

}  // namespace

std::string AppE2E::direccion(const std::string& web) {
    // `valor` runs the script in the view's page; a non-string result (no answer) gives "".
    const json d = valor("return location.href;", web);
    return d.is_string() ? d.get<std::string>() : "";
}

bool AppE2E::esperarDireccion(const std::string& web, const std::string& esperada, Coincide como,
                              std::chrono::milliseconds limite, const char* archivo, unsigned linea) {
    // Keeps the last non-empty address seen, so a page that stops answering near the end still
    // reports what it showed.
    std::string vista;
    const bool llego = esperarQue(
        [&] {
            const std::string actual = direccion(web);
            if (!actual.empty()) vista = actual;
            return como == Coincide::entera ? actual == esperada : actual.find(esperada) != std::string::npos;
        },
        limite, archivo, linea);
    // When the wait runs out, `esperarQue` has already said where; these lines add what was seen.
    if (llego) return true;
    std::cerr << "«" << web << "» no ha llegado a " << esperada << ".\n"
              << "  La última dirección que dio su página: " << (vista.empty() ? "(ninguna)" : vista) << "\n"
              << "  La que el motor tiene para la vista: " << direccionSegunElMotor(vistas(), web) << "\n"
              << "  " << peticionesDe(esperada) << "\n";
    return false;
}

std::string AppE2E::peticionesDe(const std::string& direccion) {
    if (!cuentaLocal_) return "El servicio de cuenta no estaba en marcha.";
    const std::string ruta =
        rutaDeDireccion(direccion.starts_with(servidor_) ? direccion.substr(servidor_.size()) : direccion);
    // A missing log reads as empty, which gives zero requests.
    std::istringstream lineas(leer(raiz_ / "cuenta-local/registro.jsonl").value_or(""));
    int veces = 0;
    json ultima;
    for (std::string linea; std::getline(lineas, linea);) {
        const json entrada = json::parse(linea, nullptr, false);
        // Lines that do not parse, or that are for another path, are skipped; the last match is
        // reported.
        if (!entrada.is_object() || entrada.value("ruta", "") != ruta) continue;
        ++veces;
        ultima = entrada;
    }
    if (veces == 0) return "El servicio de cuenta no ha recibido ninguna petición de " + ruta + ".";
    return "El servicio de cuenta recibió " + std::to_string(veces) + " petición(es) de " + ruta +
           "; la última a las " + ultima.value("fecha", "?") + ", con la consulta " +
           ultima.value("consulta", json::object()).dump() + " y el estado " +
           std::to_string(ultima.value("status", 0)) + ".";
}

}  // namespace sorvenia::prueba
