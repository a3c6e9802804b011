/*
 * Builds the mobile panel's JSON from an EstadoMovil. mensajeMovil visits the variant and wraps
 * the matching cuerpo overload's object under "movil". Each optional field becomes either null or
 * a missing key, depending on which key it is.
 */
#include "aplicaciones/gui/mensajes_movil.h"

#include <cstdint>
#include <span>

#include "plataforma/cripto.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;
using E = EstadoMovil;

// What the panel shows when the device it showed has gone.
constexpr const char* textoDesconectado = "El dispositivo se ha desconectado.";

const char* nombre(PlataformaMovil plataforma) { return plataforma == PlataformaMovil::android ? "android" : "ios"; }

template <class T>
Json oNulo(const std::optional<T>& valor) {
    // An empty optional becomes an explicit null, so the key is always present.
    return valor ? Json(*valor) : Json(nullptr);
}

Json rutaONula(const std::optional<std::filesystem::path>& ruta) { return ruta ? Json(ruta->string()) : Json(nullptr); }

Json cuerpo(const E::Entorno& estado) {
    const EntornoMovil& e = estado.entorno;
    // "android" and "jdk" only tell presence, while "sdk" and "jdkRuta" carry the paths or null;
    // "plataforma" is always "linux" here.
    Json j = {
        {"xcode", oNulo(e.xcode)}, {"android", e.sdk.has_value()}, {"avds", e.avds},     {"jdk", e.jdk.has_value()},
        {"sdk", rutaONula(e.sdk)}, {"jdkRuta", rutaONula(e.jdk)},  {"studio", e.studio}, {"plataforma", "linux"},
    };
    if (e.iphone)
        j["iphone"] = {{"udid", e.iphone->udid}, {"nombre", e.iphone->nombre}, {"encendido", e.iphone->encendido}};
    if (e.sdkFalta) j["sdkFalta"] = *e.sdkFalta;
    if (e.dispositivoAndroid) j["dispositivoAndroid"] = *e.dispositivoAndroid;
    if (e.adb) j["adb"] = *e.adb;
    return {{"entorno", std::move(j)}};
}

Json cuerpo(const E::Aviso& e) {
    Json m = {{"aviso", e.texto}};
    if (e.enlace) m["enlace"] = *e.enlace;
    return m;
}

Json cuerpo(const E::Compilando& e) { return {{"compilando", nombre(e.plataforma)}}; }

Json cuerpo(const E::Linea& e) { return {{"linea", e.texto}}; }

Json cuerpo(const E::Compilado& e) { return {{"compilado", nombre(e.plataforma)}, {"ok", e.ok}, {"texto", e.texto}}; }

Json cuerpo(const E::Dispositivo& e) {
    Json m = {{"dispositivo", oNulo(e.serial)}};
    // The panel gets the sentence to show rather than a flag; the key is absent while the device
    // is still there.
    if (e.desconectado) m["desconectado"] = textoDesconectado;
    return m;
}

Json cuerpo(const E::Espejo& e) {
    // A device change and a reason share one object: a device gone with a reason gives
    // {"dispositivo": null, "desconectado": "...", "sinPantalla": "..."}, and a reason that is
    // over sends "sinPantalla": null.
    Json m = e.dispositivo ? cuerpo(*e.dispositivo) : Json::object();
    if (e.sinPantalla) m["sinPantalla"] = oNulo(e.sinPantalla->motivo);
    return m;
}

Json cuerpo(const E::Pantalla& e) {
    // The JPEG bytes are read as unsigned for base64 and sent as a data URL the page can use as an
    // image source.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(e.jpeg.data());
    return {{"pantalla", "data:image/jpeg;base64," + base64(std::span(bytes, e.jpeg.size()))},
            {"plataforma", nombre(e.plataforma)}};
}

}  // namespace

Json mensajeMovil(const EstadoMovil& estado) {
    return {{"movil", std::visit([](const auto& e) { return cuerpo(e); }, estado.valor)}};
}

}  // namespace sorvenia
