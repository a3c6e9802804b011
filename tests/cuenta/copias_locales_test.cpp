// Local copies of unsent designs: the file format, writing,
// reading, the check against the account's version, the listing by account
// site and customer, deleting and discarding, and names that try to leave
// the folder.
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <functional>
#include <limits>

#include <nlohmann/json.hpp>

#include "cuenta/copia_local.h"
#include "cuenta_prueba.h"
#include "disco_propio.h"
#include "comun/conexion_tarvel.h"
#include "plataforma/carpetas.h"
#include "plataforma/identidad.h"

namespace sorvenia::prueba {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::json;
using Fecha = CopiaLocal::Fecha;

// Reads the whole file in binary mode. A missing or unreadable file gives an empty string, because
// the failed stream yields no characters.
std::string leerTexto(const fs::path& ruta) {
    std::ifstream entrada(ruta, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

// Overwrites the file byte for byte, with truncation and no newline translation. Tests use it both
// for copies and for planting broken files or blockers.
void escribirTexto(const fs::path& ruta, const std::string& texto) {
    std::ofstream salida(ruta, std::ios::binary | std::ios::trunc);
    salida << texto;
}

// Sorted so that comparisons with expected vectors do not depend on directory order. The
// error_code overload turns a missing folder into an empty list instead of an exception.
std::vector<std::string> nombresEn(const fs::path& carpeta) {
    std::vector<std::string> nombres;
    std::error_code error;
    for (const auto& e : fs::directory_iterator(carpeta, error)) nombres.push_back(e.path().filename().string());
    std::sort(nombres.begin(), nombres.end());
    return nombres;
}

// Parses a fixture time in the service's format. A bad literal fails the test but still returns
// the zero Fecha, so the caller carries on.
Fecha fecha(const char* texto) {
    const auto f = copias::fechaDelServicio(texto);
    EXPECT_TRUE(f) << texto;
    return f.value_or(Fecha{});
}

// Each test works in the base fixture's own carpeta, so copies, the emergency folder and planted
// files never reach the application's real folders.
class CopiasLocales : public CuentaPrueba {
protected:
    // The base SetUp must run first because carpeta comes from it. Nothing is created here, which
    // lets tests check that folders appear only when a copy is written.
    void SetUp() override {
        CuentaPrueba::SetUp();
        raiz = carpeta.ruta() / "datos";
        sinSubir = raiz / "es.sorvenia.tarvel" / "sin-subir";
    }

    // Points the account at the test's copies folder and emergency folder instead of
    // Cuenta::carpetaCopias(), before any copy is read or written.
    std::shared_ptr<Cuenta> crearConCopias() {
        auto cuenta = crear();
        cuenta->usarCarpetaCopias(sinSubir);
        cuenta->copias().usarCarpetaDeEmergencia(emergencia());
        return cuenta;
    }

    // Where the last resort at quit writes.
    fs::path emergencia() const { return carpeta.ruta() / "cache" / "sin-subir"; }

    // A copy file written by the test itself, for any site and customer.
    void ponerCopia(const std::string& archivo, CopiaLocal c) { ponerCopiaEn(sinSubir, archivo, std::move(c)); }
    // Skips the account and writes an encoded copy straight into a folder, so tests can plant any
    // date, site or customer. value() throws if encoding fails.
    static void ponerCopiaEn(const fs::path& dentro, const std::string& archivo, CopiaLocal c) {
        fs::create_directories(dentro);
        escribirTexto(dentro / archivo, copias::codificar(c).value());
    }

    // The document is always {"paginas":[]}. PendienteSeDecidePorElDocumentoNoPorRelojes relies on
    // this: an account holding exactly that document makes the copy obsolete.
    static CopiaLocal copia(std::optional<std::string> id, const char* nombre, Fecha cuando,
                            std::optional<std::string> servidor, std::optional<std::int64_t> cliente) {
        CopiaLocal c;
        c.id = std::move(id);
        c.nombre = nombre;
        c.doc = documento(R"({"paginas":[]})");
        c.fecha = cuando;
        c.servidor = std::move(servidor);
        c.cliente = cliente;
        return c;
    }

    // Keeps the listing's order, so tests compare both membership and sort order.
    static std::vector<std::string> nombres(const std::vector<CopiaLocal>& lista) {
        std::vector<std::string> salida;
        for (const auto& c : lista) salida.push_back(c.nombre);
        return salida;
    }

    // Root of the test's data; tests check it does not exist until a copy is written.
    fs::path raiz;
    // raiz/es.sorvenia.tarvel/sin-subir, the same layout as the application folder checked in
    // BajoLaCarpetaDeLaAplicacionPorId.
    fs::path sinSubir;
};

// ---- The file format ----

TEST(CopiaLocalFormato, FechasDesde2001) {
    // Dates are seconds since 2001-01-01 UTC. The Unix epoch lies 978307200 seconds earlier, hence
    // the negative value.
    EXPECT_EQ(copias::segundosDesde2001(Fecha(copias::origen2001)), 0.0);
    EXPECT_EQ(copias::segundosDesde2001(Fecha{}), -978307200.0) << "the Unix epoch";
    // Sub-second precision survives both ways: 1500 ms is 1.5 seconds.
    EXPECT_EQ(copias::segundosDesde2001(Fecha(copias::origen2001) + 1500ms), 1.5);
    EXPECT_EQ(copias::fechaDesde2001(1.5), Fecha(copias::origen2001) + 1500ms);
    EXPECT_EQ(copias::fechaDesde2001(-978307200.0), Fecha{});
    // Worked example: 7.5e8 s is 8680 days plus 48000 s. 8400 days reach 2024-01-01 and 274 more
    // reach October 1 of the leap year, so the 280 days land on October 7, and 48000 s is 13:20.
    EXPECT_EQ(copias::fechaDesde2001(7.5e8), fecha("2024-10-07 13:20:00"));
    // Non-finite input gives no date rather than a garbage one.
    EXPECT_FALSE(copias::fechaDesde2001(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(copias::fechaDesde2001(std::nan("")));
    // Values too large for the clock are refused instead of wrapping. -1e11 s, about 3170 years
    // before 2001, is refused too.
    EXPECT_FALSE(copias::fechaDesde2001(1e300)) << "outside the clock's range";
    EXPECT_FALSE(copias::fechaDesde2001(-1e11));
}

TEST(CopiaLocalFormato, FechaDelServicio) {
    // The service's text is read as UTC: the expected value is built from sys_days with no offset.
    EXPECT_EQ(copias::fechaDelServicio("2001-01-01 00:00:00"), Fecha(copias::origen2001));
    // A real leap day is accepted; it is checked as one second before March 1.
    EXPECT_EQ(copias::fechaDelServicio("2024-02-29 23:59:59"),
              Fecha(std::chrono::sys_days(std::chrono::year{2024} / 3 / 1)) - 1s);
    // Month, day and time fields may have one digit.
    EXPECT_EQ(copias::fechaDelServicio("2024-3-5 7:08:09"), fecha("2024-03-05 07:08:09")) << "one-digit fields";
    // Rejected forms include a non-leap February 29, out-of-range fields (hour 24, minute 60,
    // second 60), the ISO T separator, a Z suffix, surrounding spaces, a date alone, a five-digit
    // year, a three-digit month, year 0000 and non-digits.
    for (const char* malo : {"", "2023-02-29 10:00:00", "2024-13-01 10:00:00", "2024-01-01 24:00:00",
                             "2024-01-01 10:60:00", "2024-01-01 10:00:60", "2024-01-01T10:00:00",
                             "2024-01-01 10:00:00Z", " 2024-01-01 10:00:00", "2024-01-01 10:00:00 ",
                             "2024-01-01", "20240-01-01 10:00:00", "2024-001-01 10:00:00", "0000-01-01 10:00:00",
                             "2024-01-01 10:00:0x", "ayer"})
        EXPECT_FALSE(copias::fechaDelServicio(malo)) << malo;
}

// The process locale is global, so the previous one is saved here and restored at the end for the
// tests that follow.
TEST(CopiaLocalFormato, FechaDelServicioSinLocale) {
    // GTK sets the process locale from the environment; the service's times
    // must not depend on it.
    const std::string anterior = std::setlocale(LC_ALL, nullptr);
    // An empty string takes the locale from the environment, as a GTK process would.
    std::setlocale(LC_ALL, "");
    EXPECT_EQ(copias::fechaDelServicio("2024-03-05 07:08:09"),
              Fecha(std::chrono::sys_days(std::chrono::year{2024} / 3 / 5)) + 7h + 8min + 9s);
    // Restores the saved locale.
    std::setlocale(LC_ALL, anterior.c_str());
}

// Encoding is compact and stable. Top-level keys come in a fixed order, object keys inside doc are
// sorted ("b" then "a" comes out as "a","b"), and '/' is written as "\/".
TEST(CopiaLocalFormato, CodificaEnOrdenYCompacto) {
    CopiaLocal c;
    c.id = "12";
    c.nombre = "Cartel/verano";
    c.doc = documento(R"({"b":[1,2.5,null,true],"a":"x"})");
    c.fecha = Fecha(copias::origen2001) + 1500ms;
    c.servidor = "cuenta.example";
    // 9007199254740993 is 2^53 + 1, the first integer a double cannot hold. The expected text
    // shows cliente is written as an integer and not through a double.
    c.cliente = 9007199254740993;  // not a double: written exactly
    EXPECT_EQ(copias::codificar(c),
              R"({"id":"12","nombre":"Cartel\/verano","doc":{"a":"x","b":[1,2.5,null,true]},"fecha":1.5,)"
              R"("servidor":"cuenta.example","cliente":9007199254740993})");

    // A default document is JSON null and is still written. Zero seconds is written as the integer
    // 0, not 0.0.
    CopiaLocal nuevo;
    nuevo.nombre = "Sin título";
    nuevo.fecha = Fecha(copias::origen2001);
    nuevo.ref = "A1-B2";
    // A copy without id, servidor or cliente drops those keys but keeps ref.
    EXPECT_EQ(copias::codificar(nuevo), R"({"nombre":"Sin título","doc":null,"fecha":0,"ref":"A1-B2"})")
        << "absent keys left out; a null document is still a document";

    // Round trip: every field that was set reads back equal, and ref and base stay absent.
    const auto leida = copias::decodificar(copias::codificar(c).value());
    ASSERT_TRUE(leida);
    EXPECT_EQ(leida->id, c.id);
    EXPECT_EQ(leida->nombre, c.nombre);
    EXPECT_EQ(leida->doc.cadena(), c.doc.cadena());
    EXPECT_EQ(leida->fecha, c.fecha);
    EXPECT_EQ(leida->servidor, c.servidor);
    EXPECT_EQ(leida->cliente, c.cliente);
    EXPECT_FALSE(leida->ref);
    EXPECT_FALSE(leida->base);

    // The account's version the changes were made on travels as "base".
    c.base = CopiaLocal::Base{4, "2024-05-06 07:08:09"};
    // base is written last, with its version as a number and modificado as the service's text.
    const auto texto = copias::codificar(c).value();
    EXPECT_TRUE(texto.ends_with(R"(,"base":{"version":4,"modificado":"2024-05-06 07:08:09"}})")) << texto;
    EXPECT_EQ(copias::decodificar(texto)->base, c.base);
    // A base with both fields absent still reads back as a present base, distinct from no base at
    // all.
    c.base = CopiaLocal::Base{std::nullopt, std::nullopt};
    EXPECT_EQ(copias::decodificar(copias::codificar(c).value())->base, c.base);
    // A base of the wrong shape leaves it unknown; the copy still reads.
    const auto rara = copias::decodificar(R"({"nombre":"a","doc":1,"fecha":0,"base":{"version":"x"}})");
    // A malformed base is dropped on its own and does not reject the copy.
    ASSERT_TRUE(rara);
    EXPECT_FALSE(rara->base);
}

// A non-finite number anywhere in the document, whether nested in an object or a list, makes
// encoding fail, because JSON cannot represent it.
TEST(CopiaLocalFormato, NumeroNoFinitoNoSeCodifica) {
    CopiaLocal c;
    c.nombre = "x";
    // Infinity inside an object value.
    c.doc = JSONValor(JSONValor::Objeto{{"ancho", JSONValor(std::numeric_limits<double>::infinity())}});
    EXPECT_FALSE(copias::codificar(c));
    c.doc = JSONValor(JSONValor::Lista{JSONValor(std::nan(""))});
    EXPECT_FALSE(copias::codificar(c));
}

TEST(CopiaLocalFormato, ReglasDeLectura) {
    // null in an optional key reads as absent, and unknown keys such as "otra" are ignored.
    const auto c = copias::decodificar(
        R"({"nombre":"a","doc":null,"fecha":10,"id":null,"servidor":null,"cliente":null,"ref":null,"otra":[1]})");
    ASSERT_TRUE(c) << "null optionals and other keys";
    EXPECT_TRUE(c->doc.esNulo());
    EXPECT_EQ(c->fecha, Fecha(copias::origen2001) + 10s);
    EXPECT_FALSE(c->id || c->servidor || c->cliente || c->ref);
    // fecha may be negative and fractional. A whole-valued double for cliente (3.0) reads as the
    // integer 3.
    EXPECT_EQ(copias::decodificar(R"({"nombre":"a","doc":1,"fecha":-0.25,"cliente":3.0})")->cliente, 3);

    // nombre, doc and fecha are required and must have the right types. doc may be any value, but
    // only null for it shown here. The text must be one object with nothing after it, and fecha
    // must fit the clock.
    for (const char* malo : {
             R"({"doc":{},"fecha":1})",                             // no nombre
             R"({"nombre":"a","fecha":1})",                         // no doc
             R"({"nombre":"a","doc":{}})",                          // no fecha
             R"({"nombre":null,"doc":{},"fecha":1})",               // null nombre
             R"({"nombre":"a","doc":{},"fecha":null})",             // null fecha
             R"({"nombre":"a","doc":{},"fecha":"1"})",              // fecha as text
             R"({"nombre":7,"doc":{},"fecha":1})",                  // nombre a number
             R"({"nombre":"a","doc":{},"fecha":1,"id":12})",        // id a number
             R"({"nombre":"a","doc":{},"fecha":1,"cliente":1.5})",  // cliente not whole
             R"({"nombre":"a","doc":{},"fecha":1,"cliente":"1"})",  // cliente as text
             R"({"nombre":"a","doc":{},"fecha":1e300})",            // outside the clock
             R"(["nombre","doc","fecha"])", R"("texto")", "", "{", "{\"nombre\":\"a\",\"doc\":{},\"fecha\":1}x"})
        EXPECT_FALSE(copias::decodificar(malo)) << malo;
}

// ---- The folder ----

TEST(CopiaLocalCarpeta, BajoLaCarpetaDeLaAplicacionPorId) {
    // The application id is process-wide, so it is saved and restored at the end for the other
    // tests.
    const std::string anterior = idAplicacion();
    fijarIdAplicacion("es.sorvenia.tarvel");
    EXPECT_EQ(Cuenta::carpetaCopias(), Carpetas::aplicacion() / "es.sorvenia.tarvel" / "sin-subir");
    // Two levels above the copies folder (id, then sin-subir) is the same folder
    // ConexionTarvel::carpeta() reports.
    EXPECT_EQ(Cuenta::carpetaCopias().parent_path().parent_path(), ConexionTarvel::carpeta());
    // Switching the id moves the copies folder with it.
    fijarIdAplicacion("es.sorvenia.tarvel.pruebas");
    EXPECT_EQ(Cuenta::carpetaCopias(), Carpetas::aplicacion() / "es.sorvenia.tarvel.pruebas" / "sin-subir")
        << "the test build keeps its copies apart";
    // Restores the id saved above.
    fijarIdAplicacion(anterior);
}

// Covers listing before any write, creation of every missing parent on the first write, and the
// private permission bits.
TEST_F(CopiasLocales, EscribirCreaLaCarpetaConSusPadres) {
    auto cuenta = crearConCopias();
    ASSERT_FALSE(fs::exists(raiz));
    // Listing a folder that does not exist gives an empty result rather than an error.
    EXPECT_TRUE(cuenta->copiasLocales().empty()) << "a folder that does not exist lists nothing";
    EXPECT_FALSE(fs::exists(raiz)) << "reading creates nothing";

    // No one is signed in; the id alone names the file.
    ASSERT_TRUE(cuenta->guardarCopiaLocal("12", "Cartel", documento(R"({"p":1})"), std::nullopt));
    ASSERT_TRUE(fs::is_directory(sinSubir));
    EXPECT_EQ(nombresEn(sinSubir), std::vector<std::string>{"12.json"}) << "no temporary file left behind";
    // stat is used directly to read the raw mode bits; masking with 0777 drops the file-type bits.
    struct stat datos{};
    ASSERT_EQ(stat(sinSubir.c_str(), &datos), 0);
    // The folder is owner-only (0700).
    EXPECT_EQ(datos.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((sinSubir / "12.json").c_str(), &datos), 0);
    // The copy file is owner read/write (0600).
    EXPECT_EQ(datos.st_mode & 0777, 0600u);
}

TEST_F(CopiasLocales, NombresDeArchivoYClaves) {
    anaConectada();
    auto cuenta = crearConCopias();
    const auto antes = std::chrono::system_clock::now();
    ASSERT_TRUE(cuenta->guardarCopiaLocal("12", "Con id", documento(R"({"p":1})"), "r-1"));
    ASSERT_TRUE(cuenta->guardarCopiaLocal(std::nullopt, "Con ref", documento("[]"), "A1-B2"));
    ASSERT_TRUE(cuenta->guardarCopiaLocal(std::nullopt, "Sin nada", documento("{}"), std::nullopt));
    const auto despues = std::chrono::system_clock::now();
    // Naming rule: with an id the file is "<id>.json", with only a ref it is "nuevo-<ref>.json",
    // and with neither it is "nuevo.json".
    EXPECT_EQ(nombresEn(sinSubir), (std::vector<std::string>{"12.json", "nuevo-A1-B2.json", "nuevo.json"}));

    // The ref "r-1" passed together with an id is not stored.
    const json conId = json::parse(leerTexto(sinSubir / "12.json"));
    EXPECT_FALSE(conId.contains("ref")) << "a copy with an id keeps no ref";
    EXPECT_EQ(conId["id"], "12");
    EXPECT_EQ(conId["servidor"], "127.0.0.1");
    EXPECT_EQ(conId["cliente"], 1);
    ASSERT_TRUE(conId["fecha"].is_number());
    // fecha is stored as seconds in a double, so bounds taken around the call allow 1 ms of
    // rounding either way.
    const auto escrita = copias::fechaDesde2001(conId["fecha"].get<double>()).value();
    EXPECT_GE(escrita, antes - 1ms);
    EXPECT_LE(escrita, despues + 1ms);
    // The written file holds no newline.
    EXPECT_EQ(leerTexto(sinSubir / "12.json").find('\n'), std::string::npos) << "compact";

    // The copy made with only a ref stores that ref and no id.
    const json conRef = json::parse(leerTexto(sinSubir / "nuevo-A1-B2.json"));
    EXPECT_FALSE(conRef.contains("id"));
    EXPECT_EQ(conRef["ref"], "A1-B2");
    // The document "[]" is stored as a JSON array, not as text.
    EXPECT_EQ(conRef["doc"], json::array());
}

// With nobody signed in, cliente is omitted.
TEST_F(CopiasLocales, SinClienteNiHostSeDejanFuera) {
    auto cuenta = crearConCopias();  // nobody signed in
    // Nobody is signed in when this copy is written.
    ASSERT_TRUE(cuenta->guardarCopiaLocal("1", "a", documento("{}"), std::nullopt));
    EXPECT_FALSE(json::parse(leerTexto(sinSubir / "1.json")).contains("cliente"));

    // A file: URL has no host, so servidor is omitted as well.
    ASSERT_TRUE(preferencias.fijarTexto("servidor", "file:///srv/cuenta"));
    // The second copy is written after the site address changes to one without a host.
    ASSERT_TRUE(cuenta->guardarCopiaLocal("2", "b", documento("{}"), std::nullopt));
    const json sinHost = json::parse(leerTexto(sinSubir / "2.json"));
    EXPECT_FALSE(sinHost.contains("servidor")) << "a site address without a host";
    EXPECT_FALSE(sinHost.contains("cliente"));
}

// copiaLocal finds a copy by id, or by ref when there is no id, regardless of the current site or
// customer.
TEST_F(CopiasLocales, LeerEncuentraLaCopiaDeCualquierSitio) {
    anaConectada();
    auto cuenta = crearConCopias();
    // Before any write, no copy is found for the id.
    EXPECT_FALSE(cuenta->copiaLocal("12", std::nullopt)) << "none yet";
    ASSERT_TRUE(
        cuenta->guardarCopiaLocal("12", "Cartel", documento(R"({"paginas":[{"html":"<p>a/b</p>"}]})"), std::nullopt));
    ASSERT_TRUE(cuenta->guardarCopiaLocal(std::nullopt, "Nuevo", documento("{}"), "A1-B2"));

    // Another site: copiaLocal does not look at the site or the customer.
    ASSERT_TRUE(preferencias.fijarTexto("servidor", "http://otro.example/"));
    // With an id present, the ref argument plays no part.
    const auto c = cuenta->copiaLocal("12", "se ignora");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->id, "12");
    EXPECT_EQ(c->nombre, "Cartel");
    // The document's slashes come back in the escaped form the file uses.
    EXPECT_EQ(c->doc.cadena(), R"({"paginas":[{"html":"<p>a\/b<\/p>"}]})");
    EXPECT_EQ(c->servidor, "127.0.0.1");
    EXPECT_EQ(c->cliente, 1);
    EXPECT_FALSE(c->ref);

    // Without an id the ref selects nuevo-A1-B2.json.
    const auto n = cuenta->copiaLocal(std::nullopt, "A1-B2");
    ASSERT_TRUE(n);
    EXPECT_EQ(n->ref, "A1-B2");
    EXPECT_FALSE(n->id);
    // Neither id nor ref would mean nuevo.json, which was never written.
    EXPECT_FALSE(cuenta->copiaLocal(std::nullopt, std::nullopt)) << "nuevo.json was never written";
}

// Dots are dropped when the id becomes a file name, so "a.b" and "ab" both map to ab.json and the
// later save replaces the earlier one.
TEST_F(CopiasLocales, UnaCopiaPosteriorReemplazaLaAnterior) {
    auto cuenta = crearConCopias();
    // First save, under id "a.b".
    ASSERT_TRUE(cuenta->guardarCopiaLocal("a.b", "primera", documento("1"), std::nullopt));
    ASSERT_TRUE(cuenta->guardarCopiaLocal("ab", "segunda", documento("2"), std::nullopt));
    // Only one file exists after both saves.
    EXPECT_EQ(nombresEn(sinSubir), std::vector<std::string>{"ab.json"});
    EXPECT_EQ(cuenta->copiaLocal("a.b", std::nullopt)->nombre, "segunda");
    EXPECT_EQ(cuenta->copiaLocal("ab", std::nullopt)->doc.cadena(), "2");
}

// Encoding fails before any filesystem work, with code "copia_local", and a failed save leaves an
// earlier good copy in place.
TEST_F(CopiasLocales, DocumentoNoCodificableNoEscribeNada) {
    auto cuenta = crearConCopias();
    // Infinity in the document makes the save fail.
    const auto infinito = cuenta->guardarCopiaLocal(
        "12", "malo", JSONValor(JSONValor::Objeto{{"x", JSONValor(std::numeric_limits<double>::infinity())}}),
        std::nullopt);
    // The save is refused.
    ASSERT_FALSE(infinito);
    EXPECT_EQ(infinito.fallo().codigo, "copia_local");
    // The folder does not exist, which shows the save stopped before creating it.
    EXPECT_FALSE(fs::exists(sinSubir)) << "stopped before the folder is made";

    // A good copy is written first.
    ASSERT_TRUE(cuenta->guardarCopiaLocal("12", "bueno", documento("{}"), std::nullopt));
    EXPECT_FALSE(
        cuenta->guardarCopiaLocal("12", "malo", JSONValor(JSONValor::Lista{JSONValor(std::nan(""))}), std::nullopt));
    // The failed save does not overwrite the earlier copy.
    EXPECT_EQ(cuenta->copiaLocal("12", std::nullopt)->nombre, "bueno") << "the earlier copy stays";
}

// A copy that cannot be written says so, in a sentence the user can act
// on: the caller then holds the only copy. Each way of blocking the folder
// here stops root as well as anyone else (permission bits would not).
TEST_F(CopiasLocales, UnaCopiaQueNoSePuedeEscribirDiceLaRazon) {
    // One way of blocking the write: a label for the trace, the setup that blocks, and the
    // expected reason after the common prefix.
    struct Caso {
        const char* que;
        std::function<void()> bloquear;
        std::string razon;
    };
    // Common prefix of every failure message; the reason follows it.
    const std::string inicio = "No se ha podido guardar una copia en este ordenador: ";
    // The three blockers are a file where sin-subir goes, a file where its parent goes, and a
    // non-empty folder where 12.json goes.
    const Caso casos[] = {
        {"a file where the folder goes",
         [&] {
             // Only the parent is created, so the file takes the exact place of sin-subir.
             fs::create_directories(sinSubir.parent_path());
             escribirTexto(sinSubir, "no soy una carpeta");
         },
         "en el camino de «" + sinSubir.string() + "» hay un archivo donde debería haber una carpeta."},
        {"a file where a parent folder goes",
         [&] {
             // Creates raiz and puts a file where es.sorvenia.tarvel should be.
             fs::create_directories(raiz);
             escribirTexto(sinSubir.parent_path(), "tampoco");
         },
         "en el camino de «" + sinSubir.string() + "» hay un archivo donde debería haber una carpeta."},
        {"a folder where the copy goes",
         [&] {
             // Writing a real copy first creates the folder with its usual permissions, so only
             // the file's own place is blocked.
             ASSERT_TRUE(crearConCopias()->guardarCopiaLocal("12", "vieja", documento("1"), std::nullopt));
             fs::remove(sinSubir / "12.json");
             // The folder is given a child, so it is not empty.
             fs::create_directories(sinSubir / "12.json" / "dentro");
         },
         "hay una carpeta donde debería ir el archivo."},
    };
    // Each case starts from an empty raiz, so blockers from an earlier case do not leak into the
    // next.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        // Clears everything the previous case left.
        fs::remove_all(raiz);
        // Sets up this case's blocker.
        c.bloquear();
        auto cuenta = crearConCopias();
        const auto escrita = cuenta->guardarCopiaLocal("12", "a", documento("{}"), std::nullopt);
        ASSERT_FALSE(escrita);
        // starts_with plus ends_with allows extra detail after the reason while fixing the start
        // and the final period.
        EXPECT_TRUE(escrita.fallo().mensaje.starts_with(inicio + c.razon)) << escrita.fallo().mensaje;
        EXPECT_TRUE(escrita.fallo().mensaje.ends_with(".")) << escrita.fallo().mensaje;
        EXPECT_EQ(escrita.fallo().codigo, "copia_local");
        // Reading, listing, deleting and discarding in the blocked state find nothing and do not
        // throw.
        EXPECT_FALSE(cuenta->copiaLocal("12", std::nullopt));
        EXPECT_TRUE(cuenta->copiasLocales().empty());
        EXPECT_NO_THROW(cuenta->borrarCopiaLocal("12", std::nullopt));
        EXPECT_NO_THROW(cuenta->descartarCopia("12.json"));
        // Only the third case leaves sin-subir as a folder; there its only entry must be the
        // blocking folder.
        if (fs::is_directory(sinSubir))
            EXPECT_EQ(nombresEn(sinSubir), std::vector<std::string>{"12.json"}) << "no temporary file is left";
    }
    // The blocking folder survives borrarCopiaLocal and descartarCopia in the last case.
    EXPECT_TRUE(fs::is_directory(sinSubir / "12.json" / "dentro")) << "what was in the way is left alone";
}

// A read-only disk is named as such, not by what the folder's own mkdir
// finds afterwards (its parent missing, «No such file or directory»), and
// the copy's folder a level further down is no different.
TEST_F(CopiasLocales, EnUnDiscoDeSoloLecturaLoDice) {
    // Mounting needs root, so other users skip this test instead of failing it.
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a read-only disk needs root";
    fs::create_directories(carpeta.ruta() / "disco");
    // DiscoPropio mounts a read-only disk at the given folder for the lifetime of this object.
    const prueba::DiscoPropio disco(carpeta.ruta() / "disco", {.soloLectura = true});
    ASSERT_TRUE(disco.listo()) << "the read-only disk could not be mounted";
    auto cuenta = crearConCopias();
    // The copy goes one level and then two levels below the mount. In both, a missing folder must
    // be reported as a read-only disk.
    for (const fs::path& destino : {disco.ruta() / "sin-subir", disco.ruta() / "SorveniaTarvel" / "sin-subir"}) {
        // guardarEn writes to the given folder instead of the account's copies folder.
        const auto escrita = cuenta->copias().guardarEn(destino, "12", "Cartel", documento("{}"), std::nullopt);
        ASSERT_FALSE(escrita) << destino;
        EXPECT_EQ(escrita.fallo().mensaje,
                  "No se ha podido guardar una copia en este ordenador: el disco es de solo lectura.");
    }
}

// The last resort at quit writes the same copy into another folder, made
// private like the copies' own.
TEST_F(CopiasLocales, UnaCopiaEnOtraCarpeta) {
    // guardarEn returns the path it wrote, named by the same rule as the copies' own files.
    auto cuenta = crearConCopias();
    // The emergency folder.
    const fs::path otra = emergencia();
    // The emergency folder does not exist yet; guardarEn creates it.
    const auto archivo = cuenta->copias().guardarEn(otra, "12", "Cartel", documento(R"({"p":1})"), std::nullopt);
    ASSERT_TRUE(archivo) << archivo.fallo().mensaje;
    EXPECT_EQ(*archivo, otra / "12.json");
    // The folder is owner-only rwx, matching the 0700 of the copies' own folder.
    EXPECT_EQ(fs::status(otra).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(*archivo).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const auto leida = copias::decodificar(leerTexto(*archivo));
    ASSERT_TRUE(leida);
    EXPECT_EQ(leida->nombre, "Cartel");
    EXPECT_EQ(leida->doc.cadena(), R"({"p":1})");
    EXPECT_FALSE(fs::exists(sinSubir)) << "the copies' own folder is not touched";
}

// The copy the last resort at quit wrote (the copies' folder refused it)
// is read, offered, listed and deleted as the copies' own: a design opened
// again after such a quit offers it back. Of a design with a copy in each
// folder, the newer counts.
TEST_F(CopiasLocales, LaCopiaDeEmergenciaSeOfreceComoLasOtras) {
    // Only the emergency folder holds a copy at first.
    anaConectada();
    auto cuenta = crearConCopias();
    const JSONValor enLaCuenta = documento(R"({"p":0})");
    // The copy left at quit is written to the emergency folder.
    ASSERT_TRUE(cuenta->copias().guardarEn(emergencia(), "12", "Al salir", documento(R"({"p":2})"), std::nullopt));
    ASSERT_FALSE(fs::exists(sinSubir));

    // The account's document ({"p":0}) differs from the copy's ({"p":2}), so the copy is offered.
    const auto ofrecida = cuenta->copiaPendiente("12", enLaCuenta);
    ASSERT_TRUE(ofrecida) << "the copy left at quit is offered back";
    EXPECT_EQ(ofrecida->nombre, "Al salir");
    EXPECT_EQ(ofrecida->doc.cadena(), R"({"p":2})");
    // The listing includes the emergency copy once.
    EXPECT_EQ(nombres(cuenta->copiasLocales()), std::vector<std::string>{"Al salir"});

    // A copy in each folder: the newer is read and listed, once.
    const struct {
        // Each case gives the own copy's date and the name expected to win against the emergency
        // copy written earlier in this test.
        const char* que;
        Fecha propia;
        const char* esperada;
    } casos[] = {
        {"the copies' own is older", fecha("2024-01-01 10:00:00"), "Al salir"},
        {"the copies' own is newer", std::chrono::system_clock::now() + 1h, "Propia"},
    };
    // In each case the newer copy wins for reading, for the pending check and in the listing, and
    // the listing shows one entry, not two.
    for (const auto& c : casos) {
        SCOPED_TRACE(c.que);
        // The date in 2024 is older than the emergency copy, and now + 1h is newer.
        auto propia = copia("12", "Propia", c.propia, "127.0.0.1", 1);
        propia.doc = documento(R"({"p":1})");
        // Overwrites 12.json on each pass.
        ponerCopia("12.json", propia);
        // The newer copy is read.
        EXPECT_EQ(cuenta->copiaLocal("12", std::nullopt).value().nombre, c.esperada);
        EXPECT_EQ(cuenta->copiaPendiente("12", enLaCuenta).value().nombre, c.esperada);
        EXPECT_EQ(nombres(cuenta->copiasLocales()), std::vector<std::string>{c.esperada});
    }

    // The account holding the copy's very document, deleting it, or
    // discarding it from the list: gone from both folders.
    const auto hayCopias = [&] { return fs::exists(sinSubir / "12.json") || fs::exists(emergencia() / "12.json"); };
    // After the loop the own copy is newer and holds {"p":1}. The account holding that same
    // document makes it obsolete, and both files are removed.
    EXPECT_FALSE(cuenta->copiaPendiente("12", documento(R"({"p":1})")));
    EXPECT_FALSE(hayCopias());
    // Deleting by id and discarding by file name must each clear both folders; both copies are
    // written again before each.
    const std::function<void()> quitar[] = {[&] { cuenta->borrarCopiaLocal("12", std::nullopt); },
                                            [&] { cuenta->descartarCopia("12.json"); }};
    // Runs each removal path in turn.
    for (const auto& q : quitar) {
        // Both copies are recreated first.
        ASSERT_TRUE(cuenta->copias().guardarEn(emergencia(), "12", "Al salir", documento(R"({"p":2})"), std::nullopt));
        ASSERT_TRUE(cuenta->guardarCopiaLocal("12", "Propia", documento(R"({"p":1})"), std::nullopt));
        // Applies this removal.
        q();
        EXPECT_FALSE(hayCopias());
        EXPECT_FALSE(cuenta->copiaLocal("12", std::nullopt));
    }
}

// ---- Newer than the account ----

// A copy is obsolete only when the account holds its very document; times
// never decide. The account's clock running two minutes ahead of this
// computer once made every copy look older than the account's version and
// deleted it unseen.
TEST_F(CopiasLocales, PendienteSeDecidePorElDocumentoNoPorRelojes) {
    // A pending copy is decided by comparing documents: dates and base never make a copy obsolete.
    auto cuenta = crearConCopias();
    const JSONValor enLaCuenta = documento(R"({"paginas":[{"html":"<p>cuenta</p>"}]})");
    // With no file at all, nothing is pending.
    EXPECT_FALSE(cuenta->copiaPendiente("12", enLaCuenta)) << "no copy";

    // Written a minute before the account's last save by its clock (ahead by
    // two minutes): the copy still holds changes the account lacks.
    const Fecha escrita = std::chrono::system_clock::now();
    // The copy's document is the helper's fixed {"paginas":[]}, which differs from the account's.
    auto suya = copia("12", "Cartel", escrita, "127.0.0.1", std::nullopt);
    // Version 3 is the base this copy records.
    suya.base = CopiaLocal::Base{3, "2024-05-06 07:08:09"};
    ponerCopia("12.json", suya);
    // Offered, and its base reads back unchanged.
    const auto pendiente = cuenta->copiaPendiente("12", enLaCuenta);
    ASSERT_TRUE(pendiente);
    EXPECT_EQ(pendiente->nombre, "Cartel");
    EXPECT_EQ(pendiente->base, suya.base);
    // A copy that is offered is kept on disk.
    EXPECT_TRUE(fs::exists(sinSubir / "12.json"));

    // Without a recorded base, in doubt: offered too.
    ponerCopia("12.json", copia("12", "Cartel", escrita - 24h, "127.0.0.1", std::nullopt));
    // A copy a day older with no base is still offered.
    EXPECT_TRUE(cuenta->copiaPendiente("12", enLaCuenta));
    EXPECT_TRUE(fs::exists(sinSubir / "12.json"));

    // The account holds exactly the copy's document (an upload that landed
    // without its answer): the copy goes, whatever its date.
    EXPECT_FALSE(cuenta->copiaPendiente("12", documento(R"({"paginas":[]})")));
    // The account's document equals the copy's, so copiaPendiente removes the file.
    EXPECT_FALSE(fs::exists(sinSubir / "12.json"));
}

// copiaPendiente looks only at "<id>.json". A ref-named file that happens to contain "12" is not
// consulted, even with a future date.
TEST_F(CopiasLocales, PendienteMiraSoloLaCopiaDelId) {
    auto cuenta = crearConCopias();
    const JSONValor otro = documento(R"({"otro":1})");
    // ref "12" names nuevo-12.json.
    ponerCopia("nuevo-12.json",
               copia(std::nullopt, "por ref", fecha("2030-01-01 00:00:00"), std::nullopt, std::nullopt));
    // Nothing is pending for id 12 from the ref-named file.
    EXPECT_FALSE(cuenta->copiaPendiente("12", otro));
    EXPECT_TRUE(fs::exists(sinSubir / "nuevo-12.json"));

    // Another site or customer does not matter here (the opening checks).
    ponerCopia("12.json", copia("12", "de otro", fecha("2030-01-01 00:00:00"), "otro.example", 99));
    // A different servidor and cliente do not stop the copy from being offered.
    const auto c = cuenta->copiaPendiente("12", otro);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->servidor, "otro.example");
    EXPECT_EQ(c->cliente, 99);
}

// A file that fails to decode is not pending and is not deleted.
TEST_F(CopiasLocales, PendienteConCopiaIlegibleNoBorra) {
    // The account for this test.
    auto cuenta = crearConCopias();
    // The copies folder is created by hand.
    fs::create_directories(sinSubir);
    // Plants a broken 12.json.
    escribirTexto(sinSubir / "12.json", "{roto");
    // A null document is the account's side here.
    EXPECT_FALSE(cuenta->copiaPendiente("12", JSONValor()));
    // The broken file is unchanged byte for byte.
    EXPECT_EQ(leerTexto(sinSubir / "12.json"), "{roto") << "a file that is not a copy is left alone";
}

// ---- The listing ----

TEST_F(CopiasLocales, ListaLasDelSitioYClienteMasNuevasPrimero) {
    // Listing keeps only regular, decodable, lower-case ".json" files whose servidor matches the
    // site's host and whose cliente matches the signed-in customer, newest fecha first.
    anaConectada();
    // The account for the listing.
    auto cuenta = crearConCopias();
    // Three copies that match, with dates out of order.
    ponerCopia("a.json", copia("a", "vieja", fecha("2024-01-01 10:00:00"), "127.0.0.1", 1));
    ponerCopia("b.json", copia("b", "nueva", fecha("2024-03-01 10:00:00"), "127.0.0.1", 1));
    ponerCopia("c.json", copia("c", "media", fecha("2024-02-01 10:00:00"), "127.0.0.1", 1));
    // From here on, each entry must be left out despite a newer date, for site, customer, missing
    // key or extension.
    ponerCopia("otro-sitio.json", copia("d", "otro sitio", fecha("2024-04-01 10:00:00"), "otro.example", 1));
    // Another customer.
    ponerCopia("otro-cliente.json", copia("e", "otro cliente", fecha("2024-04-01 10:00:00"), "127.0.0.1", 2));
    // No cliente while someone is signed in.
    ponerCopia("sin-cliente.json", copia("f", "sin cliente", fecha("2024-04-01 10:00:00"), "127.0.0.1", std::nullopt));
    // No servidor.
    ponerCopia("sin-sitio.json", copia("g", "sin sitio", fecha("2024-04-01 10:00:00"), std::nullopt, 1));
    // Upper-case extension.
    ponerCopia("mayusculas.JSON",
               copia("h", "extensión en mayúsculas", fecha("2024-04-01 10:00:00"), "127.0.0.1", 1));
    // Another extension.
    ponerCopia("texto.txt", copia("i", "otra extensión", fecha("2024-04-01 10:00:00"), "127.0.0.1", 1));
    // A temporary name.
    ponerCopia("b.json.tmp", copia("j", "temporal", fecha("2024-04-01 10:00:00"), "127.0.0.1", 1));
    // Truncated JSON.
    escribirTexto(sinSubir / "roto.json", "{\"nombre\":\"roto\",");
    // A copy with no fecha.
    escribirTexto(sinSubir / "sin-fecha.json", R"({"nombre":"sin fecha","doc":{},"servidor":"127.0.0.1","cliente":1})");
    // An empty file.
    escribirTexto(sinSubir / "vacio.json", "");
    // A folder named like a copy.
    fs::create_directory(sinSubir / "carpeta.json");
    // A FIFO with no writer; opening it for reading could block.
    ASSERT_EQ(mkfifo((sinSubir / "tuberia.json").c_str(), 0600), 0);
    // A link to /dev/zero, which never reaches end of file, so reading it whole could not finish.
    fs::create_symlink("/dev/zero", sinSubir / "dispositivo.json");
    // The folder's entries are recorded before listing.
    const auto antes = nombresEn(sinSubir);

    // Sorted by fecha, newest first: March, February, January.
    EXPECT_EQ(nombres(cuenta->copiasLocales()), (std::vector<std::string>{"nueva", "media", "vieja"}));
    // The listing does not change the folder.
    EXPECT_EQ(nombresEn(sinSubir), antes) << "the listing neither removes nor adds";
    // The broken file is still there, unchanged.
    EXPECT_EQ(leerTexto(sinSubir / "roto.json"), "{\"nombre\":\"roto\",");

    // A copy written now, by this account, heads the list.
    ASSERT_TRUE(cuenta->guardarCopiaLocal(std::nullopt, "recién escrita", documento("{}"), "R"));
    // The new copy's fecha is now, later than every 2024 date, so it heads the list.
    EXPECT_EQ(nombres(cuenta->copiasLocales()),
              (std::vector<std::string>{"recién escrita", "nueva", "media", "vieja"}));
}

// Signed out, only copies without cliente are listed, and servidor must still match the site's
// host.
TEST_F(CopiasLocales, SinNadieConectadoSoloLasEscritasSinCliente) {
    // The account for this test.
    auto cuenta = crearConCopias();
    // Confirms nobody is signed in.
    ASSERT_FALSE(cuenta->cliente());
    // Ana's copy is hidden while signed out.
    ponerCopia("a.json", copia("a", "de Ana", fecha("2024-01-01 10:00:00"), "127.0.0.1", 1));
    // No cliente and the same host: listed.
    ponerCopia("b.json", copia("b", "sin cliente", fecha("2024-01-01 10:00:00"), "127.0.0.1", std::nullopt));
    // No cliente but another host: hidden until the site changes.
    ponerCopia("c.json",
               copia("c", "sin cliente, otro sitio", fecha("2024-01-01 10:00:00"), "otro.example", std::nullopt));
    // Only the copy without cliente on this site's host is listed.
    EXPECT_EQ(nombres(cuenta->copiasLocales()), std::vector<std::string>{"sin cliente"});

    // The site's address changes: the host it names is what counts.
    ASSERT_TRUE(preferencias.fijarTexto("servidor", "https://otro.example/panel/"));
    EXPECT_EQ(nombres(cuenta->copiasLocales()), std::vector<std::string>{"sin cliente, otro sitio"});
    // A file: URL yields no host.
    ASSERT_TRUE(preferencias.fijarTexto("servidor", "file:///srv/cuenta"));
    // No copy here lacks servidor, so nothing is listed.
    EXPECT_TRUE(cuenta->copiasLocales().empty()) << "no host matches only copies without servidor";
}

// The listing follows whoever is signed in now; signing out or switching customer hides copies
// without deleting them.
TEST_F(CopiasLocales, ListaElClienteDeAhora) {
    // Ana is signed in.
    anaConectada();
    // The account for this test.
    auto cuenta = crearConCopias();
    // A copy is saved as Ana.
    ASSERT_TRUE(cuenta->guardarCopiaLocal("1", "de Ana", documento("{}"), std::nullopt));
    // Ana sees her copy.
    EXPECT_EQ(nombres(cuenta->copiasLocales()), std::vector<std::string>{"de Ana"});
    // esperarEnBucle waits for the asynchronous sign-out to finish before the listing is checked.
    esperarEnBucle(cuenta->desconectar(false));
    EXPECT_TRUE(cuenta->copiasLocales().empty()) << "signed out: Ana's copies are not shown";
    // Berta is customer 2, so Ana's cliente 1 copies do not match.
    cuenta->fijarCliente(Cliente{2, "Berta", "berta@berta.example"});
    // Berta sees no copies.
    EXPECT_TRUE(cuenta->copiasLocales().empty());
    // Ana's file is still on disk.
    EXPECT_TRUE(fs::exists(sinSubir / "1.json"));
}

// ---- Deleting and discarding ----

TEST_F(CopiasLocales, BorrarQuitaLaCopiaNombrada) {
    // Deleting before the folder exists does not throw.
    auto cuenta = crearConCopias();
    // Nothing to delete yet.
    EXPECT_NO_THROW(cuenta->borrarCopiaLocal("12", std::nullopt)) << "no folder yet";
    // Three copies, named by id, by ref and by neither.
    ASSERT_TRUE(cuenta->guardarCopiaLocal("12", "a", documento("{}"), std::nullopt));
    ASSERT_TRUE(cuenta->guardarCopiaLocal(std::nullopt, "b", documento("{}"), "A1-B2"));
    ASSERT_TRUE(cuenta->guardarCopiaLocal(std::nullopt, "c", documento("{}"), std::nullopt));

    // With an id, only "12.json" is targeted, so nuevo-A1-B2.json stays.
    cuenta->borrarCopiaLocal("12", "A1-B2");  // the ref counts only without an id
    EXPECT_EQ(nombresEn(sinSubir), (std::vector<std::string>{"nuevo-A1-B2.json", "nuevo.json"}));
    // Without an id the ref names nuevo-A1-B2.json.
    cuenta->borrarCopiaLocal(std::nullopt, "A1-B2");
    EXPECT_EQ(nombresEn(sinSubir), std::vector<std::string>{"nuevo.json"});
    // Neither id nor ref names nuevo.json.
    cuenta->borrarCopiaLocal(std::nullopt, std::nullopt);
    EXPECT_TRUE(nombresEn(sinSubir).empty());
    // Deleting a copy already gone does not throw.
    EXPECT_NO_THROW(cuenta->borrarCopiaLocal("12", std::nullopt)) << "already gone";

    // A folder in a copy's place.
    fs::create_directory(sinSubir / "13.json");
    // borrarCopiaLocal leaves the folder.
    cuenta->borrarCopiaLocal("13", std::nullopt);
    // Only files are removed.
    EXPECT_TRUE(fs::is_directory(sinSubir / "13.json")) << "only files are removed";
}

// descartarCopia takes only a bare file name ending in lower-case ".json" that sits directly in
// the copies folder; anything else is ignored.
TEST_F(CopiasLocales, DescartarSoloNombresDesnudosJson) {
    // The account for this test.
    auto cuenta = crearConCopias();
    // The only real copy: x.json.
    ASSERT_TRUE(cuenta->guardarCopiaLocal("x", "x", documento("{}"), std::nullopt));
    // Decoy files inside and outside the folder.
    fs::create_directories(sinSubir / "sub");
    escribirTexto(sinSubir / "sub" / "y.json", "{}");
    escribirTexto(sinSubir / "x.txt", "texto");
    escribirTexto(sinSubir / "x", "sin extensión");
    // One level outside sin-subir.
    escribirTexto(sinSubir.parent_path() / "x.json", "fuera");
    // Two levels outside.
    escribirTexto(raiz / "z.json", "más fuera");

    // Rejected names: parent references, subpaths, other or upper-case extensions, no extension,
    // absolute paths including the copy's own full path, a trailing slash, an empty string, and
    // "x\0.json", a 7-byte string with an embedded NUL that a C API would cut to "x".
    for (const std::string& nombre :
         {std::string("../x.json"), std::string("sub/y.json"), std::string("x.txt"), std::string("x.JSON"),
          std::string("x"), std::string("/x.json"), std::string("x.json/"), std::string("../../z.json"),
          std::string("x\0.json", 7), std::string(""), (sinSubir / "x.json").string()})
        cuenta->descartarCopia(nombre);
    // Every decoy and the real copy survive.
    EXPECT_TRUE(fs::exists(sinSubir / "x.json"));
    EXPECT_TRUE(fs::exists(sinSubir / "sub" / "y.json"));
    EXPECT_TRUE(fs::exists(sinSubir / "x.txt"));
    EXPECT_TRUE(fs::exists(sinSubir / "x"));
    EXPECT_EQ(leerTexto(sinSubir.parent_path() / "x.json"), "fuera");
    EXPECT_EQ(leerTexto(raiz / "z.json"), "más fuera");

    // The bare name removes the copy.
    cuenta->descartarCopia("x.json");
    // x.json is gone.
    EXPECT_FALSE(fs::exists(sinSubir / "x.json"));
    // Discarding it again does not throw.
    EXPECT_NO_THROW(cuenta->descartarCopia("x.json")) << "already gone";
    // The same name one level up is untouched.
    EXPECT_EQ(leerTexto(sinSubir.parent_path() / "x.json"), "fuera");

    // The name the listing's copy goes by, as the home screen hands it back.
    ASSERT_TRUE(cuenta->guardarCopiaLocal(std::nullopt, "nuevo", documento("{}"), "A1/B2"));
    // The ref "A1/B2" contains a slash.
    const auto lista = cuenta->copiasLocales();
    ASSERT_EQ(lista.size(), 1u);
    // nombreCopia rebuilds the file name from id and ref, so a copy whose ref has characters
    // dropped from its name can still be discarded.
    cuenta->descartarCopia(Cuenta::nombreCopia(lista[0].id, lista[0].ref));
    EXPECT_TRUE(cuenta->copiasLocales().empty());
}

// ---- Names that try to leave the folder ----

TEST_F(CopiasLocales, NombresQueEscapanSeQuedanDentro) {
    // Ids and refs that try to leave the folder still land inside it as flat file names.
    auto cuenta = crearConCopias();
    // Creates the copies folder.
    fs::create_directories(sinSubir);
    // Outside files that must not be touched.
    escribirTexto(raiz / "fuera.json", "fuera");
    // A decoy one level up.
    escribirTexto(sinSubir.parent_path() / "fuera.json", "fuera");

    // Dots and slashes are dropped, so "../fuera" and "../../fuera" both become fuera.json inside;
    // the second save overwrites the first.
    ASSERT_TRUE(cuenta->guardarCopiaLocal("../fuera", "a", documento("{}"), std::nullopt));
    ASSERT_TRUE(cuenta->guardarCopiaLocal("../../fuera", "b", documento("{}"), std::nullopt));
    // "/../../etc/x" becomes nuevo-etcx.json.
    ASSERT_TRUE(cuenta->guardarCopiaLocal(std::nullopt, "c", documento("{}"), "/../../etc/x"));
    // An absolute path as the id still yields a file inside sin-subir.
    ASSERT_TRUE(
        cuenta->guardarCopiaLocal(sinSubir.parent_path().string() + "/otra", "d", documento("{}"), std::nullopt));
    EXPECT_EQ(leerTexto(raiz / "fuera.json"), "fuera");
    EXPECT_EQ(leerTexto(sinSubir.parent_path() / "fuera.json"), "fuera");
    // The copy read back is the later one, "b".
    EXPECT_EQ(cuenta->copiaLocal("../fuera", std::nullopt)->nombre, "b") << "both are fuera.json inside";
    EXPECT_TRUE(fs::exists(sinSubir / "fuera.json"));
    // The rewritten ref name exists inside.
    EXPECT_TRUE(fs::exists(sinSubir / "nuevo-etcx.json"));

    // Deleting with the escaping id removes only the file inside.
    cuenta->borrarCopiaLocal("../fuera", std::nullopt);
    EXPECT_FALSE(fs::exists(sinSubir / "fuera.json"));
    EXPECT_EQ(leerTexto(sinSubir.parent_path() / "fuera.json"), "fuera");
    // After deletion the id resolves to nothing.
    EXPECT_FALSE(cuenta->copiaLocal("../fuera", std::nullopt)) << "the outside file is never read";
    // Every name in the folder is flat.
    for (const auto& n : nombresEn(sinSubir))
        EXPECT_EQ(n.find('/'), std::string::npos) << n;
}

// A symlink at 12.json: reading, writing and deleting act on the link itself and never on its
// target.
TEST_F(CopiasLocales, UnEnlaceEnLugarDeLaCopiaNoSeSigueAlEscribir) {
    // The account for this test.
    auto cuenta = crearConCopias();
    // Creates the copies folder.
    fs::create_directories(sinSubir);
    // The link's target lives outside the copies folder.
    const fs::path objetivo = raiz / "objetivo.txt";
    // Its contents must stay as written.
    escribirTexto(objetivo, "no tocar");
    // Plants the link where the copy goes.
    fs::create_symlink(objetivo, sinSubir / "12.json");

    // The target does not decode as a copy, so nothing is found.
    EXPECT_FALSE(cuenta->copiaLocal("12", std::nullopt)) << "a link to something that is not a copy";
    // Writing succeeds.
    ASSERT_TRUE(cuenta->guardarCopiaLocal("12", "a", documento("{}"), std::nullopt));
    // The target is untouched.
    EXPECT_EQ(leerTexto(objetivo), "no tocar");
    EXPECT_FALSE(fs::is_symlink(sinSubir / "12.json")) << "the link itself is replaced";
    // The new copy reads back.
    EXPECT_EQ(cuenta->copiaLocal("12", std::nullopt)->nombre, "a");

    // The link is planted again.
    fs::remove(sinSubir / "12.json");
    // Recreates the link.
    fs::create_symlink(objetivo, sinSubir / "12.json");
    // Deleting removes the link.
    cuenta->borrarCopiaLocal("12", std::nullopt);
    // exists() on a path follows links, so symlink_status is used to check that the link itself is
    // gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(sinSubir / "12.json"))) << "the link goes";
    // The target survives.
    EXPECT_EQ(leerTexto(objetivo), "no tocar") << "not what it points to";
}

// A FIFO with no writer at 12.json must not block any read path.
TEST_F(CopiasLocales, UnaTuberiaNoBloqueaLaLectura) {
    // The account for this test.
    auto cuenta = crearConCopias();
    // Creates the copies folder.
    fs::create_directories(sinSubir);
    // The FIFO takes the copy's place.
    ASSERT_EQ(mkfifo((sinSubir / "12.json").c_str(), 0600), 0);
    // Reading finds no copy and does not block.
    EXPECT_FALSE(cuenta->copiaLocal("12", std::nullopt));
    // Nothing is pending.
    EXPECT_FALSE(cuenta->copiaPendiente("12", JSONValor()));
    // The listing is empty.
    EXPECT_TRUE(cuenta->copiasLocales().empty());
    // Nothing replaces or removes the FIFO.
    EXPECT_EQ(fs::status(sinSubir / "12.json").type(), fs::file_type::fifo) << "left alone";
}

}  // namespace
}  // namespace sorvenia::prueba
