#pragma once
// What every end-to-end test of the test build needs: a fresh home and XDG
// folders, the local account service on a free port, the application
// started with chosen arguments, and its test channel (scripts run in a web
// view, screenshots kept in build/capturas/ for a person to look at). A
// test that failed leaves what it can for a person to read: its folder's
// logs, what each view showed and a picture of each window
// (build/e2e-fallos/, restos_e2e.h).

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "espera_e2e.h"
#include "limite_prueba.h"
#include "proceso.h"

namespace sorvenia::prueba {

inline constexpr const char* idPruebas = "es.sorvenia.tarvel.pruebas";
inline constexpr const char* cuentaClave = "clave@127.0.0.1";

std::optional<std::string> leer(const std::filesystem::path& archivo);

class AppE2E : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The local account service on a free port; `opciones` as its command
    // line takes them ("--fallar", "canjear=500"...). Points the test
    // build's "servidor" preference at it.
    void arrancarCuentaLocal(const std::vector<std::string>& opciones = {});
    // Ends the service and starts it again at the same address on the same
    // data: a restart, which forgets what the service kept in memory only.
    void reiniciarCuentaLocal();
    // Signs the customer of cuenta-local in before the application starts:
    // a key the service knows, in the keychain, and the customer record in
    // the preferences. Call before arrancarCuentaLocal().
    void entrarComoCliente();
    // Stores a design of the signed-in customer in cuenta-local's files.
    void guardarDiseno(const nlohmann::json& diseno);
    // Gives the signed-in customer one VPS of the account (id 7 at
    // 127.0.0.1, "vps-cuenta") and sends the application's ssh to the test's
    // OpenSSH server on `puerto` as `usuario`; call before
    // arrancarCuentaLocal().
    void darVpsDePrueba(int puerto, const std::string& usuario);
    // Puts `programas` (name → program) on the login PATH the application
    // sees, and sends claude to the stand-in model at `urlModelo` with a test
    // key; the machine's own claude settings and proxies stay out, so nothing
    // leaves 127.0.0.1. Call before arrancarAplicacion().
    void darClaudeDePrueba(const std::string& urlModelo,
                           const std::map<std::string, std::filesystem::path>& programas);
    // Sets these keys of the test build's preferences, the others kept; call
    // before arrancarAplicacion().
    void cambiarPreferencias(const nlohmann::json& cambios);
    // Makes the application's own waits (the saves at quitting...) `veces`
    // times the test's; call before arrancarAplicacion().
    void escalarEsperasApp(double veces);
    // Sets (or, with an empty value, takes out) variables of the
    // environment the test's programs are started with.
    void cambiarEntorno(const std::map<std::string, std::string>& cambios);
    // Starts the test build; its standard error goes to `errores` when given.
    void arrancarAplicacion(const std::vector<std::string>& argumentos = {}, const std::string& errores = {});

    // Runs a script in a web view of the application ("conectar",
    // "editor"...): {"ok": true, "valor": …} or {"ok": false, "error": …};
    // nothing when no answer came. Each order carries a number and only
    // the answer with that number is taken. It waits 20 s (times the wait
    // factor) for it, or, inside a polling wait (esperarQue), 5 s and never
    // past that wait's deadline: the wait's next look asks again.
    std::optional<nlohmann::json> orden(const std::string& cuerpo, const std::string& web = "conectar");
    // Its value; null when it failed.
    nlohmann::json valor(const std::string& cuerpo, const std::string& web);
    // A canvas tool run by the editor page, as an agent would; its text ("" when it failed).
    std::string herramienta(const std::string& nombre, const nlohmann::json& args = nlohmann::json::object());
    // Stores a design of the test page (mesas m1 and m2 «Contacto») under
    // `id` and `nombre`, version 1.
    void guardarDisenoDePrueba(const std::string& id, const std::string& nombre);
    // The same, then starts the application on it and waits for its canvas.
    void abrirDisenoGuardado(const std::string& id, const std::string& nombre);
    // From now on the editor page keeps every call of window.tarvel.app;
    // recibidosApp() gives them.
    void escucharApp();
    nlohmann::json recibidosApp();
    // A message as the editor page would send it to native code.
    void enviarDesdeElEditor(const nlohmann::json& mensaje);
    // The address the page in `web` reads as its own ("" when the order
    // failed).
    std::string direccion(const std::string& web);
    enum class Coincide { entera, parte };
    // Waits until the page in `web` is at `esperada` (the whole address, or
    // any address holding it as a part). When the wait runs out it says the
    // last address the page gave, the one the engine has for the view, and
    // whether the account service was asked for that path.
    bool esperarDireccion(const std::string& web, const std::string& esperada, Coincide como = Coincide::entera,
                          std::chrono::milliseconds limite = std::chrono::seconds(20),
                          const char* archivo = __builtin_FILE(), unsigned linea = __builtin_LINE());
    // What the channel says the application shows (vistas.json: its web
    // views and shown windows); nothing when it did not answer in 5 s
    // (times the wait factor).
    std::optional<nlohmann::json> vistas();
    // Asks the channel for a screenshot and keeps it in build/capturas/.
    bool capturar(const std::string& peticion, const std::string& nombre, const std::string& web = "conectar");
    // Asks the test build's main window for this size (it never goes below
    // its smallest); returns once the request is taken. The pages see the
    // new size a moment later.
    bool cambiarTamanoVentana(int ancho, int alto);
    // Where the view `web` sits in its window: {"x", "y", "w", "h"} in the
    // window's points, or null while it is not laid out.
    nlohmann::json marcoDe(const std::string& web);

    // The browser sign-in. The test build writes the link it would open
    // instead of opening it: the next one it writes ("" when none comes).
    std::string enlaceConectar();
    // Plays the browser: opens the sign-in link, answers the site's page with
    // `decision` ("permitir", "denegar") through its form as the page wrote
    // it (sitio_conexion.h) and gives the address the site sends the browser
    // back to.
    std::string decidirEnElNavegador(const std::string& enlace, const std::string& decision = "permitir");
    // Hands a URL over as the desktop would: a second start of the program,
    // which passes it to the running one and ends.
    void entregar(const std::string& url);
    // What a start of the test build beside the test's own did: its exit
    // status (nothing when it had not ended within 20 s, times the wait
    // factor) and what it printed.
    struct OtroArranque {
        std::optional<int> estado;
        std::string salida, errores;
    };
    // Starts the test build again with `argumentos`, as a person does from a
    // terminal while its window is open, with `cambios` applied to the test's
    // environment, and waits for it to end.
    OtroArranque arrancarOtraVez(const std::vector<std::string>& argumentos,
                                 const std::map<std::string, std::string>& cambios = {});
    // The addresses the test build handed the browser so far, one a line (it
    // records them instead of opening them).
    std::string enlacesAbiertos();

    static std::optional<std::string> claveGuardada();
    nlohmann::json preferencias();

    std::filesystem::path raiz_, canal_;
    std::vector<std::string> entorno_;
    std::string servidor_;
    std::unique_ptr<Proceso> cuentaLocal_, app_;
    std::unique_ptr<LimitePrueba> limite_;

private:
    // The order, waiting for its answer until `fin`.
    std::optional<nlohmann::json> ordenHasta(const std::string& cuerpo, const std::string& web, Instante fin);
    // A picture of what the channel's `peticion` names, copied to `destino`.
    bool pedirCaptura(const std::string& peticion, const std::filesystem::path& destino,
                      std::chrono::milliseconds limite);
    // For a failed test: its folder's logs, each view's address and text
    // and a picture of each window, under build/e2e-fallos/ (restos_e2e.h);
    // says where.
    void guardarRestos();
    void guardarLoQueSeVe(const std::filesystem::path& destino);
    // Whether the account service was asked for the path of `direccion`.
    std::string peticionesDe(const std::string& direccion);

    // "Suite.Case", as ctest names it.
    std::string nombrePrueba_;
    // How many orders were sent: the next one's number follows.
    unsigned long long ordenes_ = 0;
    // Where the application's standard error went ("" when to the test's).
    std::string erroresApp_;
    // How many starts arrancarOtraVez() made: each writes files of its own.
    int otrosArranques_ = 0;
    // For a test that failed: whether the application still ran, and the end
    // of what it wrote to its error file, which goes with the test's folder.
    void contarComoEstabaLaAplicacion();
};

}  // namespace sorvenia::prueba
