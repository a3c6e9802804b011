// The screen mirror: the device's screen taken with adb every cycle, shrunk
// to a 420-pixel-wide JPEG and handed to the page when it changed; the page
// also hears when the device comes and goes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <array>
#include <filesystem>
#include <limits>

#include "aplicaciones/adb_propio.h"
#include "aplicaciones/movil.h"
#include "comun/sistema/leer_fichero.h"
#include "plataforma/carpetas.h"
#include "plataforma/cripto.h"
#include "plataforma/descriptor.h"
#include "plataforma/imagen_acotada.h"
#include "plataforma/matar.h"
#include "plataforma/objeto_g.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;

constexpr int anchoEspejo = 420;
constexpr double pausaAndroid = 0.7;
constexpr double limiteCaptura = 15.0;
// A screen that could not be taken this many times in a row is said to be
// unreadable: one failure is a device busy for a moment.
constexpr int capturasFallidasAntesDeDecirlo = 3;
// A phone's screen is a few million pixels; a capture that declares more is
// not a screen.
constexpr std::int64_t maximoPixeles = 40'000'000;

// One `adb -s <serial> exec-out screencap -p` with its output written to
// `fichero` (no shell between). False when it failed, ran out of time or
// was stopped.
bool capturar(const fs::path& adb, const std::string& serial, const fs::path& fichero,
              const std::shared_ptr<ParadaEnVivo>& parada) {
    const auto turno = AdbPropio::Turno::pedir(adb);
    if (!turno || !(*turno)->comprobar()) return false;
    Descriptor destino(::open(fichero.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (destino.fd() < 0) return false;
    auto proceso = Proceso::lanzar(Lanzamiento{adb.string(),
                                               {"-s", serial, "exec-out", "screencap", "-p"},
                                               std::nullopt,
                                               std::nullopt,
                                               -1,
                                               destino.fd(),
                                               -1,
                                               true});
    destino.cerrar();
    if (!proceso) return false;
    if (!parada->registrar(*proceso)) Hijos::matar(*proceso);
    auto estado = (*proceso)->esperar(limiteCaptura);
    if (!estado) {
        Hijos::matar(*proceso);
        estado = (*proceso)->esperar(std::numeric_limits<double>::infinity());
        estado = -1;
    }
    parada->soltar(*proceso);
    return estado == 0 && !parada->parada();
}

// The device the mirror last told the page of.
class DispositivoContado {
public:
    // What to tell when `serial` (nothing: no device) is not the device told
    // last, the first listing included; `desconectado` when the device told
    // has gone.
    std::optional<EstadoMovil::Dispositivo> cambio(const std::optional<std::string>& serial) {
        if (contado_ && *contado_ == serial) return std::nullopt;
        const bool desconectado = contado_ && *contado_ && !serial;
        contado_ = serial;
        return EstadoMovil::Dispositivo{serial, desconectado};
    }

private:
    std::optional<std::optional<std::string>> contado_;
};

// Why there is no picture, as the mirror last told the page.
class MotivoContado {
public:
    // Adds the reason to `cambio` when `motivo` is not the one told last:
    // the sentence, or none once there is no reason any more. True when a
    // new reason was added.
    bool anotar(EstadoMovil::Espejo& cambio, const std::optional<std::string>& motivo) {
        if (motivo == contado_) return false;
        cambio.sinPantalla = EstadoMovil::SinPantalla{motivo};
        contado_ = motivo;
        return motivo.has_value();
    }

private:
    std::optional<std::string> contado_;
};

// The SDK a mirror can use, or what the folder found lacks.
struct SdkEspejo {
    std::optional<fs::path> sdk;
    std::optional<std::string> falta;
};

SdkEspejo buscarSdk(const Movil::Lugares& lugares) {
    auto sdk = Movil::elegirSdk(lugares.sdks);
    if (sdk) return {std::move(sdk), std::nullopt};
    return {std::nullopt, Movil::faltaSdk(lugares.sdks)};
}

}  // namespace

std::string Movil::textoEspejoSinSdk(const std::optional<std::string>& falta) {
    if (falta)
        return *falta +
               " Sin un SDK completo no puedo ver la pantalla: instala lo que falta desde Android Studio (Tools › SDK "
               "Manager), o indica en ANDROID_HOME la carpeta de un SDK completo.";
    return "No encuentro el SDK de Android, y sin él no puedo ver la pantalla. Instala Android Studio "
           "(developer.android.com/studio), que lo trae con el emulador; si ya tienes el SDK en otra carpeta, indícala "
           "en ANDROID_HOME.";
}

std::string Movil::textoEspejoSinCaptura(std::string_view serial) {
    return "No consigo la pantalla de " + std::string(serial) +
           ": si es un teléfono, desbloquéalo y comprueba que sigue aceptada la depuración USB. Lo sigo intentando.";
}

std::optional<std::string> Movil::reducir(std::string_view imagen, int ancho) {
    if (ancho <= 0) return std::nullopt;
    const auto leida = decodificarAcotada(imagen, maximoPixeles, [ancho](int w, int h) -> std::optional<std::pair<int, int>> {
        if (w <= 0 || h <= 0) return std::nullopt;
        const auto alto = static_cast<int>(static_cast<std::int64_t>(h) * ancho / w);
        return std::pair{ancho, std::max(alto, 1)};
    });
    if (!leida || !leida->imagen) return std::nullopt;
    GdkPixbuf* pixbuf = leida->imagen.get();
    Ref<GdkPixbuf> plana;
    // JPEG has no alpha: the picture is laid on black first.
    if (gdk_pixbuf_get_has_alpha(pixbuf)) {
        plana = Ref<GdkPixbuf>::adoptar(gdk_pixbuf_composite_color_simple(
            pixbuf, gdk_pixbuf_get_width(pixbuf), gdk_pixbuf_get_height(pixbuf), GDK_INTERP_BILINEAR, 255, 8, 0, 0));
        if (!plana) return std::nullopt;
        pixbuf = plana.get();
    }
    gchar* bytes = nullptr;
    gsize largo = 0;
    GError* crudo = nullptr;
    const gboolean hecho =
        gdk_pixbuf_save_to_buffer(pixbuf, &bytes, &largo, "jpeg", &crudo, "quality", "78", nullptr);
    const ErrorG error(crudo);
    const TextoG propio(bytes);
    if (!hecho || bytes == nullptr) return std::nullopt;
    return std::string(bytes, largo);
}

void Movil::empezarEspejo(Plataforma plataforma) {
    if (cerrado_) return;
    // iPhone screens come from the simulator, which only exists on a Mac;
    // an Android mirror already running goes on.
    if (plataforma != Plataforma::android) {
        enviar({EstadoMovil::Aviso{std::string(textoSoloMac)}});
        return;
    }
    pararEspejo();
    paradaEspejo_ = std::make_shared<ParadaEnVivo>();
    espejo_ = lanzar(bucleEspejo(weak_from_this(), paradaEspejo_));
}

void Movil::pararEspejo() {
    espejo_.cancelar();
    espejo_ = {};
    if (paradaEspejo_) paradaEspejo_->parar();
    paradaEspejo_.reset();
}

Tarea<void> Movil::bucleEspejo(std::weak_ptr<Movil> debil, std::shared_ptr<ParadaEnVivo> parada) {
    const AdbPropio::Uso uso;
    // The screenshot lives in a private folder (other local users must not
    // see the user's app), removed with everything in it when the loop ends.
    auto carpeta = CarpetaTemporal::crear("sorvenia-code-pantalla-");
    if (!carpeta) co_return;
    const auto id = uuid();
    const fs::path fichero = carpeta->ruta() / ("sorvenia-code-pantalla-" + (id ? id->substr(0, 8) : "espejo") + ".png");
    const auto enviar = [&debil, &parada](EstadoMovil estado) {
        if (const auto movil = debil.lock(); movil && !parada->parada()) movil->enviar(estado);
    };
    // Only the SDK is needed here: found without running its tools, and
    // looked for again each cycle until there is one.
    std::optional<fs::path> sdk;
    // An unchanged screen is recognised by its bytes' hash and not sent again.
    std::optional<std::array<std::uint8_t, 32>> ultimo;
    DispositivoContado contado;
    MotivoContado motivoContado;
    int fallidas = 0;  // captures of the device listed that failed in a row
    for (;;) {
        if (parada->parada()) co_return;
        EstadoMovil::Espejo cambio;
        std::optional<std::string> serial;
        std::optional<std::string> motivo;
        if (!sdk) {
            auto buscado = co_await enSegundoPlano([lugares = lugares()] { return buscarSdk(lugares); });
            sdk = std::move(buscado.sdk);
            if (!sdk) motivo = textoEspejoSinSdk(buscado.falta);
        }
        if (sdk) {
            auto dispositivo = co_await dispositivoAndroid(*sdk);
            if (dispositivo) {
                serial = std::move(*dispositivo);
                // A device that goes leaves no frame behind, and one that
                // comes (back) sends its screen even when it is the last one.
                if (auto nuevo = contado.cambio(serial)) {
                    cambio.dispositivo = std::move(nuevo);
                    ultimo.reset();
                    fallidas = 0;
                }
                if (!serial) motivo = std::string(textoEspejoSinDispositivo);
                else if (fallidas >= capturasFallidasAntesDeDecirlo) motivo = textoEspejoSinCaptura(*serial);
            } else {
                // The refused device bridge's sentence.
                motivo = dispositivo.fallo().mensaje;
            }
        }
        // A reason takes the last frame's place on the page: the screen that
        // follows it is sent even when it is that frame again.
        if (motivoContado.anotar(cambio, motivo)) ultimo.reset();
        if (cambio.dispositivo || cambio.sinPantalla) enviar({std::move(cambio)});
        if (serial && !parada->parada()) {
            const fs::path adb = *sdk / "platform-tools/adb";
            const auto marco = co_await enSegundoPlano([adb, serial = *serial, fichero, parada]() -> std::optional<std::string> {
                if (!capturar(adb, serial, fichero, parada)) return std::nullopt;
                return leerFichero(fichero);
            });
            fallidas = marco ? 0 : fallidas + 1;
            if (marco && sha256(*marco) != ultimo && !parada->parada()) {
                auto jpeg = co_await enSegundoPlano([&marco] { return reducir(*marco, anchoEspejo); });
                if (jpeg) {
                    enviar({EstadoMovil::Pantalla{std::move(*jpeg), Plataforma::android}});
                    ultimo = sha256(*marco);
                }
            }
        }
        co_await dormir(pausaAndroid);
    }
}

}  // namespace sorvenia
