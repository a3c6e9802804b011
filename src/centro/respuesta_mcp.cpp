#include "centro/respuesta_mcp.h"

#include "comun/anidacion_json.h"
#include "comun/herramientas_tarvel.h"
#include "comun/id_jsonrpc.h"
#include "comun/lectura_mensajes.h"
#include "comun/servidor_http/marco_http.h"
#include "comun/servidor_http/texto_http.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;
using JsonOrdenado = nlohmann::ordered_json;

RespuestaEndpoint sinCuerpo(std::string_view estado) { return {std::string(estado), ""}; }

bool claveValida(std::string_view clave) {
    if (clave.size() < 8 || clave.size() > 40) return false;
    for (char c : clave)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    return true;
}

// Only the loopback names: a page that rebinds its own name to 127.0.0.1
// still sends that name. The host part of a Host value, in any case:
// "[...]" for an IPv6 literal (up to its "]", or the whole value without
// one), else the first part between ":" (the port is ignored).
bool anfitrionLocal(const CabecerasLeidas& cabeceras) {
    const std::string_view valor = cabeceras.host.value_or(std::string_view());
    if (valor.starts_with('[')) return igualSinCaso(valor.substr(0, valor.find(']')), "[::1");
    const std::string_view nombre = parte(valor, ":", 0).value_or(std::string_view());
    return nombre == "127.0.0.1" || igualSinCaso(nombre, "localhost");
}

// Browsers send an Origin with every cross-site POST; our clients send none.
// "null" is what a sandboxed frame, a data: page or a local file sends, and
// an empty value is no better: any Origin at all means a page is calling.
bool conOrigen(const CabecerasLeidas& cabeceras) { return cabeceras.origen; }

RutaMCP conPortador(std::string_view ruta, const CabecerasLeidas& lista, std::string_view token) {
    if (token.empty() || !ruta.starts_with("/mcp")) return {};
    // Two Authorization lines are ambiguous: neither is taken.
    if (lista.autorizaciones != 1 || !lista.autorizacion) return {};
    const std::string_view valor = *lista.autorizacion;
    constexpr std::string_view esquema = "bearer ";
    if (valor.size() <= esquema.size() || enMinusculas(valor.substr(0, esquema.size())) != esquema ||
        recortarBlancos(valor.substr(esquema.size())) != token)
        return {};
    if (ruta == "/mcp") return {true, std::nullopt};
    if (!ruta.starts_with("/mcp/")) return {};
    const std::string_view clave = ruta.substr(5);
    if (!claveValida(clave)) return {};
    return {true, std::string(clave)};
}

// The body's tree, once its nesting has been checked.
std::optional<Json> objetoJSON(std::string_view cuerpo) {
    Json valor = Json::parse(cuerpo, nullptr, false);
    if (valor.is_discarded() || !valor.is_object()) return std::nullopt;
    return valor;
}

// Whether the body names, anywhere, a method whose answer reads its tree.
bool nombraMetodoConArbol(std::string_view cuerpo) {
    return cuerpo.find("\"tools/call\"") != std::string_view::npos ||
           cuerpo.find("\"initialize\"") != std::string_view::npos ||
           cuerpo.find(ConexionTarvel::metodoFinCliente) != std::string_view::npos;
}

// What a body is, read through once without building its tree, by the
// parser that builds it: a JSON object or not, whether it has a top-level
// "id", and its top-level "method" as Mensaje::texto would give it (the last one,
// as the tree keeps). Enough to answer ping, tools/list and an unknown
// method; the tree is built only for the methods that read more.
class Vistazo : public nlohmann::json_sax<Json> {
public:
    bool objeto = false, conId = false;
    std::string metodo;

    bool null() override { return valor(); }
    bool boolean(bool) override { return valor(); }
    bool number_integer(number_integer_t) override { return valor(); }
    bool number_unsigned(number_unsigned_t) override { return valor(); }
    bool number_float(number_float_t, const string_t&) override { return valor(); }
    bool string(string_t& texto) override {
        if (profundidad_ == 1 && enMetodo_) metodo = texto;
        return valor();
    }
    bool binary(binary_t&) override { return valor(); }
    bool start_object(std::size_t) override {
        if (profundidad_ == 0 && !empezado_) objeto = true;
        valor();
        ++profundidad_;
        return true;
    }
    bool end_object() override { return cerrar(); }
    bool start_array(std::size_t) override {
        valor();
        ++profundidad_;
        return true;
    }
    bool end_array() override { return cerrar(); }
    bool key(string_t& clave) override {
        if (profundidad_ != 1) return true;
        if (clave == "id") conId = true;
        enMetodo_ = clave == "method";
        if (enMetodo_) metodo.clear();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    bool valor() {
        empezado_ = true;
        if (profundidad_ == 1) enMetodo_ = false;
        return true;
    }
    bool cerrar() {
        --profundidad_;
        return true;
    }

    std::size_t profundidad_ = 0;
    bool empezado_ = false;
    bool enMetodo_ = false;
};

// The text of a member object's member; "" when either is missing.
std::string textoDentro(const Json& padre, const char* objeto, const char* nombre) {
    const Json* dentro = Mensaje::objeto(padre, objeto);
    return dentro != nullptr ? Mensaje::texto(*dentro, nombre).value_or("") : std::string();
}

RespuestaEndpoint resultado(std::string_view id, JsonOrdenado r) {
    return contestarJSON(id, JsonOrdenado{{"result", std::move(r)}});
}

// The catalogue never changes while the application runs: written once,
// not copied and written again for every client that asks.
RespuestaEndpoint listaDeHerramientas(std::string_view id) {
    static const std::string resto = JsonOrdenado{{"result", {{"tools", HerramientasTarvel::lista()}}}}.dump();
    return {"200 OK", mensajeConId(id, resto)};
}

DecisionMCP inicializar(std::string_view id, const Json& params, const std::optional<std::string>& clave,
                        std::string_view instrucciones) {
    JsonOrdenado r{
        {"protocolVersion", Mensaje::texto(params, "protocolVersion").value_or(std::string(versionMCP))},
        {"capabilities", {{"tools", JsonOrdenado::object()}}},
        {"serverInfo", {{"name", "sorvenia-tarvel"}, {"version", "1.0"}}},
        {"instructions", std::string(instrucciones)},
    };
    RespuestaEndpoint respuesta = resultado(id, std::move(r));
    // The application's own agents (with a key) are not outside clients.
    if (clave) return respuesta;
    return Inicializar{textoDentro(params, "clientInfo", "name"), std::move(respuesta)};
}

LlamarHerramienta llamar(std::string id, const Json& params, std::optional<std::string> clave) {
    const Json* argumentos = Mensaje::objeto(params, "arguments");
    return {std::move(id),
            {Mensaje::texto(params, "name").value_or(""), argumentos ? *argumentos : Json::object(), std::move(clave)}};
}

// Methods that read the message's params: their answer needs its tree.
DecisionMCP contestarConArbol(const Json& mensaje, std::string id, std::optional<std::string> clave,
                              std::string_view instrucciones) {
    const std::string metodo = Mensaje::texto(mensaje, "method").value_or("");
    // Params of another type read as none.
    static const Json sinParams = Json::object();
    const Json* params = Mensaje::objeto(mensaje, "params");
    if (params == nullptr) params = &sinParams;
    if (metodo == "initialize") return inicializar(id, *params, clave, instrucciones);
    return llamar(std::move(id), *params, std::move(clave));
}

DecisionMCP contestar(const std::string& metodo, std::string_view id) {
    if (metodo == "tools/list") return listaDeHerramientas(id);
    // The same bytes as {"result": {}} written by the JSON library.
    if (metodo == "ping") return RespuestaEndpoint{"200 OK", mensajeConId(id, R"({"result":{}})")};
    return contestarJSON(id, JsonOrdenado{
                                 {"error", {{"code", -32601}, {"message", "Método desconocido: " + metodo}}},
                             });
}

}  // namespace

RutaMCP claveDeRuta(std::string_view ruta, std::string_view token) {
    constexpr std::string_view prefijo = "/mcp/";
    if (!ruta.starts_with(prefijo) || !ruta.substr(prefijo.size()).starts_with(token)) return {};
    const std::string_view resto = ruta.substr(prefijo.size() + token.size());
    if (resto.empty()) return {true, std::nullopt};
    if (!resto.starts_with('/')) return {};
    const std::string_view clave = resto.substr(1);
    if (!claveValida(clave)) return {};
    return {true, std::string(clave)};
}

RutaMCP claveConPortador(std::string_view ruta, std::string_view cabecera, std::string_view token) {
    return conPortador(ruta, leerCabeceras(cabecera), token);
}

DecisionMCP decidir(std::string_view cabecera, std::string_view cuerpo, std::string_view token,
                    std::string_view instrucciones) {
    return decidir(cabecera, leerCabeceras(cabecera), cuerpo, token, instrucciones);
}

DecisionMCP decidir(std::string_view cabecera, const CabecerasLeidas& lista, std::string_view cuerpo,
                    std::string_view token, std::string_view instrucciones) {
    const std::string_view primera = parte(cabecera, "\r\n", 0).value_or(std::string_view());
    const auto metodoHTTP = parte(primera, " ", 0);
    const auto destino = parte(primera, " ", 1);
    if (!metodoHTTP || !destino) return sinCuerpo("404 Not Found");
    RutaMCP ruta = claveDeRuta(*destino, token);
    if (!ruta.coincide) ruta = conPortador(*destino, lista, token);
    if (!ruta.coincide) return sinCuerpo("404 Not Found");
    // Two Host lines are ambiguous (each reader may take another one), and
    // so is a line whose name is no header name at all: the request is not
    // served.
    if (lista.hosts > 1 || lista.malformada) return sinCuerpo(estadoMalFormada);
    if (!anfitrionLocal(lista)) return sinCuerpo("421 Misdirected Request");
    if (conOrigen(lista)) return sinCuerpo("403 Forbidden");
    if (*metodoHTTP != "POST") return sinCuerpo("405 Method Not Allowed");
    if (anidacionExcede(cuerpo, profundidadMaximaJSON)) return sinCuerpo(estadoMalFormada);
    // The body is parsed once: into its tree when it names a method that
    // reads its params, else only read through. The names are only a
    // guess (a name may be escaped), so a message read through that turns
    // out to need its tree is parsed again.
    Vistazo vistazo;
    std::optional<Json> mensaje;
    if (nombraMetodoConArbol(cuerpo)) {
        mensaje = objetoJSON(cuerpo);
        if (!mensaje) return sinCuerpo(estadoMalFormada);
        vistazo.conId = mensaje->contains("id");
        vistazo.metodo = Mensaje::texto(*mensaje, "method").value_or("");
    } else if (!Json::sax_parse(cuerpo.begin(), cuerpo.end(), &vistazo) || !vistazo.objeto) {
        return sinCuerpo(estadoMalFormada);
    }
    // A message without "id" is a notification, whatever its method; an
    // "id" that is null is still an id. The application's own agents are
    // not outside clients.
    const bool despedida = !vistazo.conId && !ruta.clave && vistazo.metodo == ConexionTarvel::metodoFinCliente;
    const bool arbol =
        despedida || (vistazo.conId && (vistazo.metodo == "initialize" || vistazo.metodo == "tools/call"));
    if (arbol && !mensaje) mensaje = objetoJSON(cuerpo);
    if (arbol && !mensaje) return sinCuerpo(estadoMalFormada);
    if (despedida) return Despedida{textoDentro(*mensaje, "params", "cliente"), sinCuerpo("202 Accepted")};
    if (!vistazo.conId) return sinCuerpo("202 Accepted");
    // The id is echoed as the bytes it came in, never as the parser read it.
    auto crudo = idCrudo(cuerpo);
    if (!crudo) crudo = (mensaje ? *mensaje : Json::parse(cuerpo)).at("id").dump();
    if (arbol) return contestarConArbol(*mensaje, std::move(*crudo), std::move(ruta.clave), instrucciones);
    return contestar(vistazo.metodo, *crudo);
}

RespuestaEndpoint contestarJSON(std::string_view id, const nlohmann::ordered_json& resto) {
    try {
        return {"200 OK", mensajeConId(id, resto.dump())};
    } catch (const nlohmann::json::exception&) {
        return {"200 OK", ""};
    }
}

}  // namespace sorvenia
