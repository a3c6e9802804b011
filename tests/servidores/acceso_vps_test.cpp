// ssh access to a VPS, against the test's own OpenSSH server on a loopback
// port: the identity and configuration, the key install with the root
// password, remote commands, the file browser's commands and copies with
// awkward names, the status script, and the shared connection's end.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "comun/shell.h"
#include "entorno_servidores.h"
#include "esperar_bucle.h"
#include "aplicaciones/publicar_vps_lanzador.h"
#include "plataforma/correr_corto.h"
#include "plataforma/preferencias.h"
#include "puertos_prueba.h"
#include "servidores/acceso_vps.h"
#include "servidores/archivos_remotos.h"
#include "servidores/estado_servidor.h"
#include "servidores/identidad_ssh.h"
#include "servidores/lista_vps.h"
#include "servidores/vps_propios.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using prueba::esperarTarea;
namespace P = PublicarVPS;
namespace I = IdentidadSSH;
namespace V = AccesoVPS;
namespace A = ArchivosRemotos;

// Reads the whole file as bytes; a missing file gives an empty string.
std::string leer(const fs::path& f) {
    std::ifstream e(f, std::ios::binary);
    std::stringstream s;
    s << e.rdbuf();
    return s.str();
}

// Searching again from one past each match counts overlapping matches: "aaa" holds "aa" twice.
std::size_t contar(const std::string& texto, const std::string& trozo) {
    std::size_t n = 0;
    for (auto p = texto.find(trozo); p != std::string::npos; p = texto.find(trozo, p + 1)) ++n;
    return n;
}

// Collects the entries whose names start with "tarvel-askpass-" in the runtime folder and the
// temporary folder; the tests expect none to remain after a password login. A folder that cannot
// be read adds nothing.
std::vector<fs::path> carpetasAskpass() {
    std::vector<fs::path> r;
    for (const fs::path& base : {fs::path(std::getenv("XDG_RUNTIME_DIR")), fs::temp_directory_path()}) {
        std::error_code ec;
        for (fs::directory_iterator it(base, ec), fin; !ec && it != fin; it.increment(ec))
            if (it->path().filename().string().starts_with("tarvel-askpass-")) r.push_back(it->path());
    }
    return r;
}

TEST(IdentidadSsh, ConfiguracionUnBloquePorVpsEnOrdenDeTexto) {
    const std::map<std::string, std::string> mapa{{"9", "192.0.2.9"}, {"10", "2001:db8::1"}};
    const auto texto =
        I::detalle::textoConfiguracion(mapa, "/h/.sorvenia-tarvel", fs::path("/h/.sorvenia-tarvel/s"), {});
    // The keys are strings, so the blocks follow text order, and "10" sorts before "9".
    EXPECT_LT(texto.find("Host tarvel-vps-10\n"), texto.find("Host tarvel-vps-9\n"));
    // Two hosts of sixteen lines each, plus one more line. A block that gains or loses a line
    // changes this count.
    EXPECT_EQ(contar(texto, "\n"), 1U + 2U * 16U);
    // With a sockets folder, each host's control socket sits there under a name that starts with
    // the host's key and a dash.
    EXPECT_NE(texto.find("    ControlPath /h/.sorvenia-tarvel/s/10-"), std::string::npos);
    // Without a sockets folder, every host gets "ControlPath none"; here there are two.
    EXPECT_EQ(contar(I::detalle::textoConfiguracion(mapa, "/h", std::nullopt, {}), "    ControlPath none\n"), 2U);
    char hash[9];
    // fnv1a is printed as eight lowercase hex digits for the comparison. For the empty string it
    // returns the 32-bit FNV-1a offset basis, as the next check shows.
    std::snprintf(hash, sizeof hash, "%08x", I::detalle::fnv1a("192.0.2.10"));
    EXPECT_STREQ(hash, "3baef438");
    EXPECT_EQ(I::detalle::fnv1a(""), 0x811c9dc5U);
    // "1.2" passes, so the check does not require four parts. A hostname, a trailing blank or
    // shell syntax fail.
    for (const char* ip : {"1.2", "2001:db8::1", "192.0.2.10"}) EXPECT_TRUE(I::detalle::ipValida(ip)) << ip;
    for (const char* ip : {"", "vps.example", "1.2.3.4 ", "1;reboot"}) EXPECT_FALSE(I::detalle::ipValida(ip)) << ip;
}

TEST(IdentidadSsh, CarpetaDeSocketsSoloSiEsNuestraY0700) {
    const fs::path base = prueba::raizServidores() / "sockets";
    // An 80-character folder name makes the home path long, while the runtime folder rt is short.
    const fs::path larga = base / std::string(80, 'h');
    const fs::path tiempoReal = base / "rt";
    fs::create_directories(tiempoReal);
    // A long home puts the sockets in the per-user runtime folder.
    EXPECT_EQ(I::detalle::elegirCarpetaSockets(larga, tiempoReal, "/tmp", ::getuid()), tiempoReal / "tv");
    // A folder another user made (here: not the owner we expect) is refused.
    EXPECT_EQ(I::detalle::elegirCarpetaSockets(larga, tiempoReal, "/tmp", ::getuid() + 1), std::nullopt);
    // A link in its place is refused too.
    const fs::path otra = base / "rt2";
    fs::create_directories(otra / "real");
    // The tv entry here is a link to a real folder. It must be refused even though the folder it
    // points to is ours.
    fs::create_directory_symlink(otra / "real", otra / "tv");
    EXPECT_EQ(I::detalle::elegirCarpetaSockets(larga, otra, "/tmp", ::getuid()), std::nullopt);
    // A short home keeps them in raiz/s.
    EXPECT_EQ(I::detalle::elegirCarpetaSockets(base / "h", tiempoReal, "/tmp", ::getuid()), base / "h" / "s");
}

// With neither the application's folder nor a runtime folder short enough,
// the sockets go to "tv-<uid>" in the shared temporary folder, where another
// local user may have put something at that name first. Nothing found there
// is used or changed unless it is a real folder of ours; one of ours with a
// looser mode is made private.
TEST(IdentidadSsh, LaCarpetaCompartidaNoSigueEnlacesNiTomaLaDeOtro) {
    // A 90-character name and no runtime folder leave only the shared temporary folder.
    const fs::path base = prueba::raizServidores() / "compartida";
    const fs::path larga = base / std::string(90, 'h');
    const uid_t yo = ::getuid();
    enum class Puesto { nada, enlace, ajena, nuestra0755 };
    struct Caso {
        const char* nombre;
        Puesto puesto;
        bool tomada;
    };
    // The foreign-folder case comes last because GTEST_SKIP ends the whole test, and any case
    // after it would not run when the test is not root.
    const Caso casos[] = {
        {"nothing there", Puesto::nada, true},
        {"a link to a folder of the user's", Puesto::enlace, false},
        {"a folder of ours with mode 0755", Puesto::nuestra0755, true},
        {"a folder of another user", Puesto::ajena, false},  // last: skipped when not root
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nombre);
        if (c.puesto == Puesto::ajena && ::geteuid() != 0)
            GTEST_SKIP() << "only root can give a folder to another user";
        // Each case gets its own tmp folder and user folder, named by the enum value, so no case
        // sees another's leftovers.
        const fs::path tmp = base / ("tmp-" + std::to_string(static_cast<int>(c.puesto)));
        const fs::path puesta = tmp / ("tv-" + std::to_string(yo));
        const fs::path delUsuario = base / ("proyectos-" + std::to_string(static_cast<int>(c.puesto)));
        fs::create_directories(tmp);
        fs::create_directories(delUsuario);
        // The user's folder starts at 0755, so a chmod that followed the link to it would show up
        // below.
        ASSERT_EQ(::chmod(delUsuario.c_str(), 0755), 0);
        if (c.puesto == Puesto::enlace) fs::create_directory_symlink(delUsuario, puesta);
        if (c.puesto == Puesto::ajena || c.puesto == Puesto::nuestra0755) {
            fs::create_directory(puesta);
            ASSERT_EQ(::chmod(puesta.c_str(), 0755), 0);
        }
        // Gives the folder to another uid and gid, which needs root.
        if (c.puesto == Puesto::ajena) ASSERT_EQ(::chown(puesta.c_str(), 65534, 65534), 0);

        const auto elegida = I::detalle::elegirCarpetaSockets(larga, std::nullopt, tmp, yo);

        struct stat st {};
        ASSERT_EQ(::stat(delUsuario.c_str(), &st), 0);
        // This mode stays 0755 in every case; a chmod that had followed the link would have made
        // it 0700.
        EXPECT_EQ(st.st_mode & 07777, 0755U) << "the user's own folder keeps its mode";
        // lstat looks at the entry itself, not at what a link points to.
        ASSERT_EQ(::lstat(puesta.c_str(), &st), 0);
        if (c.tomada) {
            EXPECT_EQ(elegida, puesta);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            EXPECT_EQ(st.st_uid, yo);
            // A taken folder ends up as a real directory of ours with mode 0700, even when it was
            // found at 0755.
            EXPECT_EQ(st.st_mode & 07777, 0700U);
        } else {
            EXPECT_EQ(elegida, std::nullopt);
            // lstat reports a link with mode 0777, and the foreign folder keeps 0755. Either way
            // the entry is left as it was.
            EXPECT_EQ(st.st_mode & 07777, c.puesto == Puesto::enlace ? 0777U : 0755U) << "left as it was found";
            EXPECT_EQ(S_ISLNK(st.st_mode), c.puesto == Puesto::enlace);
        }
    }
}

TEST(IdentidadSsh, VeintePreparacionesALaVezNoPierdenNinguna) {
    // The first call makes the key pair, so the twenty concurrent calls below only add their own
    // servers.
    ASSERT_TRUE(I::preparar(1000, "127.0.0.1"));  // the key pair, once
    std::vector<std::thread> hilos;
    // Twenty threads at once, each with its own id and the address 127.0.0.(i+1). Their results
    // are ignored because the stored map and the configuration file are checked afterwards.
    for (int i = 0; i < 20; ++i)
        hilos.emplace_back([i] { (void)I::preparar(2000 + i, "127.0.0." + std::to_string(i + 1)); });
    for (auto& h : hilos) h.join();
    const auto mapa = Preferencias::estandar().mapaTextos("vpsTarvel");
    const auto texto = leer(I::rutaConfiguracion());
    for (int i = 0; i < 20; ++i) {
        // Every one of the twenty ids must survive both in the preferences and in the
        // configuration file, so no thread's write overwrote another's.
        EXPECT_EQ(mapa.count(std::to_string(2000 + i)), 1U);
        EXPECT_NE(texto.find("Host tarvel-vps-" + std::to_string(2000 + i) + "\n"), std::string::npos);
    }
    struct stat st {};
    ASSERT_EQ(::stat(I::rutaConfiguracion().c_str(), &st), 0);
    // The configuration file is readable and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600U);
    const auto refusal = I::preparar(3000, "vps.example");
    ASSERT_FALSE(refusal);
    EXPECT_EQ(refusal.fallo().mensaje, "La IP del VPS no es válida.");
    // ssh itself reads the file.
    const auto [ok, salida] = Hijos::correr(
        "/usr/bin/ssh", {"-G", "-F", I::rutaConfiguracion().string(), "tarvel-vps-2003"}, {}, std::nullopt);
    EXPECT_TRUE(ok) << salida;
    // ssh -G prints the configuration it resolves for the alias. Thread 3 wrote the address
    // 127.0.0.4.
    EXPECT_NE(salida.find("hostname 127.0.0.4"), std::string::npos);
}

TEST(IdentidadSsh, LlaveConComillaEnElComentarioSeInstalaUnaVez) {
    // The apostrophe in the key's comment would end a single-quoted shell word if it were put in
    // without escaping.
    const std::string llave = "ssh-ed25519 AAAAC3Nza sorvenia-tarvel@Pepe's PC";
    const auto orden = V::detalle::ordenInstalarLlave(llave);
    const fs::path casa = prueba::raizServidores() / "casa-remota";
    fs::create_directories(casa);
    // The command runs twice against the same fake home, yet the key must appear in
    // authorized_keys only once.
    for (int i = 0; i < 2; ++i) {
        const auto [ok, salida] = Hijos::correr("/bin/sh", {"-c", orden}, {{"HOME", casa.string()}}, std::nullopt);
        ASSERT_TRUE(ok) << salida;
    }
    EXPECT_EQ(leer(casa / ".ssh" / "authorized_keys"), llave + "\n");
}

TEST(IdentidadSsh, TextosDeFalloYCarpetaDelSitio) {
    // ssh's "Permission denied" becomes the wrong-password sentence, a refused port 22 has its own
    // sentence, and anything else gets a general one.
    EXPECT_EQ(V::detalle::motivoAcceso("root@x: Permission denied (publickey,password)."),
              "La contraseña de root no es correcta.");
    EXPECT_EQ(V::detalle::motivoAcceso("connect to host x port 22: Connection refused"),
              "El VPS no contesta por SSH (puerto 22).");
    EXPECT_EQ(V::detalle::motivoAcceso("no arranca"), "No se ha podido entrar en el VPS.");
    // Only ASCII letters, digits, dash and underscore are kept. A name with none left becomes
    // "sin-guardar", and names are cut at 64 characters.
    EXPECT_EQ(V::detalle::nombreCarpetaSitio("ab/c d-9_Ñ"), "abcd-9_");
    EXPECT_EQ(V::detalle::nombreCarpetaSitio("ñ/"), "sin-guardar");
    EXPECT_EQ(V::detalle::nombreCarpetaSitio(std::string(100, 'a')), std::string(64, 'a'));
    // Counts characters, not bytes: the last three of "ñandú" are "ndú", which is four bytes.
    EXPECT_EQ(V::detalle::cola("ñandú", 3), "ndú");
}

// What ssh says when it never reached a login, and the sentence the user
// reads then; a refused login or a changed host key did reach the server.
TEST(IdentidadSsh, SinRespuestaSoloCuandoNoSeLlegaAlServidor) {
    const std::pair<const char*, std::optional<std::string>> casos[] = {
        {"ssh: connect to host 127.0.0.1 port 2222: Connection refused", "rechaza la conexión por SSH"},
        {"ssh: connect to host 203.0.113.7 port 22: Connection timed out", "no contesta por SSH"},
        {"Connection timed out during banner exchange\r\nConnection to 127.0.0.1 port 2222 timed out",
         "no contesta por SSH"},
        {"ssh: connect to host 10.0.0.9 port 22: No route to host", "no hay camino de red hasta él"},
        {"kex_exchange_identification: Connection closed by remote host", "corta la conexión SSH antes de saludar"},
        {"root@127.0.0.1: Permission denied (publickey,password).", std::nullopt},
        {"Host key verification failed.", std::nullopt},
        {"", std::nullopt},
    };
    // The first five outputs are ways ssh fails before any login. A refused login, a host key
    // failure or empty output gives no reason.
    for (const auto& [salida, razon] : casos) EXPECT_EQ(V::detalle::sinRespuesta(salida), razon) << salida;
    // The wait is given in milliseconds and shown in whole seconds. 15 020 reads as 15 segundos, 1
    // 400 as the singular 1 segundo, and 30 as less than a second.
    EXPECT_EQ(V::detalle::textoInalcanzable("203.0.113.7", "no contesta por SSH", 15'020),
              "No se puede llegar al VPS 203.0.113.7: no contesta por SSH (hemos esperado 15 segundos). Comprueba "
              "que está encendido y que su cortafuegos deja entrar por SSH, y vuelve a intentarlo.");
    EXPECT_NE(V::detalle::textoInalcanzable("x", "r", 1'400).find("(hemos esperado 1 segundo)"), std::string::npos);
    EXPECT_NE(V::detalle::textoInalcanzable("x", "r", 30).find("(hemos esperado menos de un segundo)"),
              std::string::npos);
}

// A VPS that refuses the connection, or accepts it and never says a word,
// is reported as out of reach with the time waited, even with a password
// at hand: no key install is tried and no password is asked for. Only
// loopback ports: one nothing listens on, and one that never answers.
TEST(IdentidadSsh, UnVpsQueNoContestaNoPideLaContrasena) {
    const int mudo = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(mudo, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t largo = sizeof dir;
    // Binding to port 0 lets the kernel choose a free port, which getsockname then reads back.
    ASSERT_EQ(::bind(mudo, reinterpret_cast<sockaddr*>(&dir), sizeof dir), 0);
    ASSERT_EQ(::listen(mudo, 4), 0);  // the kernel accepts; nobody ever writes
    ASSERT_EQ(::getsockname(mudo, reinterpret_cast<sockaddr*>(&dir), &largo), 0);
    const std::string puertoMudo = std::to_string(ntohs(dir.sin_port));
    // puertoLibre gives a port that nothing listens on, so a connection there is refused at once.
    const std::string puertoCerrado = std::to_string(prueba::puertoLibre());

    // The current port setting is saved so it can be put back for the other tests.
    const std::string antes = std::getenv("SORVENIA_SSH_PUERTO") != nullptr ? std::getenv("SORVENIA_SSH_PUERTO") : "";
    ::setenv("SORVENIA_SSH_ESPERA", "2", 1);
    const struct {
        const char* caso;
        std::string puerto;
        const char* razon;
        int minimo;  // seconds the check takes at least
    } casos[] = {
        {"refused", puertoCerrado, "rechaza la conexión por SSH", 0},
        {"silent", puertoMudo, "no contesta por SSH", 2},
    };
    for (const auto& caso : casos) {
        ::setenv("SORVENIA_SSH_PUERTO", caso.puerto.c_str(), 1);
        const auto inicio = std::chrono::steady_clock::now();
        // The check runs with the root password at hand; the test's own wait is 30 s.
        const auto r =
            esperarTarea(V::asegurar(77, "127.0.0.1", std::string(prueba::claveRoot)), std::chrono::seconds(30));
        const auto segundos =
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - inicio).count();
        ASSERT_TRUE(r) << caso.caso;
        EXPECT_EQ(r->estado, V::Acceso::Estado::fallo) << caso.caso;
        // inalcanzable marks a server that was never reached, as opposed to a refused login.
        EXPECT_TRUE(r->inalcanzable) << caso.caso << ": " << r->motivo;
        EXPECT_TRUE(r->motivo.starts_with(std::string("No se puede llegar al VPS 127.0.0.1: ") + caso.razon))
            << caso.caso << ": " << r->motivo;
        EXPECT_NE(r->motivo.find("(hemos esperado "), std::string::npos) << r->motivo;
        // A server that never answers ends the check at the 2 s wait given
        // (the test's own wait would run out otherwise).
        EXPECT_GE(segundos, caso.minimo) << caso.caso;
        EXPECT_TRUE(carpetasAskpass().empty()) << caso.caso << ": a password login was tried";
    }
    ::close(mudo);
    ::unsetenv("SORVENIA_SSH_ESPERA");
    ::setenv("SORVENIA_SSH_PUERTO", antes.c_str(), 1);
    // The other tests' configuration points at their server again.
    const auto preparado = esperarTarea(I::prepararFuera(77, "127.0.0.1"));
    EXPECT_TRUE(preparado && *preparado);
}

TEST(VpsPropios, AnadirYRepetir) {
    Preferencias::estandar().quitar("vpsPropios");
    // The first own server gets the id 900001 and, since it has no name, a default name showing
    // its address.
    EXPECT_EQ(*VPSPropios::anadir("", "1.2.3.4"), 900001);
    EXPECT_EQ(VPSPropios::leer()[0].nombre, "Mi VPS (1.2.3.4)");
    // Adding the same address again returns the existing id and keeps a single entry, whatever the
    // new name.
    EXPECT_EQ(*VPSPropios::anadir("Otro", "1.2.3.4"), 900001);
    EXPECT_EQ(VPSPropios::leer().size(), 1U);
    Preferencias::estandar().fijarValor("vpsPropios", nlohmann::json::parse(R"([{"id":900007,"ip":"9.9.9.9"}])"));
    EXPECT_EQ(*VPSPropios::anadir(std::string(80, 'n'), "01.2.3.4"), 900008);
    EXPECT_EQ(VPSPropios::leer()[1].nombre, std::string(60, 'n'));
    // These are refused: a part above 255, three or five parts, blanks, and "001".
    for (const char* ip : {"256.1.1.1", "1.2.3", "1.2.3.4.5", " 1.2.3.4", "1.2 .3.4", "001.2.3.4"}) {
        const auto r = VPSPropios::anadir("x", ip);
        ASSERT_FALSE(r) << ip;
        EXPECT_EQ(r.fallo().mensaje, "Escribe la IP del VPS (cuatro números separados por puntos).");
    }
    // As typed: blanks around the address go, blanks inside it do not.
    EXPECT_EQ(*VPSPropios::anadirEscrita("y", " \t9.9.9.9 "), 900007);
    EXPECT_FALSE(VPSPropios::anadirEscrita("y", " 9.9 .9.9"));
}

TEST(VpsPropios, LeidosTipadosSinLosQueNadaAlcanzaria) {
    Preferencias::estandar().fijarValor("vpsPropios", nlohmann::json::parse(R"([
        {"id": 900001, "nombre": "Casa", "ip": "1.2.3.4", "so": "Debian"},
        {"nombre": "Sin id", "ip": "5.6.7.8"},
        {"id": "900003", "ip": "5.6.7.9"},
        {"id": 900004, "ip": 5},
        {"id": 900005, "nombre": 7, "ip": "5.6.7.10", "so": null}])"));
    // Entries without a numeric id or a string address are dropped. A name that is not a string,
    // or a null "so", reads as absent.
    const std::vector<ListaVPS::Servidor> esperados = {
        {.id = 900001, .nombre = "Casa", .ip = "1.2.3.4", .so = "Debian", .propio = true},
        {.id = 900005, .ip = "5.6.7.10", .propio = true}};
    EXPECT_EQ(VPSPropios::leer(), esperados);
    // Anything but a list of objects reads as no server.
    for (const char* guardado : {R"({"id": 1})", R"([{"id": 900001, "ip": "1.2.3.4"}, 3])", "null"}) {
        // An object, a list holding something other than objects, and null all read as no servers.
        Preferencias::estandar().fijarValor("vpsPropios", nlohmann::json::parse(guardado));
        EXPECT_TRUE(VPSPropios::leer().empty()) << guardado;
    }
    // Without an account the list is the own servers alone.
    Preferencias::estandar().fijarValor("vpsPropios", nlohmann::json::parse(R"([{"id": 900002, "ip": "1.2.3.5"}])"));
    // With no account (null), the list holds only the own servers and reports no error.
    const auto lista = esperarTarea(ListaVPS::leer(nullptr));
    ASSERT_TRUE(lista);
    ASSERT_EQ(lista->servidores.size(), 1U);
    EXPECT_EQ(lista->servidores[0].id, 900002);
    EXPECT_FALSE(lista->error);
    Preferencias::estandar().quitar("vpsPropios");
}

TEST(EstadoServidor, RedConNombresDeInterfazLargos) {
    const fs::path dev = prueba::raizServidores() / "net-dev";
    // Each interface name ends in a colon followed by its counters, even when no blank separates
    // them, as with enp0s3.
    std::ofstream(dev)
        << "Inter-|   Receive                                                |  Transmit\n"
           " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n"
           "    lo:     700       7    0    0    0     0          0         0      700       7    0    0    0     0       0          0\n"
           "  eth0:    1000      10    0    0    0     0          0         0     2000      20    0    0    0     0       0          0\n"
           "enp0s3:    5000      60    0    0    0     0          0         0     7000      80    0    0    0     0       0          0\n";
    const auto [ok, salida] =
        Hijos::correr("/bin/sh", {"-c", EstadoServidor::ordenRed(dev.string())}, {}, std::nullopt);
    ASSERT_TRUE(ok) << salida;
    // Received and sent bytes are summed over every interface but lo: 1000 + 5000 = 6000 and 2000
    // + 7000 = 9000.
    EXPECT_EQ(salida, "6000 9000\n");
}

// Everything below talks to the test's sshd through the application's own
// configuration, under the alias of server 41.
class AccesoReal : public ::testing::Test {
protected:
    // The server id under whose alias every test in this fixture reaches the test's sshd.
    static constexpr std::int64_t id = 41;
    void SetUp() override {
        std::string motivo;
        // sshd returns null and fills motivo when the test server cannot start.
        servidor_ = prueba::sshd(&motivo);
        ASSERT_NE(servidor_, nullptr) << motivo;
        const auto preparado = esperarTarea(I::prepararFuera(id, "127.0.0.1"));
        ASSERT_TRUE(preparado && *preparado);
    }
    V::ParSalida remoto(const std::string& orden, std::optional<std::string> entrada = std::nullopt) {
        // value_or turns a wait that runs past 30 s into a failure pair with "sin respuesta".
        return esperarTarea(V::remoto(id, orden, std::move(entrada)), std::chrono::seconds(30))
            .value_or(V::ParSalida{false, "sin respuesta"});
    }
    void instalar() {
        // The key is installed only when the server does not already accept it, so tests run after
        // an earlier install skip the password step.
        if (*esperarTarea(V::tieneAcceso(id), std::chrono::seconds(30))) return;
        const auto r = esperarTarea(V::instalarLlave(id, prueba::claveRoot), std::chrono::seconds(30));
        // The server's log is appended to the failure message.
        ASSERT_TRUE(r && *r) << (r ? r->fallo().mensaje : "sin respuesta") << servidor_->registro();
    }
    prueba::SshdPrueba* servidor_ = nullptr;
};

TEST_F(AccesoReal, LlaveInstaladaConLaContrasenaUnaSolaVez) {
    // Wrong password: one attempt, the wrong-password sentence, no askpass left.
    const auto mala = esperarTarea(V::instalarLlave(id, "no es esta"), std::chrono::seconds(30));
    ASSERT_TRUE(mala);
    ASSERT_FALSE(*mala);
    EXPECT_EQ(mala->fallo().mensaje, "La contraseña de root no es correcta.");
    EXPECT_TRUE(carpetasAskpass().empty());

    // Installing with the right password must succeed twice in a row.
    for (int i = 0; i < 2; ++i) {
        const auto r = esperarTarea(V::instalarLlave(id, prueba::claveRoot), std::chrono::seconds(30));
        ASSERT_TRUE(r && *r) << (r ? r->fallo().mensaje : "sin respuesta") << servidor_->registro();
    }
    EXPECT_TRUE(*esperarTarea(V::tieneAcceso(id), std::chrono::seconds(30)));
    const std::string publica = leer(P::raiz() / "ssh" / "id_ed25519.pub");
    // The public key is compared with its trailing line feeds trimmed and exactly one added back,
    // so each counted match is a whole line. A count of one means the second install added
    // nothing.
    EXPECT_EQ(contar(leer(servidor_->autorizadas()), publica.substr(0, publica.find_last_not_of("\n") + 1) + "\n"), 1U);
    EXPECT_TRUE(carpetasAskpass().empty());
    // Neither the password nor the script holding it ever reached the disk.
    EXPECT_EQ(leer(I::rutaConfiguracion()).find(prueba::claveRoot), std::string::npos);
}

TEST_F(AccesoReal, LaSecuenciaDeAccesoPideInstalaYEntra) {
    // No key of ours on the server and no shared connection to ride on.
    V::cerrarMaestros({id});
    const auto socket = I::rutaSocket(std::to_string(id), "127.0.0.1");
    ASSERT_TRUE(socket);
    // Waits until the closed connection's socket is gone, so the first call cannot reuse that
    // connection.
    ASSERT_TRUE(prueba::esperarHasta([&] { return !fs::exists(*socket); }, std::chrono::seconds(10)));
    // Emptying authorized_keys removes every installed key.
    std::ofstream(servidor_->autorizadas(), std::ios::trunc).close();

    int preparados = 0;
    // Each call runs the whole sequence, and the callback counts the preparations that succeeded.
    const auto asegurar = [&](const std::string& ip, std::optional<std::string> password) {
        const auto r =
            esperarTarea(V::asegurar(id, ip, std::move(password), [&] { ++preparados; }), std::chrono::seconds(60));
        return r.value_or(V::Acceso{V::Acceso::Estado::fallo, "sin respuesta"});
    };
    using E = V::Acceso::Estado;
    const auto sinPassword = asegurar("127.0.0.1", std::nullopt);
    // With no key and no password, the sequence asks for the password.
    EXPECT_EQ(sinPassword.estado, E::pidePass) << sinPassword.motivo;
    EXPECT_EQ(preparados, 1);
    const auto mala = asegurar("127.0.0.1", "no es esta");
    EXPECT_EQ(mala.estado, E::fallo);
    EXPECT_EQ(mala.motivo, "La contraseña de root no es correcta.");
    const auto buena = asegurar("127.0.0.1", prueba::claveRoot);
    EXPECT_EQ(buena.estado, E::dentro) << buena.motivo << servidor_->registro();
    // After the install, the key alone gets in without a password.
    EXPECT_EQ(asegurar("127.0.0.1", std::nullopt).estado, E::dentro);
    // There is one preparation per call with a valid address: four so far.
    EXPECT_EQ(preparados, 4);
    // A preparation that fails connects nothing and is not reported as done.
    const auto ipMala = asegurar("1;reboot", prueba::claveRoot);
    EXPECT_EQ(ipMala.estado, E::fallo);
    EXPECT_EQ(ipMala.motivo, "La IP del VPS no es válida.");
    EXPECT_EQ(preparados, 4);
    EXPECT_TRUE(carpetasAskpass().empty());
}

TEST_F(AccesoReal, OrdenesRemotasEntradaYEstado) {
    instalar();
    // The input reaches the remote command's standard input. Exit status 3 reads as failure, yet
    // the output is still returned.
    EXPECT_EQ(remoto("cat; exit 3", std::string("bytes\n")), (V::ParSalida{false, "bytes\n"}));
    EXPECT_EQ(remoto("echo hola"), (V::ParSalida{true, "hola\n"}));
    // Id 999 was never prepared, so it has no alias and no access.
    EXPECT_FALSE(*esperarTarea(V::tieneAcceso(999)));  // never prepared: no alias

    const auto primera = remoto(EstadoServidor::ordenRemota);
    ASSERT_TRUE(primera.first) << primera.second;
    // The first reading has no earlier sample to compare against.
    const auto a = EstadoServidor::leer(id, primera.second, nullptr, 0.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto segunda = remoto(EstadoServidor::ordenRemota);
    // The second reading gets the first sample, if there was one, together with the 0.3 s between
    // the two readings.
    const auto b = EstadoServidor::leer(id, segunda.second, a.muestra ? &*a.muestra : nullptr, 0.3);
    EXPECT_GE(b.respuesta["nucleos"].get<int>(), 1);
    EXPECT_GT(b.respuesta["mem"]["total"].get<double>(), 0);
    EXPECT_GT(b.respuesta["disco"]["total"].get<double>(), 0);
    EXPECT_TRUE(b.respuesta.contains("red")) << b.respuesta.dump();
    EXPECT_EQ(b.respuesta["carga"].size(), 3U);
}

TEST_F(AccesoReal, NombresRarosListadosCopiadosYBorradosComoNombres) {
    instalar();
    const std::string arbol = (servidor_->casa() / "arbol").string();
    // Besides names with quotes, blanks, a dash and shell syntax: one whose
    // line feed and tabs would make up a row for the real file "victima".
    const std::string falsa = "a\nd\t0\t0\t-rw-r--r--\tvictima";
    // Names with quotes, a leading dash, a line feed, command substitution, a glob and the fake
    // row, plus the real "victima".
    const std::vector<std::string> nombres{"a b'c", "-x", "nueva\nlínea", "$(touch pwned)", "*", falsa, "victima"};
    ASSERT_TRUE(remoto(A::ordenCarpeta(arbol)).first);
    // Each file is created through the remote shell, with its path quoted by comillasShell, and
    // holds the single byte "x".
    for (const auto& n : nombres) ASSERT_TRUE(remoto("printf x > " + comillasShell(arbol + "/" + n)).first) << n;

    const auto listado = remoto(A::ordenListar(arbol));
    ASSERT_TRUE(listado.first);
    const auto l = A::leerListado(listado.second);
    ASSERT_TRUE(l) << listado.second;
    EXPECT_EQ(l->carpeta, arbol);
    std::vector<std::string> vistos, rutas, esperadas;
    for (const auto& e : l->entradas) {
        vistos.push_back(e.nombre);
        rutas.push_back(e.ruta);
    }
    for (const auto& n : vistos) esperadas.push_back(arbol + "/" + n);
    // Each entry's path is the folder plus its name, in the listing's own order.
    EXPECT_EQ(rutas, esperadas);
    // Each name once and nothing more (the order is the server's locale's).
    auto creados = nombres;
    std::sort(creados.begin(), creados.end());
    std::sort(vistos.begin(), vistos.end());
    EXPECT_EQ(vistos, creados);
    // A folder that cannot be entered lists /root instead.
    const auto otra = A::leerListado(remoto(A::ordenListar(arbol + "/no-existe")).second);
    ASSERT_TRUE(otra);
    EXPECT_EQ(otra->carpeta, "/root");

    // Copies with scp both ways, the name intact.
    const fs::path local = prueba::raizServidores() / "bajadas";
    fs::create_directories(local);
    // The remote path of the download holds a quote and a blank and goes through argumentosScp as
    // it is.
    const auto bajada = Hijos::correr(
        "/usr/bin/scp",
        A::argumentosScp(I::rutaConfiguracion(), {A::remota(I::alias(id), arbol + "/a b'c")}, local.string()), {},
        std::nullopt);
    ASSERT_TRUE(bajada.first) << bajada.second;
    EXPECT_EQ(leer(local / "a b'c"), "x");
    std::ofstream(local / "subida b'c") << "arriba";
    // The upload goes into the folder, given with a trailing slash as the target directory.
    const auto subida = Hijos::correr("/usr/bin/scp",
                                      A::argumentosScp(I::rutaConfiguracion(), {(local / "subida b'c").string()},
                                                       A::remota(I::alias(id), arbol) + "/"),
                                      {}, std::nullopt);
    ASSERT_TRUE(subida.first) << subida.second;
    EXPECT_EQ(leer(fs::path(arbol) / "subida b'c"), "arriba");

    // Deleting "-x" deletes that file and nothing else; no name ran as code.
    ASSERT_TRUE(remoto(A::ordenBorrar(arbol + "/-x")).first);
    EXPECT_FALSE(fs::exists(fs::path(arbol) / "-x"));
    EXPECT_TRUE(fs::exists(fs::path(arbol) / "a b'c"));
    EXPECT_TRUE(fs::exists(fs::path(arbol) / "*"));
    EXPECT_TRUE(fs::exists(fs::path(arbol) / "victima"));
    // The "$(touch pwned)" name never ran as code, neither in the home folder nor in the tree.
    EXPECT_FALSE(fs::exists(servidor_->casa() / "pwned"));
    EXPECT_FALSE(fs::exists(fs::path(arbol) / "pwned"));
}

TEST_F(AccesoReal, CerrarMaestrosNoDejaConexionNiSocket) {
    instalar();
    ASSERT_TRUE(remoto("true").first);
    const auto socket = I::rutaSocket(std::to_string(id), "127.0.0.1");
    ASSERT_TRUE(socket);
    // Running a remote command leaves the shared connection's socket in place.
    EXPECT_TRUE(fs::exists(*socket));
    V::cerrarMaestros({id});
    EXPECT_TRUE(prueba::esperarHasta([&] { return !fs::exists(*socket); }, std::chrono::seconds(10)));
    // After the close, at most one session may remain on the test server.
    EXPECT_TRUE(prueba::esperarHasta([&] { return servidor_->sesiones().size() <= 1; }, std::chrono::seconds(10)))
        << servidor_->sesiones().size();
}

}  // namespace
}  // namespace sorvenia
