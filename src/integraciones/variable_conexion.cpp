// Which environment variable may carry a connection's secret into an agent
// run. The value lands in the environment of the agent and of everything it
// starts, so the name must be one that only the user's own code reads: a
// name that a shell, the loader, a language runtime, a network library or
// the agents themselves act on would let whoever proposes the connection
// run code, redirect traffic or swap the agent's account.
//
// Refused by pattern rather than by a list of known names: new variables of
// that kind keep appearing, and they follow these families.
#include <algorithm>
#include <array>
#include <string_view>

#include "integraciones/conexion.h"
#include "integraciones/texto_integraciones.h"

namespace sorvenia::Conexiones {
namespace {

constexpr std::size_t largoMaximo = 51;

// Families of tools and libraries that read every variable under their
// prefix: the loaders, the C library, locales, shells, language runtimes and
// package managers, version control, ssh and gpg, the desktop session, TLS
// libraries, the agents and their model providers, and this application.
constexpr auto prefijos = std::to_array<std::string_view>({
    "LD_",         "DYLD_",  "GLIBC_", "GCONV",    "MALLOC_",    "LC_",       "BASH_",     "ZSH_",
    "SUDO_",       "XDG_",   "DBUS_",  "SYSTEMD_", "GTK_",       "GDK_",      "GIO_",      "GSETTINGS",
    "WEBKIT_",     "NODE_",  "NPM_",   "YARN_",    "PNPM_",      "COREPACK_", "BUN_",      "DENO_",
    "PYTHON",      "PIP_",   "UV_",    "CONDA_",   "PERL",       "RUBY",      "GEM_",      "BUNDLE_",
    "JAVA_",       "JDK_",   "MAVEN_", "GRADLE_",  "DOTNET_",    "CORECLR_",  "MONO_",     "CARGO_",
    "RUSTUP_",     "LUA_",   "GIT_",   "SSH_",     "GPG_",       "GNUPG",     "OPENSSL_",  "SSL_",
    "GNUTLS_",     "NSS_",   "CURL_",  "KRB5",     "DOCKER_",    "KUBE",      "ELECTRON_", "PUPPETEER_",
    "PLAYWRIGHT_", "CLAUDE", "CODEX_", "GEMINI_",  "ANTHROPIC_", "OPENAI_",   "GOOGLE_",   "SORVENIA_",
});

// Prefixes of the agents' own switches (timeouts, limits, features, their
// MCP client) and of the hub.
constexpr auto prefijosAgentes =
    std::to_array<std::string_view>({"VERTEX_", "MCP_", "DISABLE_", "ENABLE_", "MAX_", "TARVEL_"});

// Endings of variables that point a program at a proxy, another server, a
// file or folder to load, or options, flags and commands to run.
constexpr auto finales = std::to_array<std::string_view>({
    "_PROXY",   "_BASE_URL", "_API_BASE", "_ENDPOINT", "_ENDPOINT_URL", "OPTIONS", "_OPTS",   "FLAGS",   "HOME",
    "PATH",     "DIR",       "DIRS",      "CONFIG",    "CONF",          "RC",      "_FILE",   "_ENV",    "_INIT",
    "_PRELOAD", "CA_BUNDLE", "_CERTS",    "_SHELL",    "EDITOR",        "PAGER",   "BROWSER", "ASKPASS", "_COMMAND",
    "_CMD",     "_SOCK",     "_SOCKET",   "_WRAPPER",  "_TUNABLES",     "_LIBS",
});

// Single names that shells and the terminal read.
constexpr auto deLaConsola = std::to_array<std::string_view>({
    "ENV",      "SHELL",   "IFS",      "PS1",      "PS2",      "PS3",        "PS4",        "PROMPT_COMMAND",
    "VISUAL",   "TERM",    "TERMINFO", "TERMCAP",  "COLUMNS",  "LINES",      "USER",       "LOGNAME",
    "USERNAME", "PWD",     "OLDPWD",   "SHLVL",    "MAIL",     "HISTFILE",   "HISTSIZE",   "HISTCONTROL",
    "TMUX",     "VIMINIT", "EXINIT",   "LESS",     "LESSOPEN", "LESSCLOSE",  "GLOBIGNORE", "SHELLOPTS",
    "BASHOPTS", "TZ",      "LANG",     "LANGUAGE", "DISPLAY",  "XAUTHORITY", "TMP",        "TEMP",
});

// Single names that name resolution, TLS, build tools and the agents read.
constexpr auto deOtros = std::to_array<std::string_view>({
    "HOSTALIASES",
    "LOCALDOMAIN",
    "HOSTFILE",
    "SSLKEYLOGFILE",
    "NETRC",
    "PROXY",
    "CC",
    "CXX",
    "CPP",
    "LD",
    "MAKE",
    "CI",
    "DEBUG",
    "POSIXLY_CORRECT",
    "WAYLAND_DISPLAY",
    "API_TIMEOUT_MS",
});

template <class Lista>
bool empiezaPor(std::string_view nombre, const Lista& lista) {
    for (const auto p : lista)
        if (nombre.starts_with(p)) return true;
    return false;
}

template <class Lista>
bool terminaEn(std::string_view nombre, const Lista& lista) {
    for (const auto f : lista)
        if (nombre.ends_with(f)) return true;
    return false;
}

bool bienFormada(std::string_view nombre) {
    if (nombre.size() < 2 || nombre.size() > largoMaximo || nombre.front() < 'A' || nombre.front() > 'Z') return false;
    for (const char c : nombre)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

bool actuaSobreProgramas(std::string_view nombre) {
    if (std::ranges::find(deLaConsola, nombre) != deLaConsola.end() ||
        std::ranges::find(deOtros, nombre) != deOtros.end())
        return true;
    return empiezaPor(nombre, prefijos) || empiezaPor(nombre, prefijosAgentes) || terminaEn(nombre, finales);
}

}  // namespace

std::optional<std::string> variableRechazada(std::string_view nombre) {
    // The name is echoed to the user: only as valid UTF-8, and not all of a
    // long one.
    const std::string mostrado = TextoIntegraciones::extractoUtf8(nombre, std::min(nombre.size(), largoMaximo + 9));
    if (!bienFormada(nombre))
        return "«" + mostrado +
               "» no vale como nombre de variable: usa de 2 a 51 mayúsculas, números o «_», empezando por una "
               "letra (p. ej. «STRIPE_SECRET_KEY»).";
    if (actuaSobreProgramas(nombre))
        return "La variable «" + mostrado +
               "» no se puede usar: cambia cómo funcionan tu IA o los programas que lanza. Ponle un nombre propio "
               "de la clave, como «STRIPE_SECRET_KEY».";
    return std::nullopt;
}

std::string variableDelSecreto(std::string_view nombre) {
    std::string v(prefijoCodex);
    for (const char ch : nombre) v.push_back(ch == '-' ? '_' : (ch >= 'a' && ch <= 'z' ? ch - 'a' + 'A' : ch));
    return v;
}

}  // namespace sorvenia::Conexiones
