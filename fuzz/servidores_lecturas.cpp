// What a server sends back to the servers screen: the status script's
// output and a folder listing. Any bytes must give a well-formed answer:
// the status has its fixed keys or the one error, CPU use stays within
// 0 to 100, rates are never negative. A listing's folder is absolute and
// canonical; each entry's name is one path component (line feeds and tabs
// allowed) and its path is the folder's joined to it, canonical too; there
// are at most 2000; what the page gets is valid UTF-8 with six keys per
// entry; and the path the page holds leads back to that entry's bytes.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "comun/utf8.h"
#include "servidores/archivos_remotos.h"
#include "servidores/estado_servidor.h"
#include "servidores/rutas_listadas.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t largo) {
    using namespace sorvenia;
    const std::string_view texto(reinterpret_cast<const char*>(datos), largo);

    const EstadoServidor::Muestra anterior{{1, 2, 3, 4, 5}, 100, 200, 1.0};
    const auto lectura = EstadoServidor::leer(5, texto, &anterior, 2.0);
    const auto& r = lectura.respuesta;
    if (r.at("servidor") != 5) __builtin_trap();
    if (!r.contains("error")) {
        for (const char* clave : {"carga", "nucleos", "arriba", "so", "caidos", "procesos"})
            if (!r.contains(clave)) __builtin_trap();
        if (r["carga"].size() > 3) __builtin_trap();
        if (r.contains("cpu")) {
            const double cpu = r["cpu"].get<double>();
            if (!(cpu >= 0.0 && cpu <= 100.0)) __builtin_trap();
        }
        if (r.contains("red") && (r["red"]["rx"].get<double>() < 0 || r["red"]["tx"].get<double>() < 0))
            __builtin_trap();
        (void)r.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }

    namespace A = ArchivosRemotos;
    if (const auto listado = A::leerListado(texto)) {
        const auto& carpeta = listado->carpeta;
        if (A::normalizar(carpeta) != carpeta || listado->entradas.size() > A::maximoEntradas) __builtin_trap();
        RutasListadas rutas;
        rutas.recordar(1, *listado);
        if (rutas.carpeta(1, repararUtf8(carpeta)) != carpeta) __builtin_trap();
        const auto pagina = A::paraPagina(*listado);
        (void)pagina.dump();  // throws, and so stops the run, on text that is not UTF-8
        const auto& items = pagina.at("items");
        if (items.size() != listado->entradas.size()) __builtin_trap();
        for (std::size_t i = 0; i < items.size(); ++i) {
            const auto& e = listado->entradas[i];
            if (e.tipo != "dir" && e.tipo != "enlace" && e.tipo != "fich") __builtin_trap();
            if (!A::nombreValido(e.nombre) || e.ruta != A::unir(carpeta, e.nombre)) __builtin_trap();
            if (A::normalizar(e.ruta) != e.ruta) __builtin_trap();
            if (items[i].size() != 6) __builtin_trap();
            const auto bytes = rutas.entrada(1, items[i].at("ruta").get_ref<const std::string&>());
            if (bytes && *bytes != e.ruta) __builtin_trap();
        }
    }
    if (const auto n = ArchivosRemotos::normalizar(texto)) {
        if (n->empty() || n->front() != '/' || (n->size() > 1 && n->back() == '/')) __builtin_trap();
        if (n->find("//") != std::string::npos || n->find("/../") != std::string::npos) __builtin_trap();
        if (ArchivosRemotos::normalizar(*n) != *n) __builtin_trap();
    }
    return 0;
}
