#include "rutas.h"

#include <algorithm>
#include <iterator>

#include "acciones.h"
#include "api.h"
#include "conexion.h"
#include "miniaturas.h"
#include "paginas.h"
#include "panel.h"

namespace sorvenia::cuenta_local {
namespace {

// A handler that needs no customer.
template <Respuesta (*atender)(Estado&, const Peticion&)>
Respuesta sinCliente(Estado& e, const Peticion& p, const nlohmann::json&) {
    return atender(e, p);
}

constexpr std::string_view api = "/api/v1/tarvel";

// Each action of the API, a call of the application's.
constexpr Ruta accion(std::string_view metodo, std::string_view nombre, bool cambia, Atender atender,
                      Quien quien = Quien::clave) {
    return {.metodo = metodo,
            .ruta = api,
            .coincide = Coincide::barraOpcional,
            .accion = nombre,
            .quien = quien,
            .cambia = cambia,
            .nombre = nombre,
            .atender = atender};
}

// What a browser opens: pages, pictures, files.
constexpr Ruta pagina(std::string_view ruta, Coincide coincide, Contenido contenido, Atender atender,
                      bool datos = true) {
    return {.metodo = "GET",
            .ruta = ruta,
            .coincide = coincide,
            .contenido = contenido,
            .nombre = "pagina",
            .datos = datos,
            .atender = atender};
}

constexpr Ruta tabla[] = {
    // The account API.
    accion("GET", "cuenta", false, cuentaEntera),
    accion("GET", "abrir", false, abrir),
    accion("GET", "agencia", false, agenciaLeer),
    accion("POST", "agencia", true, agenciaGuardar),
    accion("POST", "guardar", true, guardar),
    accion("POST", "borrar", true, borrar),
    accion("POST", "fotos", false, fotos),
    accion("POST", "previa", true, previa),
    accion("POST", "dominios", false, dominios),
    accion("GET", "tienda", false, tienda),
    accion("POST", "sesion", true, sesion),  // a signed-in link, kept in memory
    accion("POST", "recursos", false, recursos),
    accion("POST", "recurso", true, recurso),
    accion("POST", "hosting", true, hosting),
    accion("POST", "desconectar", true, desconectar),
    // The sign-in's calls, before the application has a key.
    accion("POST", "invitacion", true, sinCliente<invitacion>, Quien::aplicacion),
    accion("POST", "canjear", true, sinCliente<canjear>, Quien::codigo),

    // The browser sign-in: the page the application's link opens, and its form.
    {.metodo = "GET",
     .ruta = "/conectar-app",
     .coincide = Coincide::barraOpcional,
     .quien = Quien::conexion,
     .nombre = "conectar",
     .atender = sinCliente<paginaConectar>},
    {.metodo = "POST",
     .ruta = "/conectar-app",
     .coincide = Coincide::barraOpcional,
     .quien = Quien::conexion,
     .cambia = true,
     .nombre = "conectar",
     .atender = sinCliente<decidirConexion>},

    // The panel: its entry through a signed-in link, its one form, its pages.
    {.metodo = "GET",
     .ruta = "/panel/entrar.php",
     .quien = Quien::enlace,
     .cambia = true,
     .nombre = "pagina",
     .atender = sinCliente<entrarEnPanel>},
    {.metodo = "POST",
     .ruta = rutaPagar,
     .quien = Quien::panel,
     .cambia = true,
     .nombre = "pagina",
     .atender = pagarEnPanel},
    pagina("/panel/", Coincide::prefijo, Contenido::propio, sinCliente<paginaDelPanel>),

    // The site's other pages.
    pagina("/", Coincide::exacta, Contenido::propio, sinCliente<paginaDeInicio>, false),
    pagina("/login/", Coincide::exacta, Contenido::propio, sinCliente<paginaDeEntrada>, false),
    {.metodo = "GET",
     .ruta = prefijoMiniaturas,
     .coincide = Coincide::prefijo,
     .contenido = Contenido::inerte,
     .nombre = "miniatura",
     .atender = sinCliente<miniatura>},
    pagina("/fotos/", Coincide::prefijo, Contenido::inerte, sinCliente<foto>, false),
    pagina("/descargas/", Coincide::prefijo, Contenido::inerte, sinCliente<descarga>, false),
    // What agents wrote: previews and the sites published to a hosting.
    pagina("/p/", Coincide::prefijo, Contenido::usuario, sinCliente<ficheroDePrevia>, false),
    pagina("/sitios/", Coincide::prefijo, Contenido::usuario, sinCliente<ficheroDeSitio>, false),
};

// The table's own rule (rutas.h), so that a route cannot be added against it.
constexpr bool coherente(const Ruta& r) {
    const bool metodoConocido = r.metodo == "GET" || r.metodo == "POST";
    const bool conCredencial = r.quien != Quien::cualquiera;
    const bool porPost = r.metodo == "POST" || r.quien == Quien::enlace;
    // A credential is looked up in the data, under its lock.
    const bool bajoLosDatos = r.datos || !conCredencial;
    return r.atender != nullptr && metodoConocido && (!r.cambia || (conCredencial && porPost)) &&
           (r.contenido != Contenido::usuario || !r.cambia) && bajoLosDatos &&
           (r.coincide != Coincide::prefijo || r.ruta.ends_with('/'));
}
static_assert(std::all_of(std::begin(tabla), std::end(tabla), coherente));

bool coincideRuta(const Ruta& r, std::string_view ruta) {
    switch (r.coincide) {
        case Coincide::exacta: return ruta == r.ruta;
        case Coincide::barraOpcional:
            return ruta == r.ruta || (ruta.starts_with(r.ruta) && ruta.substr(r.ruta.size()) == "/");
        case Coincide::prefijo: return ruta.starts_with(r.ruta);
    }
    return false;
}

// A GET route takes HEAD too, but for the one that changes something: a
// look at a signed-in link's headers must not spend it.
bool tomaMetodo(const Ruta& r, std::string_view metodo) {
    return metodo == r.metodo || (r.metodo == "GET" && metodo == "HEAD" && !r.cambia);
}

}  // namespace

std::span<const Ruta> rutas() { return tabla; }

bool esDeLaAPI(const Ruta& r) { return r.ruta == api; }

std::variant<const Ruta*, Respuesta> rutaDe(const Peticion& p) {
    const bool deLaAPI = esRutaAPI(p.ruta);
    const std::string pedida = deLaAPI ? nombreDeAccion(p) : "";
    bool conocida = false;
    for (const Ruta& r : tabla) {
        if (!coincideRuta(r, p.ruta) || r.accion != pedida) continue;
        if (tomaMetodo(r, p.metodo)) return &r;
        conocida = true;
    }
    if (conocida)
        return respuestaError(
            405, "metodo",
            std::string(deLaAPI ? "Esta acción" : "Esta dirección") + " no se pide con " + p.metodo + ".");
    if (deLaAPI) return respuestaError(400, "accion_desconocida", "No conozco la acción «" + pedida + "».");
    return noEncontrada();
}

const Ruta* rutaDeclarada(const Peticion& p) {
    const auto ruta = rutaDe(p);
    const Ruta* const* r = std::get_if<const Ruta*>(&ruta);
    return r ? *r : nullptr;
}

std::string nombreDe(const Peticion& p) {
    if (esRutaAPI(p.ruta)) return nombreDeAccion(p);
    const Ruta* r = rutaDeclarada(p);
    return r ? std::string(r->nombre) : "pagina";
}

}  // namespace sorvenia::cuenta_local
