// Which environment variable may carry a connection's secret into an agent
// run. The value lands in the environment of the agent and of everything it
// starts; the name often comes from an agent's proposal, and the user
// approves an alert that shows little more than the name. So a name passes
// only when it says what it holds and nothing but the user's own code acts
// on it:
//
// - An address is one of a closed list. A name whose last word says it
//   holds an address (URL, URI, DSN, HOST, PORT, ENDPOINT, DOMAIN...), or a
//   one-word address (PGHOST, LDAPURI), tells some program where to connect:
//   a CLI or SDK sends its stored token there (GITLAB_HOST, VAULT_ADDR,
//   UPSTASH_REDIS_REST_URL), a database client sends the password of
//   another connection (PGHOST beside PGPASSWORD), and some run what the
//   address names (LIBVIRT_DEFAULT_URI with "qemu+ext://...?command=").
//   Only the few an application reads for its own database, cache, search
//   and error reports pass (DATABASE_URL, REDIS_URL, SENTRY_DSN...), and
//   their value is checked as a network address (direccion_conexion.h).
// - Any other name's shape says it holds a secret or an identifier: split
//   on "_", it has a service's word (or more) and then a last word from a
//   short list (KEY, TOKEN, SECRET, PASSWORD, ID, SID, NAME, REGION...), as
//   in STRIPE_SECRET_KEY or TWILIO_ACCOUNT_SID. Every other name is refused,
//   so a tool's variable nobody thought of (LDLIBS, VIMRUNTIME, GCOV_PREFIX)
//   does not get through. The only one-word names accepted are the few a
//   database client reads for its account (PGPASSWORD, PGUSER, PGDATABASE).
// - It belongs to no family that steers a program, even when its last word
//   fits: prefixes under which a shell, the loader, a runtime, a package
//   manager, a build tool, a network library or the agents read their
//   settings (NODE_, PIP_, TWINE_, GIT_, ANTHROPIC_...), endings that point a
//   program elsewhere (..._PROXY, ..._BASE_URL, ..._ENDPOINT, ...FLAGS,
//   ..._HOME), exact names (LIBS, PS1, CC), and words anywhere in the name
//   that name a package source or a certificate store (REPOSITORY, REGISTRY,
//   MIRROR, PROXY, CA, CERT, SSL...). An address where an SDK sends its key
//   (ANTHROPIC_BASE_URL, AWS_ENDPOINT_URL) would hand the user's key, or the
//   agent's, to whoever proposed it.
//
// The families go by prefix, ending and word rather than by a list of known
// names: every toolchain keeps adding variables, and they follow its prefix
// or a common ending.
#include <algorithm>
#include <string_view>
#include <vector>

#include "integraciones/texto_integraciones.h"
#include "integraciones/variable_conexion.h"

namespace sorvenia::Conexiones {
namespace {

constexpr std::size_t largoMaximo = 51;

// The last words of a name that says what it holds: a secret or an
// identifier (of an account, a project, a database or a sender).
// clang-format off
constexpr std::string_view secretos[] = {
    "KEY", "TOKEN", "SECRET", "PASSWORD", "PASS", "PASSWD", "PASSPHRASE", "PWD", "PAT", "SALT",
};
constexpr std::string_view identificadores[] = {
    "ID", "SID", "USER", "USERNAME", "LOGIN", "EMAIL", "ACCOUNT", "NAME", "NUMBER", "ORG", "PROJECT", "DB",
    "DATABASE", "DATASET", "CLUSTER", "BUCKET", "REGION",
};

// The words that end a name holding where a program connects. DOMAIN is
// one: an SDK builds its server's address from it (AUTH0_DOMAIN,
// SHOPIFY_STORE_DOMAIN) and sends its secret there.
constexpr std::string_view direcciones[] = {
    "URL", "URLS", "URI", "URIS", "DSN", "HOST", "HOSTS", "HOSTNAME", "PORT", "ENDPOINT", "ENDPOINTS", "ADDR",
    "SERVER", "SERVERS", "DOMAIN",
};

// The addresses an application reads for its own database, cache, search
// and error reports, and the catalogue's backend (Supabase's project, also
// as Next.js exposes it to the browser). Each carries its own credentials,
// if any (one an agent proposes must, where its client would take a
// missing password from this computer: direccion_propuesta.cpp); none is
// read by a CLI or an SDK to decide where to send a token it keeps
// elsewhere.
constexpr std::string_view direccionesDeLaApp[] = {
    "DATABASE_URL", "MONGODB_URI", "REDIS_URL", "ELASTICSEARCH_URL", "SENTRY_DSN", "SUPABASE_URL",
    "NEXT_PUBLIC_SUPABASE_URL",
};

// The one-word names PostgreSQL's clients read for the account: the user,
// its password and the database. The rest of their one-word names load
// files or change how the client runs (PGSERVICEFILE, PGSSLMODE), or say
// where to connect (PGHOST, PGPORT): an address an agent chose would get
// the password.
constexpr std::string_view deSuBaseDeDatos[] = {"PGPASSWORD", "PGUSER", "PGDATABASE"};

// Prefixes under which a tool reads every variable, by family.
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
    "CONFIG_", "QEMU_", "VALGRIND", "GCOV_",
    // Node.js, its package and version managers, and the tools that
    // download browsers or engines.
    "NODE_", "NODEJS_", "NPM_", "YARN_", "PNPM_", "COREPACK_", "NVM_", "N_", "VOLTA_", "FNM_", "BUN_", "DENO_", "JSR_",
    "TS_NODE_", "NX_", "TURBO_", "PRISMA_", "ESBUILD_", "ELECTRON_", "PUPPETEER_", "PLAYWRIGHT_", "CYPRESS_",
    // Python, its package managers, environments and publishing tools.
    "PYTHON", "PIP_", "PIPX_", "PIPENV_", "UV_", "POETRY_", "PDM_", "HATCH_", "CONDA", "MAMBA", "PYENV_",
    "VIRTUALENV_", "PYTEST_", "TOX_", "SETUPTOOLS_", "DISTUTILS_", "IPYTHON", "JUPYTER_", "TWINE_", "FLIT_",
    "MATURIN_",
    // Ruby, Perl and PHP.
    "RUBY", "GEM_", "BUNDLE_", "BUNDLER_", "RBENV_", "PERL", "CPAN", "PHP", "COMPOSER",
    // Go and cgo.
    "GO_", "CGO_",
    // Java and the JVM's build tools, .NET.
    "JAVA", "JDK", "JRE_", "JVM_", "MAVEN_", "MVNW_", "M2_", "GRADLE_", "ORG_GRADLE_", "ANT_", "SBT_", "IVY_",
    "COURSIER_", "KOTLIN_", "DOTNET_", "CORECLR_", "MONO_", "NUGET_", "MSBUILD",
    // Rust.
    "CARGO", "RUSTUP_", "RUST",
    // Erlang and Elixir, R, Lua, Julia, Haskell, OCaml, Dart, Zig.
    "ERL_", "HEX_", "MIX_", "REBAR", "ELIXIR_", "R_", "RENV_", "RETICULATE_", "LUA_", "LUAROCKS", "JULIA_", "GHC",
    "CABAL_", "OCAML", "OPAM", "DART_", "PUB_", "FLUTTER_", "ZIG_",
    // Version managers and system package managers.
    "ASDF_", "MISE_", "DIRENV_", "JENV_", "SDKMAN_", "NODENV_", "NIX_", "HOMEBREW_",
    // Version control, ssh and gpg.
    "GIT_", "SVN_", "SSH", "GPG_", "GNUPG", "RSYNC_",
    // Containers, Kubernetes, infrastructure tools and the cloud SDKs'
    // settings and credential sources.
    "DOCKER_", "CONTAINER", "PODMAN_", "BUILDAH_", "BUILDKIT_", "COMPOSE_", "TESTCONTAINERS_", "KUBE", "HELM_",
    "MINIKUBE_", "TF_", "ANSIBLE_", "CLOUDSDK_", "AWS_CONTAINER_", "AWS_EC2_METADATA_",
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
// MAKEFLAGS, LESSOPEN, WINEPREFIX, LDAPURI, PGSERVICEFILE, VIMRUNTIME): a
// name with no "_" under one of these is theirs, while GOCARDLESS_TOKEN or
// MAKE_API_KEY name the keys of services of those names.
constexpr std::string_view deUnaPalabra[] = {"GO", "MAKE", "GNUMAKE", "LESS", "LDAP", "HG", "CC", "WINE", "PG", "VIM"};

// Endings of variables that point a program at a proxy, a mirror or
// another server, at a file, folder or program to load or run, or that pass
// it options and flags or loosen its certificate checks.
constexpr std::string_view finales[] = {
    // Proxies, mirrors, registries and download sites.
    "PROXY", "_PROXY_URL", "MIRROR", "MIRRORS", "_MIRROR_URL", "REGISTRY", "_REGISTRY_URL", "_REGISTRY_SERVER",
    "_INDEX_URL", "_CDNURL", "_BINARY_SITE", "_DOWNLOAD_URL", "_DOWNLOAD_HOST", "_BASE_URL", "_BASE_URI",
    "_API_BASE", "_ENDPOINT", "_ENDPOINT_URL", "_ENDPOINT_URI",
    // Options, flags and arguments.
    "OPTIONS", "_OPTS", "OPT", "FLAGS", "_ARGS", "_ADDOPTS",
    // Files, folders, search paths, install prefixes and toolchains.
    "HOME", "PATH", "DIR", "DIRS", "CONFIG", "CONF", "RC", "_FILE", "_ROOT", "_LIBS", "_ENV", "_INIT", "PREFIX",
    "_JDK",
    // Programs to run or load.
    "_PRELOAD", "_SHELL", "EDITOR", "PAGER", "BROWSER", "ASKPASS", "_COMMAND", "_CMD", "_RSH", "_WRAPPER",
    "_BIN", "_BINARY", "_EXECUTABLE", "_EXE", "_PROGRAM", "_INTERPRETER", "_LAUNCHER", "_PLUGINS", "_SOCK", "_SOCKET", "_TUNABLES",
    // Certificates and their checks.
    "CA_BUNDLE", "_CERTS", "_CAINFO", "_CACERT", "_CA_CERT", "INSECURE", "_NO_VERIFY", "_SKIP_VERIFY",
    "_SSL_VERIFY", "_TLS_VERIFY", "_VERIFY_SSL", "_REJECT_UNAUTHORIZED",
};

// Single names that shells, the terminal, the loader, name resolution,
// compilers, make's rules and the agents read.
constexpr std::string_view exactos[] = {
    "ENV", "SHELL", "SHELLOPTS", "BASHOPTS", "IFS", "PS0", "PS1", "PS2", "PS3", "PS4", "PROMPT_COMMAND", "CDPATH",
    "VISUAL", "COLUMNS", "LINES", "USER", "LOGNAME", "USERNAME", "PWD", "OLDPWD", "SHLVL", "MAIL", "HISTFILE",
    "HISTSIZE", "HISTCONTROL", "TMOUT", "TMUX", "VIMINIT", "EXINIT", "MANOPT", "GLOBIGNORE", "EXECIGNORE",
    "FIGNORE", "TZ", "LANG", "LANGUAGE", "LINGUAS", "DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "ICEAUTHORITY",
    "XMODIFIERS", "TMP", "TEMP", "HOSTALIASES", "LOCALDOMAIN", "HOSTFILE", "SSLKEYLOGFILE", "NETRC", "CLASSPATH",
    "CC", "CXX", "CPP", "LD", "AR", "AS", "NM", "RANLIB", "STRIP", "OBJCOPY", "OBJDUMP", "FC", "F77", "F90", "YACC",
    "LEX", "M4", "MFLAGS", "GNUMAKEFLAGS", "LIBS", "LDLIBS", "LOADLIBES", "TARGET_ARCH", "OUTPUT_OPTION",
    "DEPENDENCIES_OUTPUT", "SUNPRO_DEPENDENCIES", "SOURCE_DATE_EPOCH", "VIRTUAL_ENV", "GH_HOST", "GH_REPO", "CI",
    "DEBUG", "POSIXLY_CORRECT", "API_TIMEOUT_MS", "USE_BUILTIN_RIPGREP", "CLOUD_ML_REGION",
};

// Words that name where packages come from or which certificates are
// trusted, wherever they stand in the name (TWINE_REPOSITORY_URL,
// NODE_EXTRA_CA_CERTS, CORP_PROXY_PASSWORD). Whole words only:
// PROXYCURL_API_KEY and CAL_API_KEY are keys of services.
constexpr std::string_view deOrigen[] = {
    "REPO", "REPOS", "REPOSITORY", "REPOSITORIES", "REPOURL", "REGISTRY", "REGISTRIES", "MIRROR", "MIRRORS",
    "PROXY", "DOWNLOAD", "CA", "CACERT", "CACERTS", "CAINFO", "CAPATH", "CERT", "CERTS", "CERTIFICATE",
    "CERTIFICATES", "TLS", "SSL",
};
// clang-format on

template <class Lista>
bool contiene(const Lista& lista, std::string_view texto) {
    return std::ranges::find(lista, texto) != std::end(lista);
}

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

// The words between the "_" of a name, empty ones included:
// STRIPE_SECRET_KEY is STRIPE, SECRET and KEY.
std::vector<std::string_view> palabras(std::string_view nombre) {
    std::vector<std::string_view> r;
    std::size_t desde = 0;
    for (auto guion = nombre.find('_'); guion != std::string_view::npos; guion = nombre.find('_', desde)) {
        r.push_back(nombre.substr(desde, guion - desde));
        desde = guion + 1;
    }
    r.push_back(nombre.substr(desde));
    return r;
}

// A package source or a certificate store: one of deOrigen's words, or an
// index's address (PIP_EXTRA_INDEX_URL), while ALGOLIA_INDEX_NAME names a
// search index.
bool nombraUnOrigen(const std::vector<std::string_view>& p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (contiene(deOrigen, p[i])) return true;
        if (p[i] == "INDEX" && i + 1 < p.size() && contiene(direcciones, p[i + 1])) return true;
    }
    return false;
}

// Whether a program other than the user's own code acts on the name: one
// of the exact names, a one-word family's, under a family's prefix or
// ending, or naming a package source or a certificate store.
bool actuaSobreProgramas(std::string_view nombre, const std::vector<std::string_view>& p) {
    if (contiene(exactos, nombre)) return true;
    if (p.size() == 1 && empiezaPor(nombre, deUnaPalabra)) return true;
    return empiezaPor(nombre, prefijos) || terminaEn(nombre, finales) || nombraUnOrigen(p);
}

// A service's word (or more), then a last word that says what the value is,
// and no empty word between them (STRIPE__KEY, STRIPE_KEY_).
bool diceLoQueGuarda(const std::vector<std::string_view>& p) {
    if (p.size() < 2 || std::ranges::any_of(p, [](std::string_view w) { return w.empty(); })) return false;
    const std::string_view ultima = p.back();
    return contiene(secretos, ultima) || contiene(identificadores, ultima);
}

// Whether the name says where to connect: its last word is an address's,
// or it is one (PORT), or a one-word family's name ending in one (PGHOST,
// PGHOSTADDR, LDAPURI).
bool nombraUnaDireccion(std::string_view nombre, const std::vector<std::string_view>& p) {
    if (contiene(direcciones, p.back())) return true;
    return p.size() == 1 && empiezaPor(nombre, deUnaPalabra) && terminaEn(nombre, direcciones);
}

// The closed list as the refusal names it: «A», «B» … o «Z».
std::string listaDeLaApp() {
    std::string t;
    const std::size_t n = std::size(direccionesDeLaApp);
    for (std::size_t i = 0; i < n; ++i)
        t += (i == 0 ? "" : i + 1 == n ? " o " : ", ") + ("«" + std::string(direccionesDeLaApp[i]) + "»");
    return t;
}

// What the agent (or the user) can do instead, after either refusal.
constexpr std::string_view comoNombrarla =
    "Ponle el nombre del servicio seguido de lo que guarda (_API_KEY, _TOKEN, _SECRET, _ID…), como "
    "«STRIPE_SECRET_KEY».";

}  // namespace

std::optional<std::string> variableRechazada(std::string_view nombre) {
    // The name is echoed to the user: only as valid UTF-8, and not all of a
    // long one.
    const std::string mostrado = TextoIntegraciones::extractoUtf8(nombre, std::min(nombre.size(), largoMaximo + 9));
    if (!bienFormada(nombre))
        return "«" + mostrado +
               "» no vale como nombre de variable: usa de 2 a 51 mayúsculas, números o «_», empezando por una "
               "letra (p. ej. «STRIPE_SECRET_KEY»).";
    if (contiene(deSuBaseDeDatos, nombre) || guardaDireccion(nombre)) return std::nullopt;
    const auto p = palabras(nombre);
    if (nombraUnaDireccion(nombre, p))
        return "La variable «" + mostrado +
               "» no se puede usar: dice a los programas que lance tu IA adónde conectarse, y enviarían allí tus "
               "claves o ejecutarían lo que indique. De las direcciones solo valen las que tu app lee para su "
               "propia base de datos, caché, búsqueda o informe de errores: " +
               listaDeLaApp() + ". Para otro servicio, guarda solo su clave, como «STRIPE_SECRET_KEY».";
    if (actuaSobreProgramas(nombre, p))
        return "La variable «" + mostrado +
               "» no se puede usar: cambia cómo funcionan tu IA o los programas que lanza. " +
               std::string(comoNombrarla);
    if (!diceLoQueGuarda(p))
        return "La variable «" + mostrado +
               "» no se puede usar: su nombre no dice que guarde una clave ni un identificador. " +
               std::string(comoNombrarla);
    return std::nullopt;
}

bool guardaDireccion(std::string_view nombre) { return contiene(direccionesDeLaApp, nombre); }

}  // namespace sorvenia::Conexiones
