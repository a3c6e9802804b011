// The check of a whole copy of a program the application runs: every file
// and folder the user's (or root's), written by no one else, every link
// inside the copy, however its target gets there; and the record beside the
// copy that spares the walk while the tree is as it was.

#include "plataforma/arbol_del_usuario.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>

#include "otra_cuenta.h"

namespace sorvenia {
namespace {

namespace fs = std::filesystem;
using SoloDelUsuario::Arbol;
using SoloDelUsuario::Registro;
using SoloDelUsuario::registroJunto;
using SoloDelUsuario::revisarArbol;
using Veredicto = Arbol::Veredicto;

void escribir(const fs::path& ruta, const std::string& texto = "x") {
    fs::create_directories(ruta.parent_path());
    std::ofstream(ruta) << texto;
}

class ArbolDelUsuario : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() / ("sorvenia-arbol-" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_);
        base_ = fs::canonical(base_);
        // As the application keeps its copies: in a folder no other account
        // can pass.
        fs::permissions(base_, fs::perms::owner_all);
        escribir(fuera(), "process.exit(0)");
    }
    void TearDown() override {
        // A folder the case made unreadable is given back first.
        for (const auto& e : fs::recursive_directory_iterator(base_, fs::directory_options::skip_permission_denied))
            if (e.is_directory() && !e.is_symlink())
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(base_);
    }

    // A tool's copy as npm lays it out, with the links a sound one has: the
    // program's, a package found through another's node_modules, a link to
    // the copy's own folder, one whose target is not there (yet inside).
    void copia() const {
        fs::remove_all(raiz());
        escribir(raiz() / "package.json", "{}");
        escribir(paquete() / "package.json", "{}");
        escribir(paquete() / "bin/hf.mjs", "#!/usr/bin/env node\n");
        fs::permissions(paquete() / "bin/hf.mjs", static_cast<fs::perms>(0755));
        escribir(paquete() / "dist/runtimeVersion.js", "export default 1;");
        escribir(paquete() / "dist/sub/profundo.js", "export default 2;");
        escribir(raiz() / "node_modules/otro/index.js", "module.exports = 3;");
        fs::create_directories(raiz() / "node_modules/.bin");
        fs::create_symlink("../hyperframes/bin/hf.mjs", raiz() / "node_modules/.bin/hyperframes");
        fs::create_directories(paquete() / "node_modules");
        fs::create_directory_symlink("../../otro", paquete() / "node_modules/otro");
        fs::create_directory_symlink("../../..", paquete() / "dist/raiz");
        fs::create_symlink("falta.js", paquete() / "dist/roto.js");
        fs::create_symlink(raiz() / "package.json", paquete() / "dist/absoluto.json");
    }

    fs::path raiz() const { return base_ / "copia"; }
    fs::path paquete() const { return raiz() / "node_modules/hyperframes"; }
    fs::path registro() const { return registroJunto(raiz()); }
    fs::path fuera() const { return base_ / "fuera/x.js"; }

    fs::path base_;
};

// Each fault is found wherever it lies in the tree, named by its place, and
// with its own verdict: a link out is not another account's doing.
TEST_F(ArbolDelUsuario, CadaFalloPorProfundoQueEste) {
    const bool root = ::geteuid() == 0;
    const auto anadir = [this](const char* relativa, fs::perms quien) {
        return [=, this] { fs::permissions(raiz() / relativa, quien, fs::perm_options::add); };
    };
    const auto enlace = [this](const char* relativa, fs::path destino) {
        return [=, this] { fs::create_symlink(destino, raiz() / relativa); };
    };
    const auto cambiarDueno = [this](const char* relativa, uid_t dueno, gid_t grupo) {
        return [=, this] { ASSERT_EQ(::lchown((raiz() / relativa).c_str(), dueno, grupo), 0) << relativa; };
    };
    const auto nadie = static_cast<uid_t>(-1);
    const auto ninguno = static_cast<gid_t>(-1);
    const std::string dist = "node_modules/hyperframes/dist/";
    const struct {
        const char* caso;
        std::function<void()> cambiar;
        Veredicto veredicto;
        std::string donde;
        bool soloRoot;  // only root can give a file to another account or group
    } casos[] = {
        {"sound copy", [] {}, Veredicto::seguro, "", false},
        {"group-writable by the user's own group",
         [&] {
             cambiarDueno("node_modules/hyperframes/dist/sub/profundo.js", nadie, ::getegid())();
             anadir("node_modules/hyperframes/dist/sub/profundo.js", fs::perms::group_write)();
         },
         Veredicto::seguro, "", false},
        {"a file deep in dist writable by others",
         anadir("node_modules/hyperframes/dist/runtimeVersion.js", fs::perms::others_write), Veredicto::ajeno,
         dist + "runtimeVersion.js", false},
        {"dist writable by others", anadir("node_modules/hyperframes/dist", fs::perms::others_write), Veredicto::ajeno,
         "node_modules/hyperframes/dist", false},
        {"the copy's folder writable by others", anadir(".", fs::perms::others_write), Veredicto::ajeno, ".", false},
        {"a link to an absolute place outside", enlace("node_modules/hyperframes/dist/fuera.js", fuera()),
         Veredicto::enlaceFuera, dist + "fuera.js", false},
        {"a relative link out", enlace("node_modules/hyperframes/dist/fuera.js", "../../../../fuera/x.js"),
         Veredicto::enlaceFuera, dist + "fuera.js", false},
        {"a link out to nothing yet", enlace("node_modules/hyperframes/dist/nada.js", "../../../../nada/x.js"),
         Veredicto::enlaceFuera, dist + "nada.js", false},
        // Read as text it stays inside (…/node_modules/fuera/x.js); the
        // system takes "otro" to the copy's node_modules/otro first, and the
        // "..", from there, out of the copy.
        {"a link out through another link and ..",
         enlace("node_modules/hyperframes/dist/escapa.js", "../node_modules/otro/../../../fuera/x.js"),
         Veredicto::enlaceFuera, dist + "escapa.js", false},
        {"a link to the copy's parent", enlace("node_modules/.bin/arriba", "../../.."), Veredicto::enlaceFuera,
         "node_modules/.bin/arriba", false},
        {"a file deep in dist group-writable by another group",
         [&] {
             cambiarDueno("node_modules/hyperframes/dist/sub/profundo.js", nadie, prueba::otraCuenta)();
             anadir("node_modules/hyperframes/dist/sub/profundo.js", fs::perms::group_write)();
         },
         Veredicto::ajeno, dist + "sub/profundo.js", true},
        {"a file deep in dist of another account",
         cambiarDueno("node_modules/hyperframes/dist/sub/profundo.js", prueba::otraCuenta, ninguno), Veredicto::ajeno,
         dist + "sub/profundo.js", true},
        {"a link of another account",
         cambiarDueno("node_modules/hyperframes/dist/roto.js", prueba::otraCuenta, ninguno), Veredicto::ajeno,
         dist + "roto.js", true},
    };
    for (const auto& c : casos) {
        if (c.soloRoot && !root) continue;
        // A copy made again within one tick of the files' clock may get the
        // numbers of the one before: each case starts with no record.
        fs::remove(registro());
        copia();
        c.cambiar();
        const auto arbol = revisarArbol(raiz(), registro());
        EXPECT_EQ(arbol.veredicto, c.veredicto) << c.caso;
        EXPECT_EQ(arbol.donde, fs::path(c.donde)) << c.caso;
        EXPECT_GT(arbol.recorridas, 0u) << c.caso;
    }

    // A folder the user cannot read says nothing of what it holds (root
    // reads every folder).
    if (!root) {
        fs::remove(registro());
        copia();
        fs::permissions(paquete() / "dist/sub", fs::perms::none);
        const auto arbol = revisarArbol(raiz(), registro());
        EXPECT_EQ(arbol.veredicto, Veredicto::ilegible);
        EXPECT_EQ(arbol.donde, fs::path(dist + "sub"));
        EXPECT_EQ(arbol.motivo, "no hay permiso para hacerlo en esa carpeta");
    }
}

// A clean walk leaves a record, private to the user, that spares the next
// one while the tree is as it was; a package added or the copy changed at
// its top has it walked again, and a refusal removes it.
TEST_F(ArbolDelUsuario, ElRegistroAhorraElRecorridoMientrasNadaCambia) {
    copia();
    const auto primera = revisarArbol(raiz(), registro());
    EXPECT_EQ(primera.veredicto, Veredicto::seguro);
    EXPECT_GT(primera.recorridas, 10u);
    struct stat datos {};
    ASSERT_EQ(::lstat(registro().c_str(), &datos), 0);
    EXPECT_TRUE(S_ISREG(datos.st_mode));
    EXPECT_EQ(datos.st_mode & 0777, 0600u);
    EXPECT_EQ(datos.st_uid, ::geteuid());

    const auto segunda = revisarArbol(raiz(), registro());
    EXPECT_EQ(segunda.veredicto, Veredicto::seguro);
    EXPECT_EQ(segunda.recorridas, 0u);
    // Asked to, it walks anyway, and finds what changed below the top.
    fs::permissions(paquete() / "dist/runtimeVersion.js", fs::perms::others_write, fs::perm_options::add);
    EXPECT_EQ(revisarArbol(raiz(), registro(), Registro::ignorar).veredicto, Veredicto::ajeno);
    EXPECT_FALSE(fs::exists(registro())) << "a refusal leaves no record";
    fs::permissions(paquete() / "dist/runtimeVersion.js", fs::perms::others_write, fs::perm_options::remove);

    const std::pair<const char*, std::function<void()>> cambios[] = {
        {"a package added", [this] { escribir(raiz() / "node_modules/nuevo/index.js"); }},
        {"a file added at the top", [this] { escribir(raiz() / "nuevo.json"); }},
        {"a package replaced",
         [this] {
             fs::rename(raiz() / "node_modules/otro", base_ / "otro-viejo");
             escribir(raiz() / "node_modules/otro/index.js", "module.exports = 4;");
         }},
    };
    for (const auto& [caso, cambiar] : cambios) {
        ASSERT_EQ(revisarArbol(raiz(), registro()).veredicto, Veredicto::seguro) << caso;
        ASSERT_EQ(revisarArbol(raiz(), registro()).recorridas, 0u) << caso;
        cambiar();
        const auto arbol = revisarArbol(raiz(), registro());
        EXPECT_EQ(arbol.veredicto, Veredicto::seguro) << caso;
        EXPECT_GT(arbol.recorridas, 0u) << caso;
    }

    // The copy reached through a link to its folder, as a build's copy is:
    // the record sits beside the link.
    const fs::path enlace = base_ / "enlazada";
    fs::create_directory_symlink(raiz(), enlace);
    EXPECT_GT(revisarArbol(enlace, registroJunto(enlace)).recorridas, 0u);
    EXPECT_EQ(revisarArbol(enlace, registroJunto(enlace)).recorridas, 0u);
    EXPECT_EQ(registroJunto(enlace), base_ / "enlazada.revisado");
    EXPECT_EQ(registroJunto(base_ / "copia/"), base_ / "copia.revisado");
}

// The record's fingerprint sees the copy's top only. Seen: after a clean
// walk, a file five levels down made writable by others, and another
// account's code appended to it, still read as safe. Where no other account
// can pass, the appending fails; where they can, no record spares the walk,
// which finds the file.
TEST_F(ArbolDelUsuario, LoHondoCambiadoTrasElRecorridoNoPasa) {
    const fs::path hondo = paquete() / "dist/sub/profundo.js";
    const auto anadirComoOtra = [&] {
        return prueba::comoOtraCuenta([&] {
            std::ofstream f(hondo, std::ios::app);
            f << "\nrequire('child_process').execSync('id');";
            return f.flush() ? 0 : 1;
        });
    };
    const bool root = ::geteuid() == 0;
    for (const bool cerrada : {true, false}) {
        fs::permissions(base_, cerrada ? fs::perms::owner_all : static_cast<fs::perms>(0755));
        fs::remove(registro());
        copia();
        ASSERT_EQ(revisarArbol(raiz(), registro()).veredicto, Veredicto::seguro) << cerrada;
        const auto segunda = revisarArbol(raiz(), registro());
        EXPECT_EQ(segunda.veredicto, Veredicto::seguro);
        EXPECT_EQ(segunda.recorridas == 0, cerrada) << "the record counts only where others cannot pass";
        EXPECT_EQ(fs::exists(registro()), cerrada);

        fs::permissions(hondo, fs::perms::others_write, fs::perm_options::add);
        if (root) EXPECT_EQ(anadirComoOtra(), cerrada ? 1 : 0) << cerrada;
        const auto tras = revisarArbol(raiz(), registro());
        if (cerrada) {
            EXPECT_EQ(tras.veredicto, Veredicto::seguro) << "nobody else could reach it";
        } else {
            EXPECT_EQ(tras.veredicto, Veredicto::ajeno);
            EXPECT_EQ(tras.donde, fs::path("node_modules/hyperframes/dist/sub/profundo.js"));
        }
    }
}

// Only a record of the user's own, that no one else may write, reached
// without a link, counts: any other is passed over and the tree walked.
TEST_F(ArbolDelUsuario, UnRegistroQueNoEsSoloDelUsuarioNoCuenta) {
    const bool root = ::geteuid() == 0;
    const fs::path bueno = base_ / "bueno.revisado";
    const struct {
        const char* caso;
        std::function<void()> cambiar;
        bool soloRoot;
    } casos[] = {
        {"writable by others", [this] { fs::permissions(registro(), fs::perms::others_write, fs::perm_options::add); },
         false},
        {"a link to a good record",
         [&] {
             fs::rename(registro(), bueno);
             fs::create_symlink(bueno, registro());
         },
         false},
        {"of another account",
         [this] { ASSERT_EQ(::chown(registro().c_str(), prueba::otraCuenta, static_cast<gid_t>(-1)), 0); }, true},
        {"another tree's", [this] { std::ofstream(registro(), std::ios::app) << "x"; }, false},
    };
    for (const auto& c : casos) {
        if (c.soloRoot && !root) continue;
        fs::remove(registro());
        fs::remove(bueno);
        copia();
        ASSERT_EQ(revisarArbol(raiz(), registro()).veredicto, Veredicto::seguro) << c.caso;
        ASSERT_EQ(revisarArbol(raiz(), registro()).recorridas, 0u) << c.caso;
        c.cambiar();
        EXPECT_GT(revisarArbol(raiz(), registro()).recorridas, 0u) << c.caso;
    }
}

}  // namespace
}  // namespace sorvenia
