// The app brief, the claude sessions folder and the private work folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "agente_prueba.h"
#include "aislado.h"
#include "centro/agente.h"
#include "comun/conexion_tarvel.h"
#include "ias/preparar_carpeta.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string rather
// than an error, so a missing brief shows up as a content mismatch.
std::string leer(const fs::path& fichero) {
    std::ifstream entrada(fichero, std::ios::binary);
    return {std::istreambuf_iterator<char>(entrada), std::istreambuf_iterator<char>()};
}

// Returns the permission bits, special bits included (mask 07777), or 0 when stat fails, so a
// missing file never matches an expected 0600.
unsigned modo(const fs::path& ruta) {
    struct stat datos {};
    return stat(ruta.c_str(), &datos) == 0 ? static_cast<unsigned>(datos.st_mode & 07777) : 0u;
}

// The rows show how the brief is built: the project folder goes in as given, the published flag
// appends the no-data-loss sentence, a note in the last field is appended after it and switches
// the label to the mobile one, and the second field never appears in the text (the first row
// passes "diseño" and its text lacks it).
TEST(EncargoApp, Tabla) {
    // Shared middle of every expected brief, between the folder path and the closing bracket or
    // the extra sentences.
    const std::string medio =
        " (es tu directorio de trabajo). Sigue CLAUDE.md de la carpeta "
        "(documento de diseño, plan y tareas marcadas). El cliente te "
        "habla por este chat y no es técnico.";
    const struct {
        Agente::DestinoApp app;
        std::string texto;
    } casos[] = {
        {{"/home/u/Sites/tienda", "diseño", false, std::nullopt},
         "[MODO APLICACIÓN · carpeta del proyecto: /home/u/Sites/tienda" + medio + "]"},
        {{"/home/u/Sites/tienda", "", true, std::nullopt},
         "[MODO APLICACIÓN · carpeta del proyecto: /home/u/Sites/tienda" + medio +
             " La aplicación YA ESTÁ PUBLICADA con datos reales: ningún cambio "
             "puede perder datos.]"},
        {{"/home/u/Sites/móvil", "", true, "Es para iOS y Android."},
         "[MODO APP DE MÓVIL · carpeta del proyecto: /home/u/Sites/móvil" + medio +
             " La aplicación YA ESTÁ PUBLICADA con datos reales: ningún cambio "
             "puede perder datos. Es para iOS y "
             "Android.]"},
    };
    for (const auto& c : casos) EXPECT_EQ(Agente::encargoApp(c.app), c.texto);
}

// Tests here set CLAUDE_CONFIG_DIR for the whole process; clearing it after each test keeps later
// tests on the default base.
class Sesiones : public ::testing::Test {
protected:
    void TearDown() override { unsetenv("CLAUDE_CONFIG_DIR"); }
};

// Expected name: the canonical working path with every character that is not a letter or digit,
// slashes included, turned into "-", placed under <base>/projects; the folder must exist
// afterwards.
TEST_F(Sesiones, NombreYCarpetaBase) {
    const fs::path trabajo = prueba::raizAislada() / "Sitios" / "mi app.v2" / "diseño_ñ";
    fs::create_directories(trabajo);
    const std::string real = fs::canonical(trabajo).string();
    std::string nombre;
    // Drops the last component by its byte length (each ñ takes two bytes), keeping the trailing
    // slash, which becomes "-".
    for (char c : real.substr(0, real.size() - std::string("diseño_ñ").size()))
        nombre += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    nombre += "dise-o--";  // one "-" per scalar: ñ is two bytes but one scalar
    // Rows: unset and empty both fall back to the home .claude folder, a leading ~ is expanded
    // against the home folder, and an absolute path is used as given.
    const struct {
        const char* config;  // null: unset
        fs::path base;
    } casos[] = {
        {nullptr, ConexionTarvel::casa() / ".claude"},
        {"", ConexionTarvel::casa() / ".claude"},
        {"~/otra-config", ConexionTarvel::casa() / "otra-config"},
        {"/tmp", "/tmp"},
    };
    for (const auto& c : casos) {
        if (c.config)
            setenv("CLAUDE_CONFIG_DIR", c.config, 1);
        else
            unsetenv("CLAUDE_CONFIG_DIR");
        // The absolute-path row is moved under the isolated root, both in the expected base and in
        // the variable, so the run never creates folders in the real /tmp.
        const fs::path base =
            std::string(c.config ? c.config : "") == "/tmp" ? prueba::raizAislada() / "config-claude" : c.base;
        if (std::string(c.config ? c.config : "") == "/tmp") setenv("CLAUDE_CONFIG_DIR", base.c_str(), 1);
        // The call creates the folder as well as naming it, which the directory check below relies
        // on.
        const auto sesiones = Agente::carpetaDeSesiones(trabajo);
        ASSERT_TRUE(sesiones) << (c.config ? c.config : "(sin)");
        EXPECT_EQ(*sesiones, (base / "projects" / nombre).string());
        EXPECT_TRUE(fs::is_directory(*sesiones));
    }
}

// A working folder that does not exist has no canonical path, so there is no name and no folder.
TEST_F(Sesiones, SinCarpetaRealNoHayNada) {
    EXPECT_FALSE(Agente::carpetaDeSesiones(prueba::raizAislada() / "no-existe"));
    // A base that cannot be made (a file in the way) gives nothing either.
    std::ofstream(prueba::raizAislada() / "fichero") << "x";
    // With the base being a regular file, projects/<name> cannot be created beneath it.
    setenv("CLAUDE_CONFIG_DIR", (prueba::raizAislada() / "fichero").c_str(), 1);
    EXPECT_FALSE(Agente::carpetaDeSesiones(prueba::raizAislada()));
}

// A working folder whose real path is longer than any fixed buffer.
TEST_F(Sesiones, RutaLargaSinDesbordar) {
    // Grows the path in 100-character components until it reaches at least 2000 characters.
    fs::path largo = prueba::raizAislada() / "largo";
    while (largo.string().size() < 2000) largo /= std::string(100, 'a');
    fs::create_directories(largo);
    const auto nombre = Agente::nombreDeSesiones(largo);
    ASSERT_TRUE(nombre);
    // Each path byte maps to one name character, so the lengths match exactly; the slashes survive
    // as "-" separators, as the ends_with check shows.
    EXPECT_EQ(nombre->size(), fs::canonical(largo).string().size());
    EXPECT_TRUE(nombre->ends_with("-" + std::string(100, 'a') + "-" + std::string(100, 'a')));
    // No single folder name may be that long: no sessions folder, no crash.
    EXPECT_FALSE(Agente::carpetaDeSesiones(largo));
}

// The folder sits in the isolated runtime folder, is named tarvel-ia-*, is 0700 and is owned by
// the effective user; both skills links point at the canonical skills folder, and the three brief
// files are identical, 0600, and hold the fixed text followed by each skill in a fixed order, each
// after a "\n\n---\n\n" separator.
TEST(PrepararCarpeta, PrivadaConSkillsYEncargo) {
    // Pins the length of the fixed brief text, so any edit to that text must update this number.
    EXPECT_EQ(IAsLocales::textoFijoEncargo.size(), 558u);
    fs::path ruta;
    {
        auto carpeta = IAsLocales::prepararCarpeta();
        ASSERT_TRUE(carpeta.ok()) << carpeta.fallo().mensaje;
        ruta = carpeta->ruta();
        EXPECT_EQ(ruta.parent_path(), prueba::runtimeAislado());
        EXPECT_TRUE(ruta.filename().string().starts_with("tarvel-ia-"));
        struct stat datos {};
        ASSERT_EQ(stat(ruta.c_str(), &datos), 0);
        EXPECT_EQ(datos.st_mode & 07777, 0700u);
        EXPECT_EQ(datos.st_uid, geteuid());
        const fs::path skills = fs::canonical(prueba::recursosAislados() / "skills");
        EXPECT_EQ(fs::read_symlink(ruta / ".claude" / "skills"), skills);
        EXPECT_EQ(fs::read_symlink(ruta / "skills"), skills);
        std::string esperado = IAsLocales::textoFijoEncargo;
        for (const char* s : {"tarvel-sorvenia", "nivel-agencia", "territorios-visuales", "sistema-visual", "copy-es"})
            esperado += std::string("\n\n---\n\nskill ") + s;
        for (const char* f : {"CLAUDE.md", "AGENTS.md", "GEMINI.md"}) {
            EXPECT_EQ(leer(ruta / f), esperado) << f;
            EXPECT_EQ(modo(ruta / f), 0600u) << f;
        }
    }
    EXPECT_FALSE(fs::exists(ruta));  // gone with its owner
    // Removing the folder does not follow its skills links: the linked skills stay in place.
    EXPECT_TRUE(fs::exists(prueba::recursosAislados() / "skills" / "copy-es" / "SKILL.md"));
}

// Skills are read in order and the brief stops at the first one that cannot be read: nivel-agencia
// is missing, so territorios-visuales ("tres") never makes it in even though it exists.
TEST(PrepararCarpeta, SkillsQueFaltan) {
    // The second skill unreadable: the brief stops before it.
    const fs::path parcial = prueba::raizAislada() / "skills-parcial";
    fs::create_directories(parcial / "tarvel-sorvenia");
    fs::create_directories(parcial / "territorios-visuales");
    std::ofstream(parcial / "tarvel-sorvenia" / "SKILL.md") << "uno";
    std::ofstream(parcial / "territorios-visuales" / "SKILL.md") << "tres";
    // prepararCarpetaCon takes the skills folder directly, or nullopt for none.
    auto conParcial = IAsLocales::detalle::prepararCarpetaCon(parcial);
    ASSERT_TRUE(conParcial.ok());
    EXPECT_EQ(leer(conParcial->ruta() / "AGENTS.md"), IAsLocales::textoFijoEncargo + "\n\n---\n\nuno");

    // No skills at all: no links, an empty .claude and the fixed part only.
    auto sin = IAsLocales::detalle::prepararCarpetaCon(std::nullopt);
    ASSERT_TRUE(sin.ok());
    EXPECT_TRUE(fs::is_empty(sin->ruta() / ".claude"));
    // symlink_status looks at the link itself, so even a dangling link would fail this check.
    EXPECT_FALSE(fs::exists(fs::symlink_status(sin->ruta() / "skills")));
    EXPECT_EQ(leer(sin->ruta() / "GEMINI.md"), IAsLocales::textoFijoEncargo);
}

}  // namespace
}  // namespace sorvenia
