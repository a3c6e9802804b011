// Deploying an app project to a VPS for real: the archive and the scripts
// uploaded over ssh to the tests' own OpenSSH server, whose /root, /srv and
// what it writes in /etc are folders of the test, and the deploy script run
// there with the real node, npm, tar and curl; systemctl, nginx and certbot
// are stand-ins of the test (programas_vps.h).
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "aplicaciones/proyecto_aplicacion.h"
#include "espera.h"
#include "aplicaciones/publicar_vps_lanzador.h"
#include "plataforma/http.h"
#include "plataforma/identidad.h"
#include "plataforma/modo_prueba.h"
#include "plataforma/tarea.h"
#include "programas_vps.h"
#include "puertos_prueba.h"
#include "servidores/acceso_vps.h"
#include "servidores/identidad_ssh.h"
#include "servidor_http_prueba.h"
#include "sshd_prueba.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

void escribir(const fs::path& archivo, const std::string& texto, fs::perms permisos = fs::perms(0644)) {
    fs::create_directories(archivo.parent_path());
    std::ofstream(archivo, std::ios::binary) << texto;
    fs::permissions(archivo, permisos);
}

std::string leer(const fs::path& f) {
    std::ifstream e(f, std::ios::binary);
    return {std::istreambuf_iterator<char>(e), std::istreambuf_iterator<char>()};
}

unsigned modo(const fs::path& f) {
    struct stat info {};
    return ::stat(f.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// The owner of a file or folder itself (a link is not followed).
std::optional<uid_t> propietario(const fs::path& f) {
    struct stat info {};
    if (::lstat(f.c_str(), &info) != 0) return std::nullopt;
    return info.st_uid;
}

// The unit's lines that keep an app to its own user and sandbox.
std::vector<std::string> lineasDeUsuario(const std::string& usuario, const std::string& carpeta) {
    return {"User=" + usuario,          "Group=" + usuario,          "NoNewPrivileges=yes",
            "PrivateTmp=yes",           "ProtectSystem=strict",      "ReadWritePaths=" + carpeta,
            "ProtectHome=yes",          "ProtectKernelTunables=yes", "ProtectKernelModules=yes",
            "ProtectControlGroups=yes", "RestrictSUIDSGID=yes",      "LockPersonality=yes",
            "RestrictRealtime=yes",     "CapabilityBoundingSet=",    "AmbientCapabilities="};
}

void esperarLineas(const std::string& unidad, const std::vector<std::string>& lineas) {
    for (const auto& l : lineas) EXPECT_NE(unidad.find("\n" + l + "\n"), std::string::npos) << l << "\n" << unidad;
}

// The user id a process runs as (its real uid), from /proc.
std::optional<uid_t> uidDeProceso(const fs::path& archivoPid) {
    const std::string pid = leer(archivoPid);
    std::ifstream e("/proc/" + std::string(pid.begin(), std::find(pid.begin(), pid.end(), '\n')) + "/status");
    std::string linea;
    while (std::getline(e, linea))
        if (linea.rfind("Uid:", 0) == 0) return static_cast<uid_t>(std::stoul(linea.substr(4)));
    return std::nullopt;
}

class DespliegueVPS : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string plantilla = (fs::temp_directory_path() / "despliegue-vps-XXXXXX").string();
        ASSERT_NE(::mkdtemp(plantilla.data()), nullptr);
        raiz_ = plantilla;
        for (const char* c : {"casa", "config", "runtime", "servidor", "programas", "proyectos"})
            fs::create_directories(raiz_ / c);
        fs::permissions(raiz_ / "runtime", fs::perms(0700));
        ::setenv("HOME", (raiz_ / "casa").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (raiz_ / "config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (raiz_ / "runtime").c_str(), 1);
        fijarIdAplicacion("es.sorvenia.tarvel.pruebas");
        ModoPrueba::activar();

        prueba::escribirProgramasVPS(raiz_ / "programas");
    }
    static void TearDownTestSuite() {
        prueba::pararAppsVPS(raiz_ / "programas");
        sshd_.reset();
        std::error_code ec;
        fs::remove_all(raiz_, ec);
    }

    void SetUp() override {
        if (!sshd_) {
            sshd_ = prueba::SshdPrueba::arrancar("clave", motivo_,
                                                 prueba::RaizServidor{raiz_ / "servidor", raiz_ / "programas"});
            if (sshd_) sshd_->apuntarAplicacion();
        }
        if (!sshd_) GTEST_SKIP() << motivo_;
    }

    // A VPS record pointing at the test's server, with the key installed.
    static void conectar(std::int64_t servicio) {
        ASSERT_TRUE(esperarEnBucle(IdentidadSSH::prepararFuera(servicio, "127.0.0.1")).ok());
        ASSERT_TRUE(esperarEnBucle(AccesoVPS::instalarLlave(servicio, "clave")).ok());
    }

    // A small Node app: "/" says hello, "/salud" answers 200.
    static fs::path proyecto(const std::string& nombre) {
        const fs::path carpeta = raiz_ / "proyectos" / nombre;
        // Its install script notes who ran it, as a dependency's could do
        // anything with those rights.
        escribir(carpeta / "package.json",
                 R"({"name":"app","version":"1.0.0","private":true,)"
                 R"("scripts":{"preinstall":"id -u > instalado-por","start":"node servidor.js"}})");
        escribir(carpeta / "servidor.js",
                 "const http = require('node:http');\n"
                 "http.createServer((q, r) => { r.writeHead(200); r.end(q.url === '/salud' ? 'ok' : 'hola ' + "
                 "process.env.CLAVE); }).listen(Number(process.env.PORT), process.env.HOST);\n");
        escribir(carpeta / ".env", "CLAVE=secreta\n");
        escribir(carpeta / ".env.local", "NO=subir\n");
        escribir(carpeta / "datos" / "clientes.json", "[]");
        return carpeta;
    }

    // A user of the test's server (its /etc/passwd is the overlay's own copy
    // once something was added there).
    static std::optional<uid_t> usuarioDelServidor(const std::string& nombre) {
        std::istringstream passwd(leer(raiz_ / "servidor" / "etc" / "passwd"));
        std::string linea;
        while (std::getline(passwd, linea)) {
            std::vector<std::string> campos;
            std::istringstream l(linea);
            for (std::string c; std::getline(l, c, ':');) campos.push_back(c);
            if (campos.size() >= 7 && campos[0] == nombre) {
                EXPECT_EQ(campos[6], "/usr/sbin/nologin") << linea;
                return static_cast<uid_t>(std::stoul(campos[2]));
            }
        }
        return std::nullopt;
    }

    // Runs the deploy script, keeping the lines it streamed.
    struct Corrida {
        std::int32_t estado = -1;
        std::string salida;
        std::vector<std::string> lineas;
        std::optional<json> respuesta;
    };
    static Corrida correr(const ProyectoAplicacion& p, std::int64_t servicio, std::vector<std::string> args) {
        auto lineas = std::make_shared<std::pair<std::mutex, std::vector<std::string>>>();
        auto [estado, salida] = esperarEnBucle(p.servidorSh(servicio, std::move(args), [lineas](const std::string& l) {
            std::lock_guard g(lineas->first);
            lineas->second.push_back(l);
        }));
        Corrida c{estado, salida, {}, ProyectoAplicacion::resultado(salida)};
        std::lock_guard g(lineas->first);
        c.lineas = lineas->second;
        return c;
    }

    // Records `tomado`, a port another program holds, as app `s`'s port,
    // then uploads project `p` and deploys it: the deploy says the port is
    // taken and moves the app, which answers on its new port. `remoto` is
    // the upload, for a later deploy.
    static void desplegarSobrePuertoAjeno(const ProyectoAplicacion& p, std::int64_t servicio, const std::string& s,
                                          const std::string& tomado, std::string& remoto) {
        const auto [puesto, salida] = esperarEnBucle(AccesoVPS::remoto(
            servicio, "bash -s",
            "set -e; mkdir -p /srv/tarvel-apps/" + s + "; printf " + tomado + " >/srv/tarvel-apps/" + s + "/puerto\n"));
        ASSERT_TRUE(puesto) << salida;
        auto paquete = p.paquete();
        ASSERT_TRUE(paquete.ok()) << paquete.fallo().mensaje;
        const auto subido = esperarEnBucle(p.subir(servicio, paquete->archivo));
        ASSERT_TRUE(subido.ok()) << subido.fallo().mensaje;
        remoto = *subido;
        const auto corrida =
            correr(p, servicio, {"desplegar", s, remoto, s + ".ejemplo.es", "ana@ejemplo.es", "20260101-120000"});
        ASSERT_EQ(corrida.estado, 0) << corrida.salida;
        EXPECT_NE(corrida.salida.find("Otro programa ocupa el puerto " + tomado + ": se prueba con otro."),
                  std::string::npos)
            << corrida.salida;
        const std::string puerto = leer(raiz_ / "servidor" / "srv" / "tarvel-apps" / s / "puerto");
        EXPECT_NE(puerto, tomado);
        PeticionHTTP pregunta;
        pregunta.url = "http://127.0.0.1:" + puerto + "/";
        pregunta.tiempoLimite = 10;
        const auto hola = pedir(pregunta);
        ASSERT_TRUE(hola);
        EXPECT_EQ(hola->cuerpo.rfind("hola ", 0), 0u) << hola->cuerpo;
    }

    static inline fs::path raiz_;
    static inline std::unique_ptr<prueba::SshdPrueba> sshd_;
    static inline std::string motivo_;
};

TEST_F(DespliegueVPS, SubePlaneaDespliegaYVuelveConUnNombreConBlancosYComillas) {
    const std::int64_t servicio = 61;
    conectar(servicio);
    const std::string nombre = "mi app 'dos'";
    const ProyectoAplicacion p(proyecto(nombre));
    const fs::path subida = raiz_ / "servidor" / "root" / "tarvel-subida";

    // A script that is not there yet.
    const auto antes = correr(p, servicio, {"estado", nombre});
    EXPECT_NE(antes.estado, 0);
    EXPECT_NE(antes.salida.find("No such file"), std::string::npos) << antes.salida;

    auto paquete = p.paquete();
    ASSERT_TRUE(paquete.ok()) << paquete.fallo().mensaje;
    const auto remoto = esperarEnBucle(p.subir(servicio, paquete->archivo));
    ASSERT_TRUE(remoto.ok()) << remoto.fallo().mensaje;
    EXPECT_EQ(*remoto, "/root/tarvel-subida/mi app 'dos'.tgz");
    EXPECT_EQ(modo(subida), 0700u);
    EXPECT_EQ(modo(subida / "servidor.sh"), 0700u);
    EXPECT_TRUE(fs::exists(subida / "copia-datos.mjs"));
    EXPECT_EQ(leer(subida / "mi app 'dos'.tgz"), leer(paquete->archivo));
    EXPECT_EQ(leer(subida / "mi app 'dos'.env"), "CLAVE=secreta\n");
    EXPECT_EQ(modo(subida / "mi app 'dos'.env"), 0600u);

    const auto estado = correr(p, servicio, {"estado", nombre});
    EXPECT_EQ(estado.estado, 0) << estado.salida;
    EXPECT_EQ(estado.respuesta, (json{{"ok", true}, {"activo", false}, {"version", ""}}));

    const auto plan = correr(p, servicio, {"plan", nombre, *remoto, "app.ejemplo.es", "ana@ejemplo.es"});
    EXPECT_EQ(plan.estado, 0) << plan.salida;
    ASSERT_TRUE(plan.respuesta.has_value()) << plan.salida;
    EXPECT_EQ((*plan.respuesta)["error"], "");
    EXPECT_NE(std::find(plan.lineas.begin(), plan.lineas.end(), "Revisando Node.js…"), plan.lineas.end());

    const auto primera =
        correr(p, servicio, {"desplegar", nombre, *remoto, "app.ejemplo.es", "ana@ejemplo.es", "20260101-120000"});
    ASSERT_EQ(primera.estado, 0) << primera.salida;
    ASSERT_TRUE(primera.respuesta.has_value()) << primera.salida;
    EXPECT_EQ((*primera.respuesta)["ok"], true);
    EXPECT_EQ((*primera.respuesta)["url"], "https://app.ejemplo.es/");
    EXPECT_EQ(primera.lineas.back().rfind("RESULTADO ", 0), 0u);

    // On the server: the app with its .env and without what never travels,
    // nginx pointed at it for the domain, the certificate asked for.
    const fs::path app = raiz_ / "servidor" / "srv" / "tarvel-apps" / "mi-app-dos";
    EXPECT_EQ(leer(app / "actual" / ".env"), "CLAVE=secreta\n");
    EXPECT_FALSE(fs::exists(app / "versiones" / "20260101-120000" / ".env.local"));
    EXPECT_TRUE(fs::is_symlink(app / "actual" / "datos"));
    const std::string sitio = leer(raiz_ / "servidor" / "etc" / "nginx" / "conf.d" / "tarvel-app-mi-app-dos.conf");
    EXPECT_NE(sitio.find("server_name app.ejemplo.es;"), std::string::npos) << sitio;
    const std::string puerto = leer(app / "puerto");
    EXPECT_NE(sitio.find("proxy_pass http://127.0.0.1:" + puerto + ";"), std::string::npos) << sitio;
    EXPECT_NE(leer(raiz_ / "programas" / "certbot.log").find("-m ana@ejemplo.es -d app.ejemplo.es"), std::string::npos);
    // The machine's own folders were never the server's.
    EXPECT_FALSE(fs::exists("/etc/nginx/conf.d/tarvel-app-mi-app-dos.conf"));
    EXPECT_FALSE(fs::exists("/srv/tarvel-apps/mi-app-dos"));

    // The app has a system user of its own: it owns the app's folder, data
    // and .env, installed the packages and is who the service runs as, in
    // a sandbox; never root.
    const auto usuario = usuarioDelServidor("tarvel-mi-app-dos");
    ASSERT_TRUE(usuario.has_value()) << leer(raiz_ / "servidor" / "etc" / "passwd");
    EXPECT_NE(*usuario, 0u);
    for (const fs::path& f : {app, app / "datos", app / "versiones" / "20260101-120000", app / "actual" / ".env",
                              app / "actual" / "servidor.js", app / "puerto"})
        EXPECT_EQ(propietario(f), usuario) << f;
    EXPECT_EQ(modo(app / "actual" / ".env"), 0600u);
    EXPECT_EQ(modo(app) & 0007u, 0u);
    EXPECT_EQ(leer(app / "actual" / "instalado-por"), std::to_string(*usuario) + "\n");
    const std::string unidad =
        leer(raiz_ / "servidor" / "etc" / "systemd" / "system" / "tarvel-app-mi-app-dos.service");
    esperarLineas(unidad, lineasDeUsuario("tarvel-mi-app-dos", "/srv/tarvel-apps/mi-app-dos"));
    EXPECT_EQ(uidDeProceso(raiz_ / "programas" / "tarvel-app-mi-app-dos.pid"), usuario);

    const auto activa = correr(p, servicio, {"estado", nombre});
    EXPECT_EQ(activa.respuesta, (json{{"ok", true}, {"activo", true}, {"version", "20260101-120000"}}));

    // Nothing to go back to yet; after a second version, the first again.
    const auto sinAnterior = correr(p, servicio, {"volver", nombre});
    EXPECT_NE(sinAnterior.estado, 0);
    ASSERT_TRUE(sinAnterior.respuesta.has_value()) << sinAnterior.salida;
    EXPECT_EQ((*sinAnterior.respuesta)["error"], "No hay una versión anterior a la que volver.");
    // The app's data stay across versions, copied aside before each one.
    escribir(app / "datos" / "pedidos.json", "[1]");
    const auto segunda = correr(p, servicio, {"desplegar", nombre, *remoto, "app.ejemplo.es", "", "20260102-120000"});
    ASSERT_EQ(segunda.estado, 0) << segunda.salida;
    EXPECT_EQ(leer(app / "copias" / "20260102-120000" / "pedidos.json"), "[1]");
    EXPECT_EQ(propietario(app / "copias" / "20260102-120000" / "pedidos.json"), usuario);
    EXPECT_EQ(leer(app / "actual" / "datos" / "pedidos.json"), "[1]");
    const auto vuelta = correr(p, servicio, {"volver", nombre});
    EXPECT_EQ(vuelta.estado, 0) << vuelta.salida;
    EXPECT_EQ(correr(p, servicio, {"estado", nombre}).respuesta,
              (json{{"ok", true}, {"activo", true}, {"version", "20260101-120000"}}));

    // A .env the project no longer has is not installed again from an
    // earlier upload.
    fs::remove(p.carpeta() / ".env");
    ASSERT_TRUE(esperarEnBucle(p.subir(servicio, paquete->archivo)).ok());
    EXPECT_FALSE(fs::exists(subida / "mi app 'dos'.env"));
}

// A deployment as the deploy script left it before apps had users of their
// own: everything root's, the unit with no User=, the app running as root.
// The next deploy hands it to the app's user, and going back to the old
// version runs that one as the user too.
TEST_F(DespliegueVPS, UnDespliegueQueCorriaComoRootPasaASuUsuario) {
    const std::int64_t servicio = 64;
    conectar(servicio);
    // Its slug is too long for a user name as it is.
    const std::string nombre = "veterinaria de la calle mayor 12";
    const std::string s = "veterinaria-de-la-calle-mayor-12";
    const std::string carpeta = "/srv/tarvel-apps/" + s;
    const std::string vieja = "20251201-120000";
    const std::string programas = (raiz_ / "programas").string();
    const std::string puerto = std::to_string(prueba::puertoLibre());
    const std::string unidad = "tarvel-app-" + s;
    std::string antes = R"(set -e
a=@CARPETA@; v=$a/versiones/@VIEJA@
mkdir -p "$v" "$a/datos" "$a/copias" /etc/systemd/system
printf '%s' '{"name":"vieja","private":true,"scripts":{"start":"node servidor.js"}}' >"$v/package.json"
printf '%s\n' "require('node:http').createServer((q, r) => r.end('vieja')).listen(Number(process.env.PORT), process.env.HOST);" >"$v/servidor.js"
printf 'CLAVE=vieja\n' >"$v/.env"; chmod 600 "$v/.env"
ln -s ../../datos "$v/datos"; printf '[]' >"$a/datos/clientes.json"
printf @PUERTO@ >"$a/puerto"; ln -sfn versiones/@VIEJA@ "$a/actual"
cat >/etc/systemd/system/@UNIDAD@.service <<'UNIDAD'
[Unit]
Description=App de Sorvenia Code (@UNIDAD@)
After=network.target

[Service]
WorkingDirectory=@CARPETA@/actual
Environment=NODE_ENV=production HOST=127.0.0.1 PORT=@PUERTO@ PATH=@PROGRAMAS@:/usr/bin:/bin
ExecStart=@PROGRAMAS@/npm start --silent
Restart=on-failure
RestartSec=2

[Install]
WantedBy=multi-user.target
UNIDAD
systemctl restart @UNIDAD@
)";
    const std::vector<std::pair<std::string, std::string>> marcas = {{"@CARPETA@", carpeta},
                                                                     {"@VIEJA@", vieja},
                                                                     {"@PUERTO@", puerto},
                                                                     {"@UNIDAD@", unidad},
                                                                     {"@PROGRAMAS@", programas}};
    for (const auto& [marca, valor] : marcas)
        for (auto i = antes.find(marca); i != std::string::npos; i = antes.find(marca, i + valor.size()))
            antes.replace(i, marca.size(), valor);
    const auto [puesto, salidaAntes] = esperarEnBucle(AccesoVPS::remoto(servicio, "bash -s", antes));
    ASSERT_TRUE(puesto) << salidaAntes;
    const fs::path app = raiz_ / "servidor" / "srv" / "tarvel-apps" / s;
    const fs::path pid = raiz_ / "programas" / (unidad + ".pid");
    ASSERT_EQ(propietario(app / "versiones" / vieja / ".env"), 0u);
    const auto corriendo = [&](uid_t uid) {
        for (int i = 0; i < 50 && uidDeProceso(pid) != uid; ++i) std::this_thread::sleep_for(100ms);
        return uidDeProceso(pid) == uid;
    };
    ASSERT_TRUE(corriendo(0));

    const ProyectoAplicacion p(proyecto(nombre));
    auto paquete = p.paquete();
    ASSERT_TRUE(paquete.ok()) << paquete.fallo().mensaje;
    const auto remoto = esperarEnBucle(p.subir(servicio, paquete->archivo));
    ASSERT_TRUE(remoto.ok()) << remoto.fallo().mensaje;
    const auto nueva = correr(p, servicio, {"desplegar", nombre, *remoto, "vet.ejemplo.es", "", "20260101-120000"});
    ASSERT_EQ(nueva.estado, 0) << nueva.salida;

    // The unit names the app's user: "tarvel-", the slug's start and a
    // digest, within useradd's 32 characters.
    const std::string escrita = leer(raiz_ / "servidor" / "etc" / "systemd" / "system" / (unidad + ".service"));
    const auto inicio = escrita.find("\nUser=");
    ASSERT_NE(inicio, std::string::npos) << escrita;
    const std::string usuario = escrita.substr(inicio + 6, escrita.find('\n', inicio + 1) - inicio - 6);
    EXPECT_EQ(usuario.size(), 32u) << usuario;
    EXPECT_EQ(usuario.rfind("tarvel-veterinaria-de-l-", 0), 0u) << usuario;
    EXPECT_EQ(usuario.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos) << usuario;
    esperarLineas(escrita, lineasDeUsuario(usuario, carpeta));
    const auto uid = usuarioDelServidor(usuario);
    ASSERT_TRUE(uid.has_value()) << usuario;
    EXPECT_NE(*uid, 0u);

    // Everything in the app's folder is the user's now, the old version too;
    // the service was restarted as that user, on the port it had.
    EXPECT_EQ(propietario(app), uid);
    for (const auto& e : fs::recursive_directory_iterator(app)) EXPECT_EQ(propietario(e.path()), uid) << e.path();
    EXPECT_EQ(modo(app / "versiones" / vieja / ".env"), 0600u);
    EXPECT_EQ(leer(app / "puerto"), puerto);
    EXPECT_TRUE(corriendo(*uid));

    // Back to the version laid down as root: it runs, as the app's user.
    const auto vuelta = correr(p, servicio, {"volver", nombre});
    ASSERT_EQ(vuelta.estado, 0) << vuelta.salida;
    EXPECT_EQ(correr(p, servicio, {"estado", nombre}).respuesta,
              (json{{"ok", true}, {"activo", true}, {"version", vieja}}));
    EXPECT_TRUE(corriendo(*uid));
    EXPECT_EQ(propietario(app / "anterior"), uid);
}

// Another program listening on the app's port (it took it first) answers
// the health check with 200, yet it is not the app, which cannot listen
// there: the app moves to another free port, and nginx with it.
TEST_F(DespliegueVPS, OtroProgramaEnElPuertoDeLaAppLaLlevaAOtro) {
    const std::int64_t servicio = 66;
    conectar(servicio);
    prueba::ServidorHTTPPrueba ajeno(
        [](const prueba::PeticionHTTP&) { return prueba::ServidorHTTPPrueba::respuesta(200, "ajeno"); });
    const std::string s = "ocupada";
    const std::string tomado = std::to_string(ajeno.puerto());
    const ProyectoAplicacion p(proyecto(s));
    std::string remoto;
    ASSERT_NO_FATAL_FAILURE(desplegarSobrePuertoAjeno(p, servicio, s, tomado, remoto));
    const fs::path app = raiz_ / "servidor" / "srv" / "tarvel-apps" / s;
    const std::string sitio = leer(raiz_ / "servidor" / "etc" / "nginx" / "conf.d" / ("tarvel-app-" + s + ".conf"));
    EXPECT_NE(sitio.find("proxy_pass http://127.0.0.1:" + leer(app / "puerto") + ";"), std::string::npos) << sitio;

    // Going back meets the other program on the recorded port again: the
    // earlier version moves too, and nginx follows it.
    const auto segunda =
        correr(p, servicio, {"desplegar", s, remoto, "ocupada.ejemplo.es", "ana@ejemplo.es", "20260102-120000"});
    ASSERT_EQ(segunda.estado, 0) << segunda.salida;
    ASSERT_TRUE(esperarEnBucle(AccesoVPS::remoto(servicio, "bash -s",
                                                 "printf " + tomado + " >/srv/tarvel-apps/" + s + "/puerto\n"))
                    .first);
    const auto vuelta = correr(p, servicio, {"volver", s});
    ASSERT_EQ(vuelta.estado, 0) << vuelta.salida;
    const std::string otro = leer(app / "puerto");
    EXPECT_NE(otro, tomado);
    const std::string sitioDespues =
        leer(raiz_ / "servidor" / "etc" / "nginx" / "conf.d" / ("tarvel-app-" + s + ".conf"));
    EXPECT_NE(sitioDespues.find("proxy_pass http://127.0.0.1:" + otro + ";"), std::string::npos) << sitioDespues;
    EXPECT_EQ(sitioDespues.find(tomado), std::string::npos) << sitioDespues;
}

// A program that held the app's port when the app started and left as soon
// as the health check saw it: the app had failed to listen there, so it
// moves all the same, rather than being waited for on a port nothing holds.
TEST_F(DespliegueVPS, UnProgramaQueSoloPasaPorElPuertoTambienLoLlevaAOtro) {
    const std::int64_t servicio = 67;
    conectar(servicio);
    // Listens until its first connection comes, then stops listening.
    const int escucha = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof direccion;
    ASSERT_EQ(::bind(escucha, reinterpret_cast<sockaddr*>(&direccion), largo), 0);
    ASSERT_EQ(::listen(escucha, 4), 0);
    ASSERT_EQ(::getsockname(escucha, reinterpret_cast<sockaddr*>(&direccion), &largo), 0);
    const std::string tomado = std::to_string(ntohs(direccion.sin_port));
    std::thread pasajero([escucha] {
        pollfd espera{escucha, POLLIN, 0};
        if (::poll(&espera, 1, static_cast<int>(prueba::holgura(120s).count())) == 1)
            ::close(::accept(escucha, nullptr, nullptr));
        ::close(escucha);
    });
    struct Unir {
        std::thread& hilo;
        ~Unir() { hilo.join(); }
    } unir{pasajero};

    const std::string s = "de-paso";
    std::string remoto;
    desplegarSobrePuertoAjeno(ProyectoAplicacion(proyecto(s)), servicio, s, tomado, remoto);
}

TEST_F(DespliegueVPS, UnPuertoCerradoDaSuFraseYNoSeSubeNada) {
    const std::int64_t servicio = 62;
    const auto cerrado = prueba::puertoLibre();
    ::setenv("SORVENIA_SSH_PUERTO", std::to_string(cerrado).c_str(), 1);
    const bool preparado = esperarEnBucle(IdentidadSSH::prepararFuera(servicio, "127.0.0.1")).ok();
    sshd_->apuntarAplicacion();
    ASSERT_TRUE(preparado);

    const ProyectoAplicacion p(proyecto("cerrada"));
    auto paquete = p.paquete();
    ASSERT_TRUE(paquete.ok()) << paquete.fallo().mensaje;
    const auto subido = esperarEnBucle(p.subir(servicio, paquete->archivo));
    ASSERT_FALSE(subido.ok());
    EXPECT_EQ(subido.fallo().codigo, "subida");
    EXPECT_EQ(subido.fallo().mensaje, "El VPS no contesta por SSH (puerto 22). ¿Está encendido?");
    EXPECT_FALSE(fs::exists(raiz_ / "servidor" / "root" / "tarvel-subida" / "cerrada.tgz"));

    const auto corrida = correr(p, servicio, {"estado", "cerrada"});
    EXPECT_EQ(corrida.estado, 255);
    EXPECT_EQ(ProyectoAplicacion::motivoSSH(corrida.salida), "El VPS no contesta por SSH (puerto 22). ¿Está encendido?")
        << corrida.salida;
}

TEST_F(DespliegueVPS, SinLaLlaveElVPSNoAceptaYLoDice) {
    const std::int64_t servicio = 63;
    ASSERT_TRUE(esperarEnBucle(IdentidadSSH::prepararFuera(servicio, "127.0.0.1")).ok());
    // Another key pair than the one the server knows, for this call only.
    const fs::path llave = PublicarVPS::raiz() / "ssh" / "id_ed25519";
    for (const char* e : {"", ".pub"})
        fs::copy_file(llave.string() + e, (raiz_ / "llave-buena").string() + e, fs::copy_options::overwrite_existing);
    for (const char* e : {"", ".pub"}) fs::remove(llave.string() + e);
    ASSERT_EQ(std::system(("/usr/bin/ssh-keygen -q -t ed25519 -N '' -f '" + llave.string() + "'").c_str()), 0);
    const ProyectoAplicacion p(proyecto("sin-llave"));
    const auto corrida = correr(p, servicio, {"estado", "sin-llave"});
    for (const char* e : {"", ".pub"})
        fs::copy_file((raiz_ / "llave-buena").string() + e, llave.string() + e, fs::copy_options::overwrite_existing);
    EXPECT_NE(corrida.estado, 0);
    EXPECT_EQ(ProyectoAplicacion::motivoSSH(corrida.salida),
              "El VPS no acepta la llave de Sorvenia Code. Vuelve a conectarlo con la contraseña de root.")
        << corrida.salida;
}

}  // namespace
}  // namespace sorvenia
