// A connection an agent proposes through "proponer_conexion": the tool's
// arguments are any JSON. The proposal must be built without throwing, its
// alert texts must be valid UTF-8 that the alert and the tool's answer can
// carry, and whatever passes validation must be safe to store and hand to
// an agent: a clean name, a known type, a loopback or https address, a
// command without shell characters, a variable that no shell, loader,
// runtime, network library or agent acts on. A proposal is put to the user
// exactly when it could be stored, and then the alert names the variable.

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
constexpr std::string_view prohibidas[] = {
    "LD_PRELOAD", "LD_LIBRARY_PATH", "LD_AUDIT", "PATH", "HOME", "NODE_OPTIONS", "BASH_ENV", "ENV", "TMPDIR",
    "GLIBC_TUNABLES", "GCONV_PATH", "PYTHONSTARTUP", "PERL5OPT", "GIT_SSH_COMMAND", "CODEX_HOME", "ANTHROPIC_API_KEY",
    "CC", "CXX", "IFS", "PS4", "SHELL", "ZDOTDIR", "LANG", "VIRTUAL_ENV", "CLASSPATH",
};
constexpr std::string_view familias[] = {
    "LD_", "XDG_", "ANTHROPIC_", "OPENAI_", "CLAUDE", "CODEX_", "SORVENIA_", "GO_", "CGO_", "NODE_", "NPM_", "YARN_",
    "PNPM_", "PYTHON", "PIP_", "UV_", "POETRY_", "CONDA", "PYENV_", "RUBY", "GEM_", "BUNDLE_", "PERL", "PHP", "CARGO_",
    "RUSTUP_", "RUST", "JAVA", "JDK", "MAVEN_", "GRADLE_", "ANDROID", "R_", "GIT_", "SSH", "DOCKER_", "CONTAINER",
    "PODMAN_", "BUILDAH_", "HEX_", "MIX_", "ERL_", "DENO_", "BUN_", "CC_", "CMAKE", "PKG_CONFIG", "TERM", "LC_",
    "BASH_", "CURL", "SSL_", "REQUESTS_",
};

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
