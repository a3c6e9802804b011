// The editor page's "app" messages made from a mobile project's states: what
// this computer offers, the build, notices, the device and the mirror, each
// with the keys and the words the mobile panel reads.

#include "aplicaciones/gui/mensajes_movil.h"

#include <gtest/gtest.h>

namespace sorvenia {
namespace {

using Json = nlohmann::json;
using E = EstadoMovil;
constexpr auto android = PlataformaMovil::android;
constexpr auto ios = PlataformaMovil::ios;

// {"entorno": ...} with nothing found, every key the panel always reads
// with no value, and `hallado` laid over it.
Json entorno(const Json& hallado) {
    Json e = {{"xcode", nullptr}, {"android", false},   {"avds", Json::array()}, {"jdk", false},
              {"sdk", nullptr},   {"jdkRuta", nullptr}, {"studio", false},       {"plataforma", "linux"}};
    if (hallado.is_object()) e.update(hallado);
    return {{"entorno", std::move(e)}};
}

TEST(MensajesMovil, CadaEstadoConLasClavesQueLeeLaPagina) {
    const std::string sinDispositivo = "No hay ningún emulador ni teléfono Android listo.";
    const std::string ajeno = "Otra cuenta de este ordenador tiene un servidor de adb en el puerto 5037.";
    const struct {
        EstadoMovil estado;
        Json movil;  // what goes inside {"movil": ...}
    } casos[] = {
        // Nothing found: every key the panel always reads, with no value.
        {{E::Entorno{}}, entorno({})},
        // An SDK a build can use, with a ready device.
        {{E::Entorno{{.sdk = "/home/ana/Android/Sdk",
                      .jdk = "/opt/android-studio/jbr",
                      .avds = {"Pixel_8", "Tablet"},
                      .dispositivoAndroid = "emulator-5554",
                      .studio = true}}},
         entorno({{"android", true},
                  {"avds", {"Pixel_8", "Tablet"}},
                  {"jdk", true},
                  {"sdk", "/home/ana/Android/Sdk"},
                  {"jdkRuta", "/opt/android-studio/jbr"},
                  {"studio", true},
                  {"dispositivoAndroid", "emulator-5554"}})},
        // A folder with part of an SDK says what it lacks; a refused device
        // bridge says why.
        {{E::Entorno{{.sdkFalta = "Faltan las build-tools en /usr/lib/android-sdk."}}},
         entorno({{"sdkFalta", "Faltan las build-tools en /usr/lib/android-sdk."}})},
        {{E::Entorno{{.sdk = "/sdk", .adb = ajeno}}}, entorno({{"android", true}, {"sdk", "/sdk"}, {"adb", ajeno}})},
        // Xcode and a simulator, as a Mac would find them.
        {{E::Entorno{{.xcode = "Xcode 16.2", .iphone = EntornoMovil::Simulador{"A1-B2", "iPhone 16", true}}}},
         entorno(
             {{"xcode", "Xcode 16.2"}, {"iphone", {{"udid", "A1-B2"}, {"nombre", "iPhone 16"}, {"encendido", true}}}})},
        {{E::Aviso{"Ya se está compilando la app: espera a que termine."}},
         {{"aviso", "Ya se está compilando la app: espera a que termine."}}},
        {{E::Aviso{"Descarga Android Studio en https://developer.android.com/studio",
                   "https://developer.android.com/studio"}},
         {{"aviso", "Descarga Android Studio en https://developer.android.com/studio"},
          {"enlace", "https://developer.android.com/studio"}}},
        {{E::Compilando{android}}, {{"compilando", "android"}}},
        {{E::Compilando{ios}}, {{"compilando", "ios"}}},
        {{E::Linea{"BUILD SUCCESSFUL in 3s"}}, {{"linea", "BUILD SUCCESSFUL in 3s"}}},
        {{E::Compilado{android, true, "Abierta en el emulador."}},
         {{"compilado", "android"}, {"ok", true}, {"texto", "Abierta en el emulador."}}},
        {{E::Compilado{android, false, "Todavía no hay proyecto de Android (android/gradlew)."}},
         {{"compilado", "android"}, {"ok", false}, {"texto", "Todavía no hay proyecto de Android (android/gradlew)."}}},
        // The emulator a build started, once booted.
        {{E::Dispositivo{"emulator-5554"}}, {{"dispositivo", "emulator-5554"}}},
        // The mirror's looks: the device alone, the device gone with the
        // reason there is no picture, back with the reason over, and a
        // reason alone.
        {{E::Espejo{E::Dispositivo{"R58"}, std::nullopt}}, {{"dispositivo", "R58"}}},
        {{E::Espejo{E::Dispositivo{std::nullopt, true}, E::SinPantalla{sinDispositivo}}},
         {{"dispositivo", nullptr},
          {"desconectado", "El dispositivo se ha desconectado."},
          {"sinPantalla", sinDispositivo}}},
        {{E::Espejo{E::Dispositivo{"R58"}, E::SinPantalla{std::nullopt}}},
         {{"dispositivo", "R58"}, {"sinPantalla", nullptr}}},
        {{E::Espejo{E::Dispositivo{std::nullopt}, std::nullopt}}, {{"dispositivo", nullptr}}},
        {{E::Espejo{std::nullopt, E::SinPantalla{ajeno}}}, {{"sinPantalla", ajeno}}},
        {{E::Espejo{std::nullopt, E::SinPantalla{std::nullopt}}}, {{"sinPantalla", nullptr}}},
        // A frame: the JPEG's bytes as a data URL, whatever bytes they are.
        {{E::Pantalla{std::string("\xff\xd8\xff\xe0", 4), android}},
         {{"pantalla", "data:image/jpeg;base64,/9j/4A=="}, {"plataforma", "android"}}},
        {{E::Pantalla{std::string("\x00\xfb", 2), android}},
         {{"pantalla", "data:image/jpeg;base64,APs="}, {"plataforma", "android"}}},
    };
    for (const auto& c : casos) EXPECT_EQ(mensajeMovil(c.estado), Json({{"movil", c.movil}})) << c.movil.dump();
}

}  // namespace
}  // namespace sorvenia
