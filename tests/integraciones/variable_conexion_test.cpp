// Which variable names a connection may give its secret: by family, the
// names a shell, the loader, a runtime, a package manager, a build tool or a
// network library acts on are refused, and the look-alike names of services'
// keys beside them are kept.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "integraciones/conexion.h"

namespace sorvenia {
namespace {

struct Familia {
    std::string_view nombre;
    std::vector<std::string_view> rechazadas;
    std::vector<std::string_view> aceptadas;
};

const std::vector<Familia> familias = {
    {"shell",
     {"BASH_ENV", "ENV", "ZDOTDIR", "IFS", "PS4", "PROMPT_COMMAND", "SHELL", "HOME", "PATH", "CDPATH", "TERM",
      "TERMINFO_DIRS", "INPUTRC", "LANG", "LC_ALL", "TMPDIR", "HISTFILE", "EDITOR", "LESSOPEN", "LESSKEY", "MANPAGER"},
     {"SHOPIFY_API_KEY", "ENVATO_TOKEN", "LESS_API_KEY", "HOMEY_TOKEN", "PATHAO_SECRET"}},
    {"C, el cargador y la compilación",
     {"LD_PRELOAD", "LD_LIBRARY_PATH", "DYLD_INSERT_LIBRARIES", "GLIBC_TUNABLES", "GCONV_PATH", "CC", "CC_FOR_TARGET",
      "CCACHE_PREFIX", "CXX", "CXXFLAGS", "CPP", "CPPFLAGS", "CFLAGS", "LDFLAGS", "MAKEFLAGS", "MAKEFILES",
      "GNUMAKEFLAGS", "MFLAGS", "CMAKE_TOOLCHAIN_FILE", "PKG_CONFIG_PATH", "PKG_CONFIG_SYSROOT_DIR", "CONFIG_SITE",
      "GCC_EXEC_PREFIX", "C_INCLUDE_PATH", "AR", "PREFIX", "WINEPREFIX", "QEMU_LD_PREFIX"},
     {"MAKE_API_KEY", "CCAVENUE_SECRET", "CLOUDINARY_URL", "WINERY_API_KEY"}},
    {"Node.js",
     {"NODE_OPTIONS", "NODE_EXTRA_CA_CERTS", "NODE_TLS_REJECT_UNAUTHORIZED", "NODEJS_ORG_MIRROR", "NPM_CONFIG_REGISTRY",
      "NPM_CONFIG_USERCONFIG", "YARN_NPM_REGISTRY_SERVER", "PNPM_HOME", "COREPACK_NPM_REGISTRY", "NVM_NODEJS_ORG_MIRROR",
      "BUN_INSTALL", "DENO_DIR", "DENO_CERT", "PRISMA_QUERY_ENGINE_BINARY", "ESBUILD_BINARY_PATH",
      "ELECTRON_MIRROR", "SASS_BINARY_SITE", "CHROMEDRIVER_CDNURL", "PUPPETEER_EXECUTABLE_PATH",
      "TURBO_API"},
     {"NOTION_TOKEN", "NETLIFY_AUTH_TOKEN", "NEXT_PUBLIC_SUPABASE_ANON_KEY", "NPMJS_WEBHOOK_SECRET"}},
    {"Python",
     {"PYTHONPATH", "PYTHONSTARTUP", "PYTHONHOME", "PYTHON_BASIC_REPL", "PIP_INDEX_URL", "PIP_EXTRA_INDEX_URL",
      "PIP_TRUSTED_HOST", "UV_INDEX_URL", "UV_PYTHON", "POETRY_REPOSITORIES_X_URL", "CONDA_PKGS_DIRS",
      "CONDARC", "VIRTUAL_ENV", "PYENV_ROOT", "PYENV_VERSION", "PYTEST_ADDOPTS", "PYTEST_PLUGINS",
      "REQUESTS_CA_BUNDLE"},
     {"PYPI_API_TOKEN", "PINECONE_API_KEY", "POSTHOG_API_KEY"}},
    {"Ruby, Perl y PHP",
     {"RUBYOPT", "RUBYLIB", "RUBYGEMS_HOST", "GEM_HOME", "GEM_HOST_API_KEY", "BUNDLE_MIRROR__ALL",
      "BUNDLE_GEMFILE", "RBENV_VERSION", "PERL5LIB", "PERL5OPT", "PERLLIB", "PERL_MM_OPT", "CPAN_HOME", "PHPRC",
      "PHP_INI_SCAN_DIR", "COMPOSER_HOME", "COMPOSER_AUTH"},
     {"RECURLY_API_KEY", "PERSONA_API_KEY", "PHOTOROOM_API_KEY", "COMPOSIO_API_KEY"}},
    {"Go",
     {"GOPROXY", "GOSUMDB", "GONOSUMDB", "GOPRIVATE", "GONOPROXY", "GOINSECURE", "GOTOOLCHAIN", "GOROOT",
      "GOPATH", "GOENV", "GOFLAGS", "GOAUTH", "GOVCS", "GOEXPERIMENT", "GO111MODULE", "GO_GCFLAGS", "CGO_LDFLAGS",
      "CGO_CFLAGS_ALLOW"},
     {"GOCARDLESS_ACCESS_TOKEN", "GODADDY_API_KEY", "GORGIAS_API_KEY", "GOLD_API_KEY"}},
    {"Java, .NET y Android",
     {"JAVA_TOOL_OPTIONS", "JAVA_HOME", "JAVACMD", "JDK_JAVA_OPTIONS", "MAVEN_OPTS", "MAVEN_ARGS",
      "M2_HOME", "GRADLE_USER_HOME", "GRADLE_OPTS", "ORG_GRADLE_PROJECT_REPO", "SBT_OPTS", "CLASSPATH",
      "KOTLIN_HOME", "DOTNET_STARTUP_HOOKS", "NUGET_PACKAGES", "ANDROID_SDK_ROOT", "ANDROID_HOME",
      "ANDROID_SERIAL", "ADB_VENDOR_KEYS", "ADB_SERVER_SOCKET", "NDK_ROOT"},
     {"JIRA_API_TOKEN", "ANTHOLOGY_KEY", "MAVENLINK_TOKEN"}},
    {"Rust, Erlang, R y otros",
     {"CARGO_HOME", "CARGO_REGISTRIES_CRATES_IO_PROTOCOL", "CARGO_NET_GIT_FETCH_WITH_CLI", "RUSTUP_DIST_SERVER",
      "RUSTC_WRAPPER", "RUSTFLAGS", "RUST_LOG", "HEX_MIRROR", "HEX_UNSAFE_HTTPS", "MIX_ENV", "ERL_LIBS",
      "ERL_AFLAGS", "R_PROFILE_USER", "R_ENVIRON_USER", "R_LIBS_USER", "JULIA_DEPOT_PATH", "PUB_HOSTED_URL",
      "FLUTTER_STORAGE_BASE_URL", "OPAM_SWITCH_PREFIX", "NIX_PATH", "HOMEBREW_BOTTLE_DOMAIN"},
     {"RUNPOD_API_KEY", "REPLICATE_API_TOKEN", "RESEND_API_KEY", "HEXA_TOKEN", "MIXPANEL_TOKEN"}},
    {"git y ssh",
     {"GIT_SSH_COMMAND", "GIT_SSH", "GIT_ASKPASS", "GIT_CONFIG_GLOBAL", "GIT_CONFIG_COUNT", "GIT_EXEC_PATH",
      "GIT_PROXY_COMMAND", "SSH_AUTH_SOCK", "SSH_ASKPASS", "SSHPASS", "GNUPGHOME", "GPG_TTY", "SVN_SSH",
      "CVS_RSH", "RSYNC_RSH", "HGRCPATH", "GH_HOST"},
     {"GITHUB_TOKEN", "GITLAB_TOKEN", "GITHUB_WEBHOOK_SECRET", "GH_TOKEN", "HG_API_KEY"}},
    {"contenedores",
     {"DOCKER_HOST", "DOCKER_CONFIG", "DOCKER_CERT_PATH", "DOCKER_TLS_VERIFY", "CONTAINER_HOST",
      "CONTAINERS_CONF", "CONTAINERS_REGISTRIES_CONF", "PODMAN_CONNECTIONS_CONF", "BUILDAH_ISOLATION",
      "BUILDKIT_HOST", "COMPOSE_FILE", "REGISTRY_AUTH_FILE", "TESTCONTAINERS_HOST_OVERRIDE", "KUBECONFIG",
      "HELM_REPOSITORY_CONFIG", "TF_CLI_CONFIG_FILE"},
     {"DOCKERHUB_TOKEN", "FLY_API_TOKEN", "RAILWAY_TOKEN"}},
    {"red y certificados",
     {"HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY", "NO_PROXY", "PROXY", "GLOBAL_AGENT_HTTP_PROXY", "SOCKS5_SERVER",
      "SSL_CERT_FILE", "SSL_CERT_DIR", "CURL_CA_BUNDLE", "CURL_HOME", "GIT_SSL_CAINFO", "GRPC_DEFAULT_SSL_ROOTS_FILE_PATH",
      "PGSSLMODE", "LDAPTLS_REQCERT", "LDAPURI", "HOSTALIASES", "OPENSSL_CONF", "NETRC", "AWS_ENDPOINT_URL",
      "AWS_CA_BUNDLE", "ANTHROPIC_BASE_URL", "CYPRESS_DOWNLOAD_MIRROR", "API_INSECURE", "API_SKIP_VERIFY"},
     {"PROXYCURL_API_KEY", "DATABASE_URL", "REDIS_URL", "SUPABASE_URL", "SENTRY_DSN", "AWS_ACCESS_KEY_ID",
      "AWS_SECRET_ACCESS_KEY", "LDAP_PASSWORD", "PGPASSWORD"}},
    {"las IA y esta aplicación",
     {"ANTHROPIC_API_KEY", "OPENAI_API_KEY", "CLAUDE_CONFIG_DIR", "CODEX_HOME", "GEMINI_API_KEY", "GOOGLE_API_KEY",
      "MCP_TIMEOUT", "SORVENIA_CONEXION_X", "TARVEL_TOKEN"},
     {"ELEVENLABS_API_KEY", "LANGCHAIN_API_KEY", "OPENROUTER_API_KEY", "API_KEY", "STRIPE_SECRET_KEY"}},
};

TEST(VariableConexion, CadaFamiliaRechazaLasSuyasYDejaLasClavesDeServicios) {
    for (const auto& familia : familias) {
        for (const auto nombre : familia.rechazadas) {
            const auto motivo = Conexiones::variableRechazada(nombre);
            if (!motivo) {
                ADD_FAILURE() << familia.nombre << ": " << nombre << " passes";
                continue;
            }
            EXPECT_NE(motivo->find("«" + std::string(nombre) + "» no se puede usar"), std::string::npos) << *motivo;
        }
        for (const auto nombre : familia.aceptadas)
            EXPECT_EQ(Conexiones::variableRechazada(nombre), std::nullopt) << familia.nombre << ": " << nombre;
    }
}

// Every connection of the catalogue, with the variable it names or the one
// it gets when it names none, can be saved as the catalogue describes it.
TEST(VariableConexion, LasDelCatalogoSeAceptan) {
    for (const auto& fila : Conexiones::catalogo()) {
        Conexiones::Conexion c;
        c.nombre = fila.clave;
        c.tipo = fila.tipo;
        c.url = fila.url;
        c.cabecera = fila.cabecera;
        if (!fila.orden.empty()) {
            c.orden = fila.orden.front();
            c.argumentos.assign(fila.orden.begin() + 1, fila.orden.end());
        }
        c.variable = fila.variable;
        EXPECT_EQ(Conexiones::validar(c, std::string("s")), std::nullopt) << fila.clave;
        if (!c.variable.empty()) EXPECT_EQ(Conexiones::variableRechazada(c.variable), std::nullopt) << fila.clave;
    }
}

}  // namespace
}  // namespace sorvenia
