// A connection an agent proposes through "proponer_conexion": the tool's
// arguments are any JSON. The proposal must be built without throwing, its
// alert texts must be valid UTF-8 that the alert and the tool's answer can
// carry, and whatever passes validation must be safe to store and hand to
// an agent: a clean name, a known type, a loopback or https address, a
// command without shell characters, a variable whose name says it holds a
// secret or an identifier, or is one of the application's own addresses,
// and that no shell, loader, runtime, package manager, network library or
// agent acts on. A proposal is put to the user exactly when it could be
// stored, and then the alert names the variable; an address's value is a
// network address, and the alert shows the servers it connects to apart
// from its user part, and the address with its credentials masked.
//
// The input is also read as an address's value on its own: one that passes
// must read as a network address to a second, simpler reading here, and
// its masked form must hide its password and credentials' parameters. One
// that an agent may also propose must carry its own password where its
// clients would take one from this computer, keep encryption on, and name
// no proxy and no second server. A PostgreSQL address is also read by
// libpq's own parser here: the confirmation shows the servers and the user
// libpq connects to and as, and a proposed one has a password for libpq.

#include <libpq-fe.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "comun/texto.h"
#include "integraciones/conexion.h"
#include "integraciones/texto_integraciones.h"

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
// secret or an identifier; the one-word names a database client reads for
// its account; and the application's own addresses, the only names that
// say where to connect.
constexpr std::string_view ultimas[] = {
    "KEY", "TOKEN", "SECRET", "PASSWORD", "PASS", "PASSWD", "PASSPHRASE", "PWD", "PAT", "SALT", "ID", "SID", "USER",
    "USERNAME", "LOGIN", "EMAIL", "ACCOUNT", "NAME", "NUMBER", "ORG", "PROJECT", "DB", "DATABASE", "DATASET",
    "CLUSTER", "BUCKET", "REGION",
};
constexpr std::string_view deBaseDeDatos[] = {"PGPASSWORD", "PGUSER", "PGDATABASE"};
constexpr std::string_view deLaApp[] = {
    "DATABASE_URL", "MONGODB_URI", "REDIS_URL", "ELASTICSEARCH_URL", "SENTRY_DSN", "SUPABASE_URL",
    "NEXT_PUBLIC_SUPABASE_URL",
};
constexpr std::string_view esquemasDeRed[] = {
    "http", "https", "postgres", "postgresql", "mysql", "mariadb", "mongodb", "mongodb+srv", "redis", "rediss",
    "amqp", "amqps",
};
// Words of a parameter's name that the masked form must hide the value of.
constexpr std::string_view secretas[] = {
    "pass", "pwd", "secret", "token", "key", "sig", "jwt", "cookie", "sessid", "sessionid", "authorization",
};
// Schemes whose clients take a missing password from this computer.
constexpr std::string_view conContrasenaPropia[] = {"postgres", "postgresql", "mysql", "mariadb", "redis", "rediss"};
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
// database client's own names or the application's addresses.
bool diceLoQueGuarda(std::string_view v) {
    if (en(deLaApp, v)) return true;
    if (v.find('_') == std::string_view::npos) return en(deBaseDeDatos, v);
    for (std::size_t desde = 0;;) {
        const auto guion = v.find('_', desde);
        const auto palabra = v.substr(desde, guion == std::string_view::npos ? v.npos : guion - desde);
        if (palabra.empty() || en(deOrigen, palabra)) return false;
        if (guion == std::string_view::npos) return en(ultimas, palabra);
        desde = guion + 1;
    }
}

// libpq's own reading of a PostgreSQL address, keyword by keyword, its
// scheme handed in lower case as libpq knows it; nothing for another
// scheme, or when libpq refuses it (and then no libpq client connects).
struct LiberarOpciones {
    void operator()(PQconninfoOption* o) const { PQconninfoFree(o); }
};
std::optional<std::map<std::string, std::string>> leidaPorLibpq(std::string_view v) {
    const auto separador = v.find("://");
    const std::string esquema = sorvenia::enMinusculas(v.substr(0, separador));
    if (esquema != "postgres" && esquema != "postgresql") return std::nullopt;
    const std::string direccion = "postgresql" + std::string(v.substr(separador));
    const std::unique_ptr<PQconninfoOption, LiberarOpciones> opciones(PQconninfoParse(direccion.c_str(), nullptr));
    if (!opciones) return std::nullopt;
    std::map<std::string, std::string> r;
    for (const PQconninfoOption* o = opciones.get(); o->keyword; ++o)
        if (o->val) r[o->keyword] = o->val;
    return r;
}

// A second, simpler reading of an address that passed: printable ASCII
// with no "#" or "\", a network scheme and "://", one "@" at most, before
// hosts that hold no "%" and are not empty, brackets only among the hosts,
// and a query that names no program, socket, file or path.
void comprobarDireccion(std::string_view v) {
    for (const char c : v) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte >= 0x7F || c == '#' || c == '\\') __builtin_trap();
    }
    const auto separador = v.find("://");
    if (separador == std::string_view::npos || !en(esquemasDeRed, sorvenia::enMinusculas(v.substr(0, separador))))
        __builtin_trap();
    const std::string_view resto = v.substr(separador + 3);
    const std::string_view autoridad = resto.substr(0, resto.find_first_of("/?"));
    const auto arroba = autoridad.find('@');
    const auto arrobas = std::count(v.begin(), v.end(), '@');
    if (arrobas > 1 || (arrobas == 1 && arroba == std::string_view::npos)) __builtin_trap();
    const std::string_view hosts = arroba == std::string_view::npos ? autoridad : autoridad.substr(arroba + 1);
    if (hosts.empty() || hosts.front() == ',' || hosts.back() == ',' || hosts.find('%') != std::string_view::npos)
        __builtin_trap();
    const std::string_view usuario = autoridad.substr(0, arroba == std::string_view::npos ? 0 : arroba);
    const std::string_view tras = resto.substr(autoridad.size());
    if (usuario.find_first_of("[]") != std::string_view::npos || tras.find_first_of("[]") != std::string_view::npos)
        __builtin_trap();
    const auto interrogacion = resto.find('?');
    if (interrogacion == std::string_view::npos) return;
    const std::string consulta = sorvenia::enMinusculas(resto.substr(interrogacion + 1));
    for (const char* ruta : {"/", "%2f", "%5c"})
        if (consulta.find(ruta) != std::string::npos) __builtin_trap();
    for (std::size_t desde = 0; desde <= consulta.size();) {
        const auto corte = std::min(consulta.find_first_of("&;", desde), consulta.size());
        const std::string nombre = consulta.substr(desde, std::min(consulta.find('=', desde), corte) - desde);
        for (const char* local : {"command", "socket", "file"})
            if (nombre.find(local) != std::string::npos) __builtin_trap();
        desde = corte + 1;
    }
}

// The masked form of an address that passed keeps its scheme, user and
// hosts, shows "•••" for the user's password, and "•••" as the value of
// every parameter whose name sounds like a secret.
void comprobarMascara(std::string_view v, std::string_view visto) {
    constexpr std::string_view mascara = "•••";
    const auto separador = v.find("://");
    const std::string_view resto = v.substr(separador + 3);
    const std::string_view autoridad = resto.substr(0, resto.find_first_of("/?"));
    const auto arroba = autoridad.find('@');
    std::string esperado(v.substr(0, separador + 3));
    if (arroba != std::string_view::npos) {
        const std::string_view usuario = autoridad.substr(0, arroba);
        const auto dosPuntos = usuario.find(':');
        esperado += std::string(usuario.substr(0, dosPuntos)) +
                    (dosPuntos == std::string_view::npos ? "" : ":" + std::string(mascara)) + "@";
    }
    esperado += autoridad.substr(arroba == std::string_view::npos ? 0 : arroba + 1);
    if (!visto.starts_with(esperado)) __builtin_trap();
    const auto interrogacion = visto.find('?');
    if (interrogacion == std::string_view::npos) return;
    std::string_view consulta = visto.substr(interrogacion + 1);
    while (!consulta.empty()) {
        const auto corte = std::min(consulta.find_first_of("&;"), consulta.size());
        const std::string_view parametro = consulta.substr(0, corte);
        const auto igual = parametro.find('=');
        const std::string nombre = sorvenia::enMinusculas(parametro.substr(0, igual));
        bool secreta = false;
        for (const std::string_view s : secretas) secreta = secreta || nombre.find(s) != std::string::npos;
        if (secreta && igual != std::string_view::npos && parametro.substr(igual + 1) != mascara) __builtin_trap();
        consulta.remove_prefix(std::min(corte + 1, consulta.size()));
    }
}

// `t` percent-decoded, lowered, letters and digits only.
std::string plano(std::string_view t) {
    std::string r;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '%' && i + 2 < t.size() && sorvenia::valorHex(t[i + 1]) >= 0 && sorvenia::valorHex(t[i + 2]) >= 0) {
            c = static_cast<char>(sorvenia::valorHex(t[i + 1]) * 16 + sorvenia::valorHex(t[i + 2]));
            i += 2;
        }
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) r.push_back(c);
    }
    return r;
}

// The query's parameters: the name and the value as plano reads them, and
// whether the value is empty as written.
struct Leido {
    std::string nombre;
    std::string valor;
    bool vacio;
};
std::vector<Leido> parametrosDe(std::string_view v) {
    std::vector<Leido> r;
    const auto interrogacion = v.find('?');
    if (interrogacion == std::string_view::npos) return r;
    std::string_view consulta = v.substr(interrogacion + 1);
    for (;;) {
        const auto corte = std::min(consulta.find_first_of("&;"), consulta.size());
        const std::string_view parametro = consulta.substr(0, corte);
        const auto igual = parametro.find('=');
        const std::string_view valor = igual == std::string_view::npos ? "" : parametro.substr(igual + 1);
        r.push_back({plano(parametro.substr(0, igual)), plano(valor), valor.empty()});
        if (corte == consulta.size()) return r;
        consulta.remove_prefix(corte + 1);
    }
}

// An address an agent may propose, read a second way: where its clients
// would take a missing password from this computer, the user part has a
// non-empty one (or, for PostgreSQL, a non-empty "password="); no
// "password=" is empty; no parameter names a proxy or the server again;
// the usual switches do not turn encryption off; MongoDB signs in with the
// address's own password.
void comprobarPropuesta(std::string_view v) {
    const auto separador = v.find("://");
    const std::string esquema = sorvenia::enMinusculas(v.substr(0, separador));
    const std::string_view resto = v.substr(separador + 3);
    const std::string_view autoridad = resto.substr(0, resto.find_first_of("/?"));
    const auto arroba = autoridad.find('@');
    const std::string_view usuario = arroba == std::string_view::npos ? "" : autoridad.substr(0, arroba);
    const auto dosPuntos = usuario.find(':');
    const bool suya = en(conContrasenaPropia, esquema);
    bool propia = dosPuntos != std::string_view::npos && dosPuntos + 1 < usuario.size();
    for (const auto& [nombre, valor, vacio] : parametrosDe(resto)) {
        if (nombre == "password" && suya && vacio) __builtin_trap();
        if (nombre == "password" && esquema.starts_with("postgres") && !vacio) propia = true;
        for (const char* desvio : {"proxy", "socks", "tunnel"})
            if (nombre.find(desvio) != std::string::npos) __builtin_trap();
        if (nombre == "host" || nombre == "hostaddr" || nombre == "server") __builtin_trap();
        if (nombre == "sslmode" && (valor == "disable" || valor == "allow" || valor == "noverify")) __builtin_trap();
        if ((nombre == "ssl" || nombre == "tls" || nombre == "usessl") && (valor == "false" || valor == "0"))
            __builtin_trap();
        if (nombre == "tlsinsecure" && valor == "true") __builtin_trap();
        if (nombre == "authmechanism" && valor != "scramsha1" && valor != "scramsha256" && valor != "plain")
            __builtin_trap();
    }
    if (suya && !propia) __builtin_trap();
    if (const auto libpq = leidaPorLibpq(v)) {
        const auto contrasena = libpq->find("password");
        if (contrasena == libpq->end() || contrasena->second.empty()) __builtin_trap();
    }
}

// What the confirmation shows of a PostgreSQL address libpq reads: each
// server (its brackets and port left aside) is libpq's hostaddr for it, or
// else its host, in order, and the user is libpq's.
void comprobarVistaLibpq(const std::map<std::string, std::string>& libpq,
                         const sorvenia::Conexiones::VistaDireccion& vista) {
    const auto valor = [&](const char* palabra) {
        const auto i = libpq.find(palabra);
        return i == libpq.end() ? std::string() : i->second;
    };
    const std::string hosts = valor("host");
    const std::string ips = valor("hostaddr");
    const auto elemento = [](const std::string& lista, std::size_t n) {
        std::size_t desde = 0;
        for (; n > 0 && desde != std::string::npos; --n) {
            desde = lista.find(',', desde);
            if (desde != std::string::npos) ++desde;
        }
        return desde == std::string::npos ? std::string() : lista.substr(desde, lista.find(',', desde) - desde);
    };
    for (std::size_t i = 0; i < vista.servidores.size(); ++i) {
        const std::string& s = vista.servidores[i];
        const std::string host = s.starts_with('[') ? s.substr(1, s.find(']') - 1) : s.substr(0, s.find(':'));
        const std::string ip = elemento(ips, i);
        if (host != (ip.empty() ? elemento(hosts, i) : ip)) __builtin_trap();
    }
    const std::string usuario = valor("user");
    if (vista.servidores.empty() ||
        vista.usuario.value_or("") != sorvenia::TextoIntegraciones::extractoUtf8(usuario, usuario.size()))
        __builtin_trap();
}

// What the confirmation shows apart: for PostgreSQL what libpq reads
// (nothing to hold it to when libpq refuses the address: no libpq client
// connects with it); for the others the servers are the authority after
// its last "@", split at ",", and the user the part before that "@" up to
// a ":", when not empty.
void comprobarVista(std::string_view v, const sorvenia::Conexiones::VistaDireccion& vista) {
    if (vista.valor != sorvenia::Conexiones::direccionVisible(v)) __builtin_trap();
    if (sorvenia::enMinusculas(v.substr(0, v.find("://"))).starts_with("postgres")) {
        if (const auto libpq = leidaPorLibpq(v)) comprobarVistaLibpq(*libpq, vista);
        return;
    }
    const std::string_view resto = v.substr(v.find("://") + 3);
    const std::string_view autoridad = resto.substr(0, resto.find_first_of("/?"));
    const auto arroba = autoridad.rfind('@');
    std::string servidores;
    for (const auto& s : vista.servidores) servidores += (servidores.empty() ? "" : ",") + s;
    if (servidores != autoridad.substr(arroba == std::string_view::npos ? 0 : arroba + 1)) __builtin_trap();
    const std::string_view usuario = arroba == std::string_view::npos ? "" : autoridad.substr(0, arroba);
    const std::string_view nombre = usuario.substr(0, usuario.find(':'));
    if (vista.usuario.value_or("") != nombre) __builtin_trap();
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
    if (!Conexiones::direccionRechazada("DATABASE_URL", texto)) {
        comprobarDireccion(texto);
        comprobarMascara(texto, Conexiones::direccionVisible(texto));
        comprobarVista(texto, Conexiones::vistaDireccion(texto));
        const auto rechazada = Conexiones::direccionPropuestaRechazada("DATABASE_URL", texto);
        if (!rechazada) comprobarPropuesta(texto);
        else (void)Json(*rechazada).dump();
    }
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
    // What may not be stored is not proposed either; a proposal is refused
    // beyond that only for an address that only the user may save.
    if (error && error != p.error) __builtin_trap();
    const std::string valor = p.secreto ? TextoIntegraciones::recortar(*p.secreto) : "";
    if (!error && p.error &&
        (!Conexiones::llevaDireccion(c) || valor.empty() ||
         p.error != Conexiones::direccionPropuestaRechazada(c.variable, valor)))
        __builtin_trap();
    if (p.error) return 0;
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
        // An address's value is a network address an agent may propose,
        // shown with its servers apart and masked in place of the secret's
        // notice.
        if (Conexiones::llevaDireccion(c) && !valor.empty()) {
            comprobarDireccion(valor);
            comprobarPropuesta(valor);
            const auto vista = Conexiones::vistaDireccion(valor);
            comprobarVista(valor, vista);
            comprobarMascara(valor, vista.valor);
            if (p.informativo.find("\nValor de $" + c.variable + ": " + vista.valor + "\n") == std::string::npos)
                __builtin_trap();
            if (p.informativo.find((vista.servidores.size() == 1 ? "\n\nServidor: " : "\n\nServidores: ") +
                                   vista.servidores.front()) == std::string::npos)
                __builtin_trap();
            if (p.informativo.find("Incluye un secreto") != std::string::npos) __builtin_trap();
        }
    }
    // What is stored reads back the same.
    const auto guardado = Conexiones::textoLista({c});
    if (!guardado) __builtin_trap();
    const auto leido = Conexiones::leerLista(*guardado);
    if (leido.size() != 1 || leido.front() != c) __builtin_trap();
    return 0;
}
