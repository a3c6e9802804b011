/*
 * Gets and uses root access over SSH to a VPS. asegurar prepares the host's SSH identity and tries
 * a key login. It then tells an unreachable server apart from a refused login and, when given a
 * root password, installs the application's public key with one password login and checks that the
 * key then works. dejarArchivos writes a site's pages to a local folder and subir copies its .html
 * files to /root/tarvel-subida with scp. Every ssh and scp run blocks, so the coroutines run them
 * through enSegundoPlano.
 */
#include "servidores/acceso_vps.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>

#include "aplicaciones/publicar_vps_lanzador.h"
#include "comun/shell.h"
#include "comun/sistema/leer_fichero.h"
#include "plataforma/carpetas.h"
#include "plataforma/correr_corto.h"
#include "plataforma/fichero_privado.h"
#include "plataforma/motivo_sistema.h"
#include "plataforma/proceso.h"
#include "servidores/identidad_ssh.h"

namespace sorvenia::AccesoVPS {

using IdentidadSSH::alias;
using IdentidadSSH::rutaConfiguracion;
using Hijos::correr;
using PublicarVPS::raiz;
namespace fs = std::filesystem;

namespace {

// Absolute paths, so no PATH search decides which program runs.
constexpr const char* ssh = "/usr/bin/ssh";
constexpr const char* scp = "/usr/bin/scp";

// Puts "-F <config>" before the given arguments: {"-O","exit",alias} becomes
// {"-F",config,"-O","exit",alias}.
std::vector<std::string> conConfiguracion(std::vector<std::string> resto) {
    std::vector<std::string> a{"-F", rutaConfiguracion().string()};
    a.insert(a.end(), std::make_move_iterator(resto.begin()), std::make_move_iterator(resto.end()));
    return a;
}

// Trailing whitespace goes first, then leading: "  ssh-ed25519 AAAA x\n" becomes "ssh-ed25519 AAAA
// x".
std::string recortarBlancos(std::string t) {
    const auto blanco = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!t.empty() && blanco(static_cast<unsigned char>(t.back()))) t.pop_back();
    const auto inicio = std::find_if_not(t.begin(), t.end(), blanco);
    return {inicio, t.end()};
}

// The login with the password, from a private askpass folder that is removed
// whatever happens.
ParSalida entrarConPassword(std::int64_t servicio, const std::string& llave, const std::string& password) {
    auto carpeta = CarpetaTemporal::crear("tarvel-askpass-");
    if (!carpeta) return {false, carpeta.fallo().mensaje};
    const fs::path script = carpeta->ruta() / "pass.sh";
    (void)escribirPrivado(script, "#!/bin/sh\nprintf '%s\\n' \"$TARVEL_PASS\"\n");
    (void)::chmod(script.c_str(), 0700);
    // A connection opened with the password must not become the shared one:
    // the key check that follows would then ride on it and pass whether or
    // not the key works.
    return correr(ssh,
                  {"-F", rutaConfiguracion().string(), "-o", "PubkeyAuthentication=no", "-o",
                   "PreferredAuthentications=password,keyboard-interactive", "-o", "NumberOfPasswordPrompts=1", "-o",
                   "ControlPath=none", alias(servicio), detalle::ordenInstalarLlave(llave)},
                  {{"SSH_ASKPASS", script.string()},
                   {"SSH_ASKPASS_REQUIRE", "force"},
                   {"DISPLAY", ":0"},
                   {"TARVEL_PASS", password}},
                  std::nullopt);
}

}  // namespace

namespace detalle {

// The key is shell-quoted once and used twice. umask 077 keeps the folder and file it creates
// private. grep -qxF matches the key as a whole fixed line, so the echo appends it only when
// absent, and repeated installs leave one copy.
std::string ordenInstalarLlave(const std::string& llave) {
    const std::string q = comillasShell(llave);
    return "umask 077; mkdir -p ~/.ssh; touch ~/.ssh/authorized_keys; grep -qxF " + q +
           " ~/.ssh/authorized_keys || echo " + q + " >> ~/.ssh/authorized_keys";
}

// The login failures that installing the key can report. "Permission denied" is checked first. Any
// output mentioning a timeout or refusal is blamed on port 22, and anything else gets the general
// message.
std::string motivoAcceso(const std::string& salida) {
    if (salida.find("Permission denied") != std::string::npos) return "La contraseña de root no es correcta.";
    if (salida.find("timed out") != std::string::npos || salida.find("refused") != std::string::npos)
        return "El VPS no contesta por SSH (puerto 22).";
    return "No se ha podido entrar en el VPS.";
}

// A reason only when ssh never reached the server. Nothing both for a server that answered and for
// output that matches none of these texts, so the caller then treats it as a login problem.
std::optional<std::string> sinRespuesta(const std::string& salida) {
    const auto dice = [&salida](const char* t) { return salida.find(t) != std::string::npos; };
    // A login refused or a host key that changed means ssh reached the server.
    if (dice("Permission denied") || dice("Host key verification failed")) return std::nullopt;
    if (dice("Connection refused")) return "rechaza la conexión por SSH";
    if (dice("timed out")) return "no contesta por SSH";
    if (dice("No route to host") || dice("Network is unreachable")) return "no hay camino de red hasta él";
    if (dice("Could not resolve hostname")) return "su dirección no se encuentra";
    if (dice("kex_exchange_identification") || dice("Connection closed by") || dice("Connection reset"))
        return "corta la conexión SSH antes de saludar";
    return std::nullopt;
}

// Milliseconds are rounded to the nearest second: 499 gives "menos de un segundo", 1499 gives "1
// segundo", 2500 gives "3 segundos".
std::string textoInalcanzable(const std::string& ip, const std::string& razon, std::int64_t milisegundos) {
    const std::int64_t segundos = (milisegundos + 500) / 1000;
    const std::string espera =
        segundos < 1 ? "menos de un segundo" : std::to_string(segundos) + (segundos == 1 ? " segundo" : " segundos");
    return "No se puede llegar al VPS " + ip + ": " + razon + " (hemos esperado " + espera +
           "). Comprueba que está encendido y que su cortafuegos deja entrar por SSH, y vuelve a intentarlo.";
}

// Keeps only ASCII letters, digits, '_' and '-', up to 64 of them, so the name can hold no
// separator or dot. For example, "Mi web/2.html" gives "Miweb2html", and a name with none of these
// characters gives "sin-guardar".
std::string nombreCarpetaSitio(const std::string& doc) {
    std::string nombre;
    for (const char c : doc) {
        if (nombre.size() == 64) break;
        const bool letraODigito = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (letraODigito || c == '_' || c == '-') nombre += c;
    }
    return nombre.empty() ? "sin-guardar" : nombre;
}

// Counts characters by UTF-8 lead bytes, skipping 10xxxxxx continuation bytes, so on valid UTF-8
// the tail never starts inside a character. For example, "añb" with n=2 stops at the ñ's first
// byte and gives "ñb".
std::string cola(const std::string& texto, std::size_t n) {
    std::size_t i = texto.size();
    std::size_t caracteres = 0;
    while (i > 0 && caracteres < n) {
        --i;
        if ((static_cast<unsigned char>(texto[i]) & 0xC0) != 0x80) ++caracteres;
    }
    return texto.substr(i);
}

}  // namespace detalle

// Blocks until ssh ends. Runs under the shared SSH arguments of the publishing code, and the alias
// picks the host settings for the service.
ParSalida remotoBloqueante(std::int64_t servicio, const std::string& orden, const std::optional<std::string>& entrada) {
    return correr(ssh, PublicarVPS::argumentosSsh({alias(servicio), orden}), {}, entrada);
}

// The remote command "true" only succeeds when the key login works, so its success is the answer.
Tarea<bool> tieneAcceso(std::int64_t servicio) {
    const auto par = co_await enSegundoPlano([servicio] { return remotoBloqueante(servicio, "true"); });
    co_return par.first;
}

Tarea<ParSalida> remoto(std::int64_t servicio, std::string orden, std::optional<std::string> entrada) {
    co_return co_await enSegundoPlano([servicio, orden = std::move(orden), entrada = std::move(entrada)] {
        return remotoBloqueante(servicio, orden, entrada);
    });
}

// A missing key file reads as "" and fails the prefix check, as does a key of another type.
Tarea<Hecho> instalarLlave(std::int64_t servicio, std::string password) {
    const std::string llave = recortarBlancos(leerFichero(raiz() / "ssh" / "id_ed25519.pub").value_or(""));
    if (!llave.starts_with("ssh-ed25519 ")) co_return Fallo{"Falta la llave SSH de Sorvenia Code.", "llave"};
    const auto [ok, salida] = co_await enSegundoPlano(
        [servicio, llave, password = std::move(password)] { return entrarConPassword(servicio, llave, password); });
    // The key check runs on a separate connection, because the password login is kept off the
    // shared one.
    if (!ok) co_return Fallo{detalle::motivoAcceso(salida), "acceso"};
    if (!co_await tieneAcceso(servicio))
        co_return Fallo{"La llave se ha instalado pero no entra. Revisa que el VPS permita entrar a root con llave.",
                        "acceso"};
    co_return hecho();
}

Tarea<Acceso> asegurar(std::int64_t servicio, std::string ip, std::optional<std::string> password,
                       std::function<void()> alPreparar) {
    // alPreparar runs only after preparation succeeds and before the first login attempt.
    if (auto preparado = co_await IdentidadSSH::prepararFuera(servicio, ip); !preparado)
        co_return Acceso{Acceso::Estado::fallo, preparado.fallo().mensaje};
    if (alPreparar) alPreparar();
    const auto inicio = std::chrono::steady_clock::now();
    const auto [dentro, salida] = co_await enSegundoPlano([servicio] { return remotoBloqueante(servicio, "true"); });
    if (dentro) co_return Acceso{Acceso::Estado::dentro, {}};
    // The wait measured is that of the key attempt alone. This is the only failure built with its
    // third field set to true.
    if (const auto razon = detalle::sinRespuesta(salida)) {
        const auto espera =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio);
        co_return Acceso{Acceso::Estado::fallo, detalle::textoInalcanzable(ip, *razon, espera.count()), true};
    }
    // With no password the caller is asked for one. Nothing has been changed on the server yet.
    if (!password) co_return Acceso{Acceso::Estado::pidePass, {}};
    if (auto instalada = co_await instalarLlave(servicio, std::move(*password)); !instalada)
        co_return Acceso{Acceso::Estado::fallo, instalada.fallo().mensaje};
    co_return Acceso{Acceso::Estado::dentro, {}};
}

Resultado<fs::path> dejarArchivos(const std::string& doc,
                                  const std::vector<std::pair<std::string, std::string>>& archivos) {
    const fs::path carpeta = raiz() / "publicar" / detalle::nombreCarpetaSitio(doc);
    std::error_code ec;
    // Removing the earlier folder first keeps pages from a previous set out of this upload. Only
    // the error code left after creating the folder is checked.
    fs::remove_all(carpeta, ec);
    fs::create_directories(carpeta, ec);
    if (ec) return Fallo{"No se ha podido preparar «" + carpeta.string() + "»: " + motivoDelSistema(ec) + ".", "fichero"};
    for (const auto& [nombre, texto] : archivos)
        if (auto escrito = escribirPrivado(carpeta / nombre, texto); !escrito) return escrito.fallo();
    return carpeta;
}

Tarea<Hecho> subir(std::int64_t servicio, fs::path carpeta) {
    const auto [ok, salida] = co_await enSegundoPlano([servicio, carpeta]() -> ParSalida {
        // The pages of an earlier upload go (the agent copies every .html it
        // finds there); an app deployment's script, archive and settings in
        // the same folder stay, or its state check and going back would fail.
        auto vaciado = remotoBloqueante(servicio, "mkdir -p /root/tarvel-subida && rm -f /root/tarvel-subida/*.html");
        // When emptying fails its own result is returned, so scp never runs and its output becomes
        // the message.
        if (!vaciado.first) return vaciado;
        // The legacy protocol, as the file browser's copies: it needs nothing
        // on the server but its shell (no SFTP subsystem), and the fixed
        // remote folder holds nothing the shell would read.
        std::vector<std::string> args = PublicarVPS::argumentosSsh({"-q", "-O"});
        std::error_code ec;
        // An error while listing the folder ends the loop, and the .html files found so far are
        // still sent.
        for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec))
            if (it->path().filename().string().ends_with(".html")) args.push_back(it->path().string());
        args.push_back(alias(servicio) + ":/root/tarvel-subida/");
        return correr(scp, args, {}, std::nullopt);
    });
    // Only the last 160 characters of the output go into the message.
    if (!ok) co_return Fallo{"No se ha podido subir la web al VPS: " + detalle::cola(salida, 160), "subida"};
    co_return hecho();
}

// "-O exit" asks the running shared connection of each service's alias to end. Launch failures are
// ignored.
void cerrarMaestros(const std::vector<std::int64_t>& servicios) {
    for (const auto servicio : servicios) {
        Lanzamiento l;
        l.programa = ssh;
        l.argumentos = conConfiguracion({"-O", "exit", alias(servicio)});
        // Not waited for: it ends by itself in a moment, also after we quit.
        l.sobrevivirALaAplicacion = true;
        (void)Proceso::lanzar(l);
    }
}

}  // namespace sorvenia::AccesoVPS
