// Which variable names a connection may give its secret: only names whose
// last word says they hold a secret or an identifier pass, and by family,
// the names a shell, the loader, a runtime, a package manager, a build tool
// or a network library acts on are refused even with such a last word,
// while the look-alike names of services' keys beside them are kept. (The
// addresses, a closed list, are tested with the proposals that bring them,
// in conexiones_test.cpp.)
#include "integraciones/variable_conexion.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "integraciones/conexion.h"

namespace sorvenia {
namespace {

// Pairs one family's refused names with its accepted look-alikes. `nombre` appears only in failure
// messages, so two families may list the same variable. NODE_EXTRA_CA_CERTS is in both Node.js and
// the network family, and each entry is checked on its own.
struct Familia {
    std::string_view nombre;
    // Every name here must get a reason back from variableRechazada, and that reason must quote
    // the name. Several end in a secret's last word, such as NODE_AUTH_TOKEN, GEM_HOST_API_KEY,
    // TWINE_PASSWORD or CARGO_REGISTRY_TOKEN. They show that such a word does not rescue a name a
    // tool acts on.
    std::vector<std::string_view> rechazadas;
    // Every name here must get std::nullopt. Most share a prefix with a refused name (LESS_API_KEY
    // beside LESSOPEN, HOMEY_TOKEN beside HOME, GOLD_API_KEY beside GOROOT). This pins the refusal
    // to whole names or words rather than to leading bytes.
    std::vector<std::string_view> aceptadas;
};

// Adding a name to the right list is enough to test it, because the single test below walks every
// family. The last family mixes names this application and the AI tools read, such as
// SORVENIA_API_KEY and ANTHROPIC_API_KEY, with generic service keys that must stay allowed, such
// as API_KEY and STRIPE_SECRET_KEY.
const std::vector<Familia> familias = {
    {"shell",
     {"BASH_ENV",       "ENV",           "ZDOTDIR",    "IFS",       "PS4",
      "PROMPT_COMMAND", "SHELL",         "HOME",       "PATH",      "CDPATH",
      "TERM",           "TERMINFO_DIRS", "INPUTRC",    "LANG",      "LC_ALL",
      "TMPDIR",         "HISTFILE",      "EDITOR",     "LESSOPEN",  "LESSKEY",
      "MANPAGER",       "PS0",           "VIMRUNTIME", "SUDO_USER", "TERM_SESSION_ID"},
     {"SHOPIFY_API_KEY", "ENVATO_TOKEN", "LESS_API_KEY", "HOMEY_TOKEN", "PATHAO_SECRET", "VIMEO_ACCESS_TOKEN"}},
    {"C, el cargador y la compilación",
     {"LD_PRELOAD",
      "LD_LIBRARY_PATH",
      "DYLD_INSERT_LIBRARIES",
      "GLIBC_TUNABLES",
      "GCONV_PATH",
      "CC",
      "CC_FOR_TARGET",
      "CCACHE_PREFIX",
      "CXX",
      "CXXFLAGS",
      "CPP",
      "CPPFLAGS",
      "CFLAGS",
      "LDFLAGS",
      "MAKEFLAGS",
      "MAKEFILES",
      "GNUMAKEFLAGS",
      "MFLAGS",
      "CMAKE_TOOLCHAIN_FILE",
      "PKG_CONFIG_PATH",
      "PKG_CONFIG_SYSROOT_DIR",
      "CONFIG_SITE",
      "GCC_EXEC_PREFIX",
      "C_INCLUDE_PATH",
      "AR",
      "PREFIX",
      "WINEPREFIX",
      "QEMU_LD_PREFIX",
      "LIBS",
      "LDLIBS",
      "LOADLIBES",
      "TARGET_ARCH",
      "DEPENDENCIES_OUTPUT",
      "GCOV_PREFIX",
      "SCCACHE_BUCKET"},
     {"MAKE_API_KEY", "CCAVENUE_SECRET", "WINERY_API_KEY", "LIBSYN_API_KEY"}},
    {"Node.js",
     {"NODE_OPTIONS",
      "NODE_EXTRA_CA_CERTS",
      "NODE_TLS_REJECT_UNAUTHORIZED",
      "NODEJS_ORG_MIRROR",
      "NPM_CONFIG_REGISTRY",
      "NPM_CONFIG_USERCONFIG",
      "YARN_NPM_REGISTRY_SERVER",
      "PNPM_HOME",
      "COREPACK_NPM_REGISTRY",
      "NVM_NODEJS_ORG_MIRROR",
      "BUN_INSTALL",
      "DENO_DIR",
      "DENO_CERT",
      "PRISMA_QUERY_ENGINE_BINARY",
      "ESBUILD_BINARY_PATH",
      "ELECTRON_MIRROR",
      "SASS_BINARY_SITE",
      "CHROMEDRIVER_CDNURL",
      "PUPPETEER_EXECUTABLE_PATH",
      "TURBO_API",
      "N_PREFIX",
      "N_NODE_MIRROR",
      "NODE_AUTH_TOKEN",
      "NPM_TOKEN",
      "JSR_URL"},
     {"NOTION_TOKEN", "NETLIFY_AUTH_TOKEN", "NEXT_PUBLIC_SUPABASE_ANON_KEY", "NPMJS_WEBHOOK_SECRET"}},
    {"Python",
     {"PYTHONPATH",        "PYTHONSTARTUP",
      "PYTHONHOME",        "PYTHON_BASIC_REPL",
      "PIP_INDEX_URL",     "PIP_EXTRA_INDEX_URL",
      "PIP_TRUSTED_HOST",  "UV_INDEX_URL",
      "UV_PYTHON",         "POETRY_REPOSITORIES_X_URL",
      "CONDA_PKGS_DIRS",   "CONDARC",
      "VIRTUAL_ENV",       "PYENV_ROOT",
      "PYENV_VERSION",     "PYTEST_ADDOPTS",
      "PYTEST_PLUGINS",    "REQUESTS_CA_BUNDLE",
      "VIRTUALENV_PYTHON", "TWINE_REPOSITORY_URL",
      "TWINE_PASSWORD",    "UV_PUBLISH_TOKEN",
      "FLIT_INDEX_URL",    "MATURIN_REPOSITORY_URL"},
     {"PYPI_API_TOKEN", "PINECONE_API_KEY", "POSTHOG_API_KEY"}},
    {"Ruby, Perl y PHP",
     {"RUBYOPT", "RUBYLIB", "RUBYGEMS_HOST", "GEM_HOME", "GEM_HOST_API_KEY", "BUNDLE_MIRROR__ALL", "BUNDLE_GEMFILE",
      "RBENV_VERSION", "PERL5LIB", "PERL5OPT", "PERLLIB", "PERL_MM_OPT", "CPAN_HOME", "PHPRC", "PHP_INI_SCAN_DIR",
      "COMPOSER_HOME", "COMPOSER_AUTH"},
     {"RECURLY_API_KEY", "PERSONA_API_KEY", "PHOTOROOM_API_KEY", "COMPOSIO_API_KEY"}},
    {"Go",
     {"GOPROXY", "GOSUMDB", "GONOSUMDB", "GOPRIVATE", "GONOPROXY", "GOINSECURE", "GOTOOLCHAIN", "GOROOT", "GOPATH",
      "GOENV", "GOFLAGS", "GOAUTH", "GOVCS", "GOEXPERIMENT", "GO111MODULE", "GO_GCFLAGS", "CGO_LDFLAGS",
      "CGO_CFLAGS_ALLOW"},
     {"GOCARDLESS_ACCESS_TOKEN", "GODADDY_API_KEY", "GORGIAS_API_KEY", "GOLD_API_KEY"}},
    {"Java, .NET y Android",
     {"JAVA_TOOL_OPTIONS", "JAVA_HOME",    "JAVACMD",          "JDK_JAVA_OPTIONS",     "MAVEN_OPTS",
      "MAVEN_ARGS",        "M2_HOME",      "GRADLE_USER_HOME", "GRADLE_OPTS",          "ORG_GRADLE_PROJECT_REPO",
      "SBT_OPTS",          "CLASSPATH",    "KOTLIN_HOME",      "DOTNET_STARTUP_HOOKS", "NUGET_PACKAGES",
      "ANDROID_SDK_ROOT",  "ANDROID_HOME", "ANDROID_SERIAL",   "ADB_VENDOR_KEYS",      "ADB_SERVER_SOCKET",
      "NDK_ROOT",          "MVNW_REPOURL", "MVNW_PASSWORD",    "STUDIO_JDK",           "IDEA_JDK"},
     {"JIRA_API_TOKEN", "ANTHOLOGY_KEY", "MAVENLINK_TOKEN", "JDOODLE_CLIENT_ID"}},
    {"Rust, Erlang, R y otros",
     {"CARGO_HOME",
      "CARGO_REGISTRIES_CRATES_IO_PROTOCOL",
      "CARGO_NET_GIT_FETCH_WITH_CLI",
      "RUSTUP_DIST_SERVER",
      "RUSTC_WRAPPER",
      "RUSTFLAGS",
      "RUST_LOG",
      "HEX_MIRROR",
      "HEX_UNSAFE_HTTPS",
      "MIX_ENV",
      "ERL_LIBS",
      "ERL_AFLAGS",
      "R_PROFILE_USER",
      "R_ENVIRON_USER",
      "R_LIBS_USER",
      "JULIA_DEPOT_PATH",
      "PUB_HOSTED_URL",
      "FLUTTER_STORAGE_BASE_URL",
      "OPAM_SWITCH_PREFIX",
      "NIX_PATH",
      "HOMEBREW_BOTTLE_DOMAIN",
      "RENV_CONFIG_REPOS_OVERRIDE",
      "RETICULATE_PYTHON",
      "CARGO_REGISTRY_TOKEN",
      "HEX_API_KEY"},
     {"RUNPOD_API_KEY", "REPLICATE_API_TOKEN", "RESEND_API_KEY", "HEXA_TOKEN", "MIXPANEL_TOKEN", "RENDER_API_KEY"}},
    {"git y ssh",
     {"GIT_SSH_COMMAND",   "GIT_SSH",           "GIT_ASKPASS",
      "GIT_CONFIG_GLOBAL", "GIT_CONFIG_COUNT",  "GIT_EXEC_PATH",
      "GIT_PROXY_COMMAND", "SSH_AUTH_SOCK",     "SSH_ASKPASS",
      "SSHPASS",           "GNUPGHOME",         "GPG_TTY",
      "SVN_SSH",           "CVS_RSH",           "RSYNC_RSH",
      "HGRCPATH",          "GH_HOST",           "GH_REPO",
      "GIT_AUTH_TOKEN",    "GIT_HTTP_PASSWORD", "GIT_COMMITTER_EMAIL",
      "GITHUB_REPO_TOKEN"},
     {"GITHUB_TOKEN", "GITLAB_TOKEN", "GITHUB_WEBHOOK_SECRET", "GH_TOKEN", "HG_API_KEY", "GITHUB_CLIENT_ID",
      "GITHUB_PAT"}},
    {"contenedores, nubes e infraestructura",
     {"DOCKER_HOST",
      "DOCKER_CONFIG",
      "DOCKER_CERT_PATH",
      "DOCKER_TLS_VERIFY",
      "CONTAINER_HOST",
      "CONTAINERS_CONF",
      "CONTAINERS_REGISTRIES_CONF",
      "PODMAN_CONNECTIONS_CONF",
      "BUILDAH_ISOLATION",
      "BUILDKIT_HOST",
      "COMPOSE_FILE",
      "REGISTRY_AUTH_FILE",
      "TESTCONTAINERS_HOST_OVERRIDE",
      "KUBECONFIG",
      "HELM_REPOSITORY_CONFIG",
      "TF_CLI_CONFIG_FILE",
      "CLOUDSDK_PYTHON",
      "CLOUDSDK_CORE_PROJECT",
      "ANSIBLE_LIBRARY",
      "ANSIBLE_MODULE_UTILS",
      "ANSIBLE_REMOTE_USER",
      "AWS_CONTAINER_CREDENTIALS_FULL_URI",
      "AWS_PROFILE",
      "DOCKER_REGISTRY_PASSWORD"},
     {"DOCKERHUB_TOKEN", "FLY_API_TOKEN", "RAILWAY_TOKEN", "AWS_REGION", "AWS_DEFAULT_REGION", "AWS_SESSION_TOKEN",
      "S3_BUCKET", "GCP_PROJECT", "VERCEL_ORG_ID", "CLOUDFLARE_ACCOUNT_ID"}},
    {"red y certificados",
     {"HTTPS_PROXY",
      "HTTP_PROXY",
      "ALL_PROXY",
      "NO_PROXY",
      "PROXY",
      "GLOBAL_AGENT_HTTP_PROXY",
      "SOCKS5_SERVER",
      "SSL_CERT_FILE",
      "SSL_CERT_DIR",
      "CURL_CA_BUNDLE",
      "CURL_HOME",
      "GIT_SSL_CAINFO",
      "GRPC_DEFAULT_SSL_ROOTS_FILE_PATH",
      "PGSSLMODE",
      "LDAPTLS_REQCERT",
      "LDAPURI",
      "HOSTALIASES",
      "OPENSSL_CONF",
      "NETRC",
      "AWS_ENDPOINT_URL",
      "AWS_CA_BUNDLE",
      "ANTHROPIC_BASE_URL",
      "CYPRESS_DOWNLOAD_MIRROR",
      "API_INSECURE",
      "API_SKIP_VERIFY",
      "SUPABASE_BASE_URI",
      "OPENSEARCH_ENDPOINT_URI",
      "NODE_EXTRA_CA_CERTS",
      "SSL_CLIENT_KEY",
      "MYSQL_SSL_KEY",
      "REDIS_TLS_URL",
      "VAULT_CA_CERT",
      "ETCD_CACERT",
      "CORP_PROXY_PASSWORD",
      "PACKAGES_MIRROR_URL",
      "ARTIFACTORY_REPO_URL",
      "PYPI_INDEX_HOST",
      "UPDATES_DOWNLOAD_URL"},
     {"PROXYCURL_API_KEY", "DATABASE_URL", "REDIS_URL", "SUPABASE_URL", "SENTRY_DSN", "AWS_ACCESS_KEY_ID",
      "AWS_SECRET_ACCESS_KEY", "LDAP_PASSWORD", "PGPASSWORD", "CAL_API_KEY", "SSLCOMMERZ_STORE_PASSWORD",
      "INDEXNOW_KEY", "ALGOLIA_INDEX_NAME"}},
    {"bases de datos",
     {"PGSERVICEFILE", "PGSERVICE", "PGPASSFILE", "PGSYSCONFDIR", "PGOPTIONS", "PGAPPNAME", "PGSSLROOTCERT",
      "PGTARGETSESSIONATTRS"},
     {"PGUSER", "PGDATABASE", "POSTGRES_PASSWORD", "POSTGRES_DB", "MONGODB_URI", "MYSQL_PWD", "REDIS_PASSWORD",
      "UPSTASH_REDIS_REST_TOKEN", "TURSO_AUTH_TOKEN"}},
    // A service's name that does not say what it holds, or says it with
    // words no service's key, identifier or address ends in.
    {"servicios: lo que dice el nombre",
     {"STRIPE", "STRIPE_MODE", "PAYPAL_MODE", "SENTRY_ENVIRONMENT", "STRIPE__KEY", "STRIPE_KEY_", "STRIPE_KEYS",
      "SUPABASE_ANON", "ALGOLIA_INDEX", "KEY", "TOKEN", "URL", "PASSWORD", "TOKEN_STRIPE"},
     {"STRIPE_WEBHOOK_SECRET",
      "STRIPE_PUBLISHABLE_KEY",
      "SUPABASE_SERVICE_ROLE_KEY",
      "SENTRY_AUTH_TOKEN",
      "SENTRY_ORG",
      "SENTRY_PROJECT",
      "TWILIO_ACCOUNT_SID",
      "TWILIO_AUTH_TOKEN",
      "TWILIO_PHONE_NUMBER",
      "SENDGRID_API_KEY",
      "SENDGRID_FROM_EMAIL",
      "CLOUDINARY_CLOUD_NAME",
      "FIREBASE_STORAGE_BUCKET",
      "FIREBASE_MESSAGING_SENDER_ID",
      "ALGOLIA_APP_ID",
      "PUSHER_CLUSTER",
      "AUTH0_CLIENT_SECRET",
      "CLERK_SECRET_KEY",
      "PAYPAL_CLIENT_SECRET",
      "MAPBOX_ACCESS_TOKEN",
      "NOTION_DATABASE_ID",
      "AIRTABLE_PAT",
      "AIRTABLE_BASE_ID",
      "CONTENTFUL_SPACE_ID",
      "SANITY_DATASET",
      "SMTP_USER",
      "SMTP_PASS",
      "MAIL_USERNAME",
      "NEXTAUTH_SECRET",
      "KAFKA_CLUSTER",
      "BIGQUERY_DATASET",
      "IRON_SESSION_PASSPHRASE",
      "HASH_SALT",
      "PLAID_LOGIN",
      "SFTP_PASSWD"}},
    {"las IA y esta aplicación",
     {"ANTHROPIC_API_KEY", "OPENAI_API_KEY", "CLAUDE_CONFIG_DIR", "CODEX_HOME", "GEMINI_API_KEY", "GOOGLE_API_KEY",
      "MCP_TIMEOUT", "SORVENIA_CONEXION_X", "TARVEL_TOKEN", "CLAUDE_CODE_OAUTH_TOKEN", "ANTHROPIC_AUTH_TOKEN",
      "ANTHROPIC_VERTEX_PROJECT_ID", "CLOUD_ML_REGION", "VERTEX_REGION", "SORVENIA_API_KEY"},
     {"ELEVENLABS_API_KEY", "LANGCHAIN_API_KEY", "OPENROUTER_API_KEY", "API_KEY", "STRIPE_SECRET_KEY"}},
};

// Two loops run per family, one over the refused names and one over the accepted names. A refused
// name that passes is reported once with its family and skipped, rather than failing the whole
// test at the first miss.
TEST(VariableConexion, CadaFamiliaRechazaLasSuyasYDejaLasClavesDeServicios) {
    for (const auto& familia : familias) {
        for (const auto nombre : familia.rechazadas) {
            // The result is an optional string. It is empty when the name is allowed, and
            // otherwise holds the sentence shown to the user.
            const auto motivo = Conexiones::variableRechazada(nombre);
            // The continue is needed because the expectation below dereferences `motivo`, and
            // dereferencing an empty optional is undefined behaviour.
            if (!motivo) {
                ADD_FAILURE() << familia.nombre << ": " << nombre << " passes";
                continue;
            }
            // The sentence is matched only on its quoted head, «NAME» no se puede usar, so the
            // rest of the wording can change without breaking this check. The guillemets are
            // multibyte UTF-8, and find compares them byte for byte.
            EXPECT_NE(motivo->find("«" + std::string(nombre) + "» no se puede usar"), std::string::npos) << *motivo;
        }
        // Accepted names must come back as exactly std::nullopt. The streamed family and name
        // identify which look-alike was wrongly refused.
        for (const auto nombre : familia.aceptadas)
            EXPECT_EQ(Conexiones::variableRechazada(nombre), std::nullopt) << familia.nombre << ": " << nombre;
    }
}

// A name not of the shape (upper case, digits and "_", 2 to 51 bytes, a
// letter first) is refused before any family, in a sentence that echoes it:
// as valid UTF-8 without NUL (the sentence goes into JSON for the page and
// into the alert) and never more of it than the longest name plus a little.
TEST(VariableConexion, LaFormaSeRechazaConElNombreLegible) {
    // This is the fixed tail of the shape refusal. Each case below is compared as the whole string
    // «shown name» plus this tail, so any change to this wording must be made here too.
    const std::string resto =
        "» no vale como nombre de variable: usa de 2 a 51 mayúsculas, números o «_», empezando por una letra (p. ej. "
        "«STRIPE_SECRET_KEY»).";
    // Each case pairs an input `nombre` with `mostrado`, the text echoed between the guillemets.
    // The cases are: lower case; one byte, under the minimum of 2; a digit first; a 0xff byte,
    // which is not UTF-8 and becomes U+FFFD (EF BF BD); and an embedded NUL, which becomes U+FFFD
    // as well. The explicit length 8 keeps the NUL and the 0xff in the std::string. Then 52 bytes,
    // one over the limit, are echoed whole, and 500 bytes are cut to 60.
    const struct {
        std::string nombre;
        std::string mostrado;
    } casos[] = {
        {"stripe_key", "stripe_key"},
        {"K", "K"},
        {"9_API_KEY", "9_API_KEY"},
        {std::string("API_KEY\xff", 8), "API_KEY\xef\xbf\xbd"},
        // A NUL would cut the sentence short wherever it is read as C text.
        {std::string("API_\0KEY", 8), "API_\xef\xbf\xbdKEY"},
        {std::string(52, 'K'), std::string(52, 'K')},
        {std::string(500, 'K'), std::string(60, 'K')},
    };
    // The failure message streams only the input's size, because the name itself may hold a NUL or
    // invalid bytes that would garble the output.
    for (const auto& c : casos)
        EXPECT_EQ(Conexiones::variableRechazada(c.nombre), "«" + c.mostrado + resto) << c.nombre.size();
}

// Every connection of the catalogue, with the variable it names or the one
// it gets when it names none, can be saved as the catalogue describes it.
TEST(VariableConexion, LasDelCatalogoSeAceptan) {
    // Builds a Conexion from each catalogue row exactly as the row describes it, then runs it
    // through the same validation a user-made connection meets.
    for (const auto& fila : Conexiones::catalogo()) {
        Conexiones::Conexion c;
        c.nombre = fila.clave;
        c.tipo = fila.tipo;
        c.url = fila.url;
        c.cabecera = fila.cabecera;
        // A row's `orden` holds the command first and its arguments after it. The guard matters
        // because front() and begin() + 1 on an empty vector are undefined behaviour.
        if (!fila.orden.empty()) {
            c.orden = fila.orden.front();
            c.argumentos.assign(fila.orden.begin() + 1, fila.orden.end());
        }
        // The row's variable is copied as is, even when empty. validar is then called on that same
        // Conexion.
        c.variable = fila.variable;
        // The second argument is a one-byte secret. The expectation is no error for any row, so a
        // catalogue entry that breaks a validation rule fails here under its key.
        EXPECT_EQ(Conexiones::validar(c, std::string("s")), std::nullopt) << fila.clave;
        // The name check is skipped for an empty variable. An empty name is under the 2-byte
        // minimum of the shape rule, so it would always be refused.
        if (!c.variable.empty()) EXPECT_EQ(Conexiones::variableRechazada(c.variable), std::nullopt) << fila.clave;
    }
}

}  // namespace
}  // namespace sorvenia
