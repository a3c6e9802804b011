// Which environment variable may carry a connection's secret into an agent
// run. The value lands in the environment of the agent and of everything it
// starts, so the name must be one that only the user's own code reads: a
// name that a shell, the loader, a language runtime, a package manager, a
// build tool, a network library or the agents themselves act on would let
// whoever proposes the connection run code, fetch packages from a server of
// their choosing, redirect traffic or swap the agent's account.
//
// A connection needs a secret, an identifier or the address of its own
// service (STRIPE_SECRET_KEY, GITHUB_TOKEN, DATABASE_URL). Everything else is
// refused by family rather than by a list of known names: every toolchain
// keeps adding variables, and they follow its prefix (GO..., NODE_...,
// PIP_...) or a common ending (..._PROXY, ..._HOME, ...FLAGS).
#include <algorithm>
#include <string_view>

#include "integraciones/conexion.h"
#include "integraciones/texto_integraciones.h"

namespace sorvenia::Conexiones {
namespace {

constexpr std::size_t largoMaximo = 51;

// Prefixes under which a tool reads every variable, by family.
// clang-format off
constexpr std::string_view prefijos[] = {
    // The loader, the C library and locales.
    "LD_", "DYLD_", "GLIBC_", "GCONV", "MALLOC_", "LC_", "LOCPATH", "NLSPATH",
    // Shells, terminals and sudo.
    "BASH_", "ZSH_", "KSH_", "FISH_", "TERM", "SUDO_",
    // The desktop session and its libraries.
    "XDG_", "DBUS_", "SYSTEMD_", "GTK_", "GDK_", "GIO_", "G_", "GSETTINGS", "WEBKIT_", "GST_", "QT_", "VK_",
    "MESA_", "LIBGL_", "LIBVA_",
    // C and C++ compilers, build systems and their caches.
    "CC_", "CCACHE", "CCC_", "CXX", "CPP", "GCC_", "CLANG_", "CMAKE", "PKG_CONFIG", "MESON", "NINJA_", "BAZEL",
    "AUTOCONF", "AUTOMAKE", "ACLOCAL", "LIBTOOL", "CONAN_", "VCPKG_", "DISTCC_", "SCCACHE_", "EMCC_", "EMSDK",
    "CONFIG_", "QEMU_", "VALGRIND",
    // Node.js, its package managers and the tools that download browsers or
    // engines.
    "NODE_", "NODEJS_", "NPM_", "YARN_", "PNPM_", "COREPACK_", "NVM_", "VOLTA_", "FNM_", "BUN_", "DENO_", "TS_NODE_", "NX_",
    "TURBO_", "PRISMA_", "ESBUILD_", "ELECTRON_", "PUPPETEER_", "PLAYWRIGHT_", "CYPRESS_",
    // Python and its package managers.
    "PYTHON", "PIP_", "PIPX_", "PIPENV_", "UV_", "POETRY_", "PDM_", "HATCH_", "CONDA", "MAMBA", "PYENV_",
    "PYTEST_", "TOX_", "SETUPTOOLS_", "DISTUTILS_", "IPYTHON", "JUPYTER_",
    // Ruby, Perl and PHP.
    "RUBY", "GEM_", "BUNDLE_", "BUNDLER_", "RBENV_", "PERL", "CPAN", "PHP", "COMPOSER",
    // Go and cgo.
    "GO_", "CGO_",
    // Java and the JVM's build tools, .NET.
    "JAVA", "JDK", "JRE_", "JVM_", "MAVEN_", "M2_", "GRADLE_", "ORG_GRADLE_", "ANT_", "SBT_", "IVY_", "COURSIER_",
    "KOTLIN_", "DOTNET_", "CORECLR_", "MONO_", "NUGET_", "MSBUILD",
    // Rust.
    "CARGO", "RUSTUP_", "RUST",
    // Erlang and Elixir, R, Lua, Julia, Haskell, OCaml, Dart, Zig.
    "ERL_", "HEX_", "MIX_", "REBAR", "ELIXIR_", "R_", "LUA_", "LUAROCKS", "JULIA_", "GHC", "CABAL_", "OCAML",
    "OPAM", "DART_", "PUB_", "FLUTTER_", "ZIG_",
    // Version managers and system package managers.
    "ASDF_", "MISE_", "DIRENV_", "JENV_", "SDKMAN_", "NODENV_", "NIX_", "HOMEBREW_",
    // Version control, ssh and gpg.
    "GIT_", "SVN_", "SSH", "GPG_", "GNUPG", "RSYNC_",
    // Containers, Kubernetes and infrastructure tools.
    "DOCKER_", "CONTAINER", "PODMAN_", "BUILDAH_", "BUILDKIT_", "COMPOSE_", "TESTCONTAINERS_", "KUBE", "HELM_",
    "MINIKUBE_", "TF_",
    // Android's SDK and tools.
    "ANDROID", "ADB_", "NDK_",
    // TLS libraries, HTTP clients and name resolution.
    "OPENSSL_", "SSL_", "GNUTLS_", "NSS_", "CURL", "KRB5", "REQUESTS_", "GRPC_", "SOCKS", "PGSSL",
    "LDAPTLS",
    // The agents, their model providers, and this application.
    "CLAUDE", "CODEX_", "GEMINI_", "ANTHROPIC_", "OPENAI_", "GOOGLE_", "VERTEX_", "MCP_", "DISABLE_", "ENABLE_",
    "MAX_", "TARVEL_", "SORVENIA_",
};

// Families whose own variables are a single word (GOPROXY, GONOSUMDB,
// MAKEFLAGS, LESSOPEN, WINEPREFIX, LDAPURI): a name with no "_" under one of
// these is theirs, while GOCARDLESS_TOKEN or MAKE_API_KEY name the keys of
// services of those names.
constexpr std::string_view deUnaPalabra[] = {"GO", "MAKE", "GNUMAKE", "LESS", "LDAP", "HG", "CC", "WINE"};

// Endings of variables that point a program at a proxy, a mirror or
// another server, at a file, folder or program to load or run, or that pass
// it options and flags or loosen its certificate checks.
constexpr std::string_view finales[] = {
    // Proxies, mirrors, registries and download sites.
    "PROXY", "_PROXY_URL", "MIRROR", "MIRRORS", "_MIRROR_URL", "REGISTRY", "_REGISTRY_URL", "_REGISTRY_SERVER",
    "_INDEX_URL", "_CDNURL", "_BINARY_SITE", "_DOWNLOAD_URL", "_DOWNLOAD_HOST", "_BASE_URL", "_API_BASE",
    "_ENDPOINT", "_ENDPOINT_URL",
    // Options, flags and arguments.
    "OPTIONS", "_OPTS", "OPT", "FLAGS", "_ARGS", "_ADDOPTS",
    // Files, folders and search paths.
    "HOME", "PATH", "DIR", "DIRS", "CONFIG", "CONF", "RC", "_FILE", "_ROOT", "_LIBS", "_ENV", "_INIT",
    // Programs to run or load.
    "_PRELOAD", "_SHELL", "EDITOR", "PAGER", "BROWSER", "ASKPASS", "_COMMAND", "_CMD", "_RSH", "_WRAPPER",
    "_BIN", "_BINARY", "_EXECUTABLE", "_EXE", "_PROGRAM", "_INTERPRETER", "_LAUNCHER", "_PLUGINS", "_SOCK", "_SOCKET", "_TUNABLES",
    // Certificates and their checks.
    "CA_BUNDLE", "_CERTS", "_CAINFO", "_CACERT", "_CA_CERT", "INSECURE", "_NO_VERIFY", "_SKIP_VERIFY",
    "_SSL_VERIFY", "_TLS_VERIFY", "_VERIFY_SSL", "_REJECT_UNAUTHORIZED",
};

// Single names that shells, the terminal, the loader, name resolution,
// build tools and the agents read.
constexpr std::string_view exactos[] = {
    "ENV", "SHELL", "SHELLOPTS", "BASHOPTS", "IFS", "PS1", "PS2", "PS3", "PS4", "PROMPT_COMMAND", "CDPATH",
    "VISUAL", "COLUMNS", "LINES", "USER", "LOGNAME", "USERNAME", "PWD", "OLDPWD", "SHLVL", "MAIL", "HISTFILE",
    "HISTSIZE", "HISTCONTROL", "TMOUT", "TMUX", "VIMINIT", "EXINIT", "MANOPT", "GLOBIGNORE", "EXECIGNORE",
    "FIGNORE", "TZ", "LANG", "LANGUAGE", "LINGUAS", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "ICEAUTHORITY",
    "XMODIFIERS", "TMP", "TEMP", "HOSTALIASES", "LOCALDOMAIN", "HOSTFILE", "SSLKEYLOGFILE", "NETRC", "CLASSPATH",
    "CC", "CXX", "CPP", "LD", "AR", "AS", "NM", "RANLIB", "STRIP", "OBJCOPY", "OBJDUMP", "FC", "F77", "F90", "YACC",
    "LEX", "M4", "PREFIX", "MFLAGS", "GNUMAKEFLAGS", "SOURCE_DATE_EPOCH", "VIRTUAL_ENV", "GH_HOST", "GH_REPO", "CI",
    "DEBUG", "POSIXLY_CORRECT", "API_TIMEOUT_MS", "USE_BUILTIN_RIPGREP",
};
// clang-format on

template <class Lista>
bool empiezaPor(std::string_view nombre, const Lista& lista) {
    return std::ranges::any_of(lista, [nombre](std::string_view p) { return nombre.starts_with(p); });
}

template <class Lista>
bool terminaEn(std::string_view nombre, const Lista& lista) {
    return std::ranges::any_of(lista, [nombre](std::string_view f) { return nombre.ends_with(f); });
}

bool bienFormada(std::string_view nombre) {
    if (nombre.size() < 2 || nombre.size() > largoMaximo || nombre.front() < 'A' || nombre.front() > 'Z') return false;
    for (const char c : nombre)
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

bool actuaSobreProgramas(std::string_view nombre) {
    if (std::ranges::find(exactos, nombre) != std::end(exactos)) return true;
    if (nombre.find('_') == std::string_view::npos && empiezaPor(nombre, deUnaPalabra)) return true;
    return empiezaPor(nombre, prefijos) || terminaEn(nombre, finales);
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
