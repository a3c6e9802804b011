// Signing in to an AI tool through a terminal of ours, with the stand-in
// claude of tests/apoyo/bin: it refuses to sign in without a terminal,
// prints its sign-in address twice, asks for a code, rejects any but
// "bueno", and afterwards answers the login probe as signed in.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ayuda.h"
#include "esperar_bucle.h"
#include "ias/inicio_sesion.h"
#include "plataforma/matar.h"
#include "plataforma/navegador.h"

namespace sorvenia::IAsLocales {
namespace {

namespace fs = std::filesystem;

// Each test gets a fresh temporary folder. It holds a symlink named claude that points to the
// helper from prueba::apoyo, plus a claude.sesion file seeded with "fuera". The browser opener is
// swapped for one that only records each URI and the time it was asked to open.
class InicioSesion : public ::testing::Test {
protected:
    void SetUp() override {
        char plantilla[] = "/tmp/inicio-sesion-XXXXXX";
        // mkdtemp rewrites the XXXXXX in place, so plantilla then holds the created path. A null
        // return stops SetUp before carpeta_ is used.
        ASSERT_NE(mkdtemp(plantilla), nullptr);
        carpeta_ = plantilla;
        fs::create_symlink(prueba::apoyo("claude"), carpeta_ / "claude");
        std::ofstream(carpeta_ / "claude.sesion") << "fuera\n";
        // usarAbridor returns the opener it replaces, and that opener is kept in anterior_ for
        // TearDown. The recording lambda always returns true.
        anterior_ = Navegador::usarAbridor([this](const std::string& uri) {
            abiertos_.push_back({uri, std::chrono::steady_clock::now()});
            return true;
        });
        ia_.tipo = IA::Tipo::claude;
        ia_.nombre = "Claude";
        // ruta is the symlink's path; the last two tests overwrite or clear it after SetUp.
        ia_.ruta = (carpeta_ / "claude").string();
    }
    void TearDown() override {
        // The lambda captures this, so the old opener must be put back before the fixture dies;
        // otherwise a later open would write into a destroyed vector.
        Navegador::usarAbridor(anterior_);
        fs::remove_all(carpeta_);
    }

    // inicio_ is taken just before starting, so the browser delay is measured from here. The
    // callbacks count code requests, count rejected codes and collect each final result: true
    // after a good code, false after a kill or a failed start.
    std::shared_ptr<Inicio> empezar() {
        inicio_ = std::chrono::steady_clock::now();
        return iniciarSesion(
            ia_, [this] { ++pedidos_; }, [this] { ++malos_; }, [this](bool s) { finales_.push_back(s); });
    }

    // Returns false if listo is still false after segundos (10 by default); the ASSERTs turn that
    // into a failure with their message.
    bool esperar(const std::function<bool()>& listo, double segundos = 10) {
        return prueba::iterarHasta(listo, segundos);
    }

    fs::path carpeta_;
    IA ia_;
    Navegador::Abridor anterior_;
    // Each opened URI with its steady_clock time, compared against inicio_.
    std::vector<std::pair<std::string, std::chrono::steady_clock::time_point>> abiertos_;
    std::chrono::steady_clock::time_point inicio_;
    int pedidos_ = 0;
    int malos_ = 0;
    std::vector<bool> finales_;
};

TEST_F(InicioSesion, EnlaceCodigoRechazadoYCodigoBueno) {
    const auto inicio = empezar();
    ASSERT_TRUE(inicio);
    ASSERT_TRUE(esperar([this] { return pedidos_ == 1; })) << "no pidió el código";
    // The address printed twice is opened once, a second and a half later.
    ASSERT_TRUE(esperar([this] { return !abiertos_.empty(); }));
    EXPECT_EQ(abiertos_[0].first, "https://claude.example/oauth/authorize?code=true&state=falso");
    // The bound is 1.4 rather than 1.5, leaving a tenth of a second of slack for timing.
    EXPECT_GE(std::chrono::duration<double>(abiertos_[0].second - inicio_).count(), 1.4);

    inicio->enviar("malo");
    ASSERT_TRUE(esperar([this] { return malos_ == 1; })) << "no avisó del código malo";
    // A rejected code does not end the sign-in; the same process waits for another one.
    EXPECT_TRUE(finales_.empty());
    // What the user pasted with a link keeps only the code.
    inicio->enviar("  bueno https://claude.example/callback\n");
    ASSERT_TRUE(esperar([this] { return !finales_.empty(); }));
    // Exactly one true final, one request and one rejection: the second code was taken without
    // asking again. The address printed twice was opened only once, and the process has exited.
    EXPECT_EQ(finales_, std::vector<bool>{true});
    EXPECT_EQ(pedidos_, 1);
    EXPECT_EQ(malos_, 1);
    EXPECT_EQ(abiertos_.size(), 1u);
    EXPECT_FALSE(inicio->proceso()->enMarcha());
}

TEST_F(InicioSesion, CancelarTerminaElProcesoYAvisaUnaVez) {
    const auto inicio = empezar();
    ASSERT_TRUE(inicio);
    ASSERT_TRUE(esperar([this] { return pedidos_ == 1; }));
    // The pid is read before killing so prueba::vivo can confirm the OS process itself is gone,
    // not just the object's state.
    const pid_t pid = inicio->proceso()->pid();
    Hijos::matar(inicio->proceso());
    ASSERT_TRUE(esperar([this] { return !finales_.empty(); }));
    EXPECT_EQ(finales_, std::vector<bool>{false});
    EXPECT_FALSE(prueba::vivo(pid));
    // Nothing more arrives later.
    prueba::dejarCorrer(std::chrono::milliseconds(1000));
    EXPECT_EQ(finales_.size(), 1u);
}

TEST_F(InicioSesion, AlSalirDeLaAplicacionSeTerminan) {
    const auto inicio = empezar();
    ASSERT_TRUE(inicio);
    ASSERT_TRUE(esperar([this] { return pedidos_ == 1; }));
    // terminarInicios stops sign-ins still in progress; only the stop and the arrival of a final
    // are checked, not its value.
    terminarInicios();
    ASSERT_TRUE(esperar([this] { return !finales_.empty(); }));
    EXPECT_FALSE(inicio->proceso()->enMarcha());
}

TEST_F(InicioSesion, SinEjecutableNoEmpiezaNada) {
    // With no path nothing starts and no final ever arrives. The 500 ms wait gives a stray
    // callback time to show up.
    ia_.ruta.reset();
    EXPECT_EQ(empezar(), nullptr);
    prueba::dejarCorrer(std::chrono::milliseconds(500));
    EXPECT_TRUE(finales_.empty());
}

TEST_F(InicioSesion, UnEjecutableQueNoArrancaTerminaEnFalso) {
    // A path missing on disk also returns null, but unlike a missing path it still reports false
    // through the final callback.
    ia_.ruta = (carpeta_ / "no-existe").string();
    EXPECT_EQ(empezar(), nullptr);
    ASSERT_TRUE(esperar([this] { return !finales_.empty(); }));
    EXPECT_EQ(finales_, std::vector<bool>{false});
}

}  // namespace
}  // namespace sorvenia::IAsLocales
