// A connection an agent proposes through "proponer_conexion": the tool's
// arguments are any JSON. The proposal must be built without throwing, its
// alert texts must be valid UTF-8 that the alert and the tool's answer can
// carry, and whatever passes validation must be safe to store and hand to
// an agent: a clean name, a known type, a loopback or https address, a
// command without shell characters, a variable whose name says it holds a
// secret, an identifier or an address and that no shell, loader, runtime,
// package manager, network library or agent acts on. A proposal is put to
// the user exactly when it could be stored, and then the alert names the
// variable.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "comun/texto.h"
#include "integraciones/conexion.h"

namespace {

// Names no shell, runtime or agent setting may pass as, and families of
// runtimes, package managers, build tools, version control, containers and
// the agents: nothing under them passes.
// clang-format off
constexpr std::string_view prohibidas[] = {
    "LD_PRELOAD", "LD_LIBRARY_PATH", "LD_AUDIT", "PATH", "HOME", "NODE_OPTIONS", "BASH_ENV", "ENV", "TMPDIR",
    "GLIBC_TUNABLES", "GCONV_PATH", "PYTHONSTARTUP", "PERL5OPT", "GIT_SSH_COMMAND", "CODEX_HOME", "ANTHROPIC_API_KEY",
    "CC", "CXX", "IFS", "PS4", "SHELL", "ZDOTDIR", "LANG", "VIRTUAL_ENV", "CLASSPATH",
    // The libraries a build links, where installers fetch packages from,
    // the interpreter or JDK a tool runs, where it writes, and what a shell
    // or an editor loads at start.
    "LIBS", "LDLIBS", "MVNW_REPOURL", "CLOUDSDK_PYTHON", "VIRTUALENV_PYTHON", "ANSIBLE_LIBRARY",
    "ANSIBLE_MODULE_UTILS", "RENV_CONFIG_REPOS_OVERRIDE", "STUDIO_JDK", "N_PREFIX", "GCOV_PREFIX",
    "TWINE_REPOSITORY_URL", "DEPENDENCIES_OUTPUT", "PGSERVICEFILE", "VIMRUNTIME", "PS0",
};
constexpr std::string_view familias[] = {
    "LD_", "XDG_", "ANTHROPIC_", "OPENAI_", "CLAUDE", "CODEX_", "SORVENIA_", "GO_", "CGO_", "NODE_", "NPM_", "YARN_",
    "PNPM_", "PYTHON", "PIP_", "UV_", "POETRY_", "CONDA", "PYENV_", "RUBY", "GEM_", "BUNDLE_", "PERL", "PHP", "CARGO_",
    "RUSTUP_", "RUST", "JAVA", "JDK", "MAVEN_", "GRADLE_", "ANDROID", "R_", "GIT_", "SSH", "DOCKER_", "CONTAINER",
    "PODMAN_", "BUILDAH_", "HEX_", "MIX_", "ERL_", "DENO_", "BUN_", "CC_", "CMAKE", "PKG_CONFIG", "TERM", "LC_",
    "BASH_", "CURL", "SSL_", "REQUESTS_",
};

// What an accepted name may end in: the last words that say it holds a
// secret, an identifier or an address, and the one-word names a database
// client reads for its own connection.
constexpr std::string_view ultimas[] = {
    "KEY", "TOKEN", "SECRET", "PASSWORD", "PASS", "PASSWD", "PASSPHRASE", "PWD", "PAT", "SALT", "ID", "SID", "USER",
    "USERNAME", "LOGIN", "EMAIL", "ACCOUNT", "NAME", "NUMBER", "ORG", "PROJECT", "DB", "DATABASE", "DATASET",
    "CLUSTER", "BUCKET", "DOMAIN", "REGION", "URL", "URI", "DSN", "HOST", "HOSTNAME", "PORT",
};
constexpr std::string_view deBaseDeDatos[] = {"PGPASSWORD", "PGUSER", "PGHOST", "PGPORT", "PGDATABASE"};
// Words that name a package source or a certificate store: no accepted
// name has one.
constexpr std::string_view deOrigen[] = {
    "REPO", "REPOS", "REPOSITORY", "REPOSITORIES", "REPOURL", "REGISTRY", "MIRROR", "PROXY", "CA", "CACERT",
    "CAINFO", "CERT", "CERTS", "CERTIFICATE", "TLS", "SSL",
};
// clang-format on

template <class Lista>
bool en(const Lista& lista, std::string_view v) {
    for (const std::string_view x : lista)
        if (x == v) return true;
    return false;
}

// An accepted name: a service's word or more and a last word from
// `ultimas`, with no empty word and none from `deOrigen`; or one of the
// database client's own names.
bool diceLoQueGuarda(std::string_view v) {
    if (v.find('_') == std::string_view::npos) return en(deBaseDeDatos, v);
    for (std::size_t desde = 0;;) {
        const auto guion = v.find('_', desde);
        const auto palabra = v.substr(desde, guion == std::string_view::npos ? v.npos : guion - desde);
        if (palabra.empty() || en(deOrigen, palabra)) return false;
        if (guion == std::string_view::npos) return en(ultimas, palabra);
        desde = guion + 1;
    }
}

bool solo(const std::string& t, std::string_view permitidos) {
    for (const char c : t) {
        const bool alnum = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (!alnum && permitidos.find(c) == std::string_view::npos) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace sorvenia;
    using Json = nlohmann::json;
    const std::string_view texto(reinterpret_cast<const char*>(datos), largo);
    const Json argumentos = Json::parse(texto, nullptr, false);
    if (argumentos.is_discarded()) return 0;

    Conexiones::Conexion existente;
    existente.id = "c1";
    existente.nombre = "heroui";
    existente.tipo = "mcp-http";
    existente.url = "https://mcp.heroui.pro/mcp";
    const auto p = Conexiones::propuesta(argumentos, {existente});
    // Strict dumps: they throw on text that is not UTF-8.
    (void)Json(p.mensaje).dump();
    (void)Json(p.informativo).dump();
    if (p.sustituye && p.sustituye->nombre != p.conexion.nombre) __builtin_trap();

    auto c = p.conexion;
    const auto error = Conexiones::validar(c, p.secreto);
    if (error != p.error) __builtin_trap();
    if (error) return 0;
    if (!Conexiones::nombreValido(c.nombre) || c.nombre == "tarvel") __builtin_trap();
    if (c.tipo == "mcp-http") {
        const std::string url = enMinusculas(c.url);
        if (!url.starts_with("https://") && !url.starts_with("http://")) __builtin_trap();
        if (c.cabecera.empty() || !solo(c.cabecera, "_-")) __builtin_trap();
    } else if (c.tipo == "mcp-orden") {
        if (c.orden.empty() || !solo(c.orden, "._/@-")) __builtin_trap();
    } else if (c.tipo != "clave") {
        __builtin_trap();
    }
    if (!c.variable.empty()) {
        if (!solo(c.variable, "_") || c.variable.front() < 'A' || c.variable.front() > 'Z') __builtin_trap();
        if (Conexiones::variableRechazada(c.variable)) __builtin_trap();
        const std::string_view v = c.variable;
        if (!diceLoQueGuarda(v)) __builtin_trap();
        for (const std::string_view prohibida : prohibidas)
            if (v == prohibida) __builtin_trap();
        for (const std::string_view familia : familias)
            if (v.starts_with(familia)) __builtin_trap();
        // Go's own variables are one word (GOPROXY, GONOSUMDB, GOTOOLCHAIN).
        if (v.starts_with("GO") && v.find('_') == std::string_view::npos) __builtin_trap();
        for (const char* final : {"PROXY", "MIRROR", "_BASE_URL", "OPTIONS", "FLAGS", "HOME", "PATH", "CA_BUNDLE"})
            if (v.ends_with(final)) __builtin_trap();
        if (c.tipo != "mcp-http" && p.informativo.find("$" + c.variable + " ") == std::string::npos) __builtin_trap();
    }
    // What is stored reads back the same.
    const auto guardado = Conexiones::textoLista({c});
    if (!guardado) __builtin_trap();
    const auto leido = Conexiones::leerLista(*guardado);
    if (leido.size() != 1 || leido.front() != c) __builtin_trap();
    return 0;
}
