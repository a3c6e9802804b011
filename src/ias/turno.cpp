/*
 * Runs one design turn with a local AI tool in the work folder `dir` and returns the tool's answer
 * after limpiarSeguro, or a Fallo. turno picks a path by IA::Tipo. Claude's streamed JSON lines
 * are read into an EstadoDirecto. Codex writes pagina.html while a background task polls that
 * file, and its answer file is read at the end. Any other tool's printed lines are gathered as
 * they come. Each path gives a Desborde the process handle when ejecutarPorLineas starts it, and
 * the Desborde kills the process once the text passes limitesTurno().respuesta. An answer that is
 * empty after cleaning becomes a Fallo, worded by searching the last three lines of error output
 * (detalleFinal) for login words.
 */
#include "ias/turno.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>
#include <vector>

#include "ias/limpiar.h"
#include "ias/lineas_turno.h"
#include "ias/modelos.h"
#include "ias/sistema.h"
#include "plataforma/cripto.h"
#include "plataforma/ejecutar_por_lineas.h"
#include "plataforma/matar.h"
#include "plataforma/texto_utf8.h"

namespace sorvenia::IAsLocales {
namespace fs = std::filesystem;

// Appended after the order in codex's input (turnoCodex). It asks for pagina.html to be written
// section by section, which is the file vigilarPagina shows as it grows, and for a bare "LISTO" as
// the reply.
const std::string detalle::reglaEntregaCodex =
    "\nFORMA DE ENTREGAR (obligatoria): no pegues el HTML en tu respuesta. Escríbelo en el fichero `pagina.html` de "
    "esta carpeta SECCIÓN A SECCIÓN: primero crea el fichero con el <div> raíz abierto y la cabecera, y después añade "
    "cada sección con una edición aparte, en orden, hasta cerrar el </div> raíz. Si ya existe pagina.html con un "
    "diseño, corrígelo ahí mismo. Si el encargo es un CAMBIO, escribe en pagina.html sólo los bloques <cambio> (y el "
    "<style> si hace falta). \\\nCuando termines, responde sólo: LISTO.";

namespace {

// Lowercases byte by byte with std::tolower. The unsigned char parameter keeps bytes above 127 in
// tolower's domain, so multibyte UTF-8 passes through as it came.
std::string minusculas(std::string texto) {
    std::ranges::transform(texto, texto.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texto;
}

// Case-insensitive substring test: true if any word occurs, e.g. "Not Logged in" matches "not
// logged". Only the detail is lowered, so every word passed must already be lowercase.
bool nombra(const std::string& detalle, std::initializer_list<const char*> palabras) {
    const std::string bajo = minusculas(detalle);
    return std::ranges::any_of(palabras, [&](const char* p) { return bajo.find(p) != std::string::npos; });
}

// Caps the quoted reply in sinHtml at 240 as counted by primerosCaracteres.
std::string primeros240(const std::string& detalle) { return std::string(primerosCaracteres(detalle, 240)); }

// Trailing blanks are popped first, then the copy starts at the first non-blank, so an all-blank
// text ends empty.
std::string sinBlancosAlrededor(std::string texto) {
    const auto blanco = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!texto.empty() && blanco(texto.back())) texto.pop_back();
    const auto inicio = std::ranges::find_if_not(texto, blanco);
    return std::string(inicio, texto.end());
}

// A turn that ended without a page: how it ended in words (an exit code of
// 0 is no error, so it is not shown), what the tool said, quoted, and what
// to do next.
Fallo sinHtml(const std::string& quien, std::int32_t estado, const std::string& detalle) {
    // An exit code of 3 reads "... se ha parado con un error (código 3) sin escribir el diseño."
    std::string texto = estado == 0 ? quien + " ha terminado sin escribir el diseño."
                                    : quien + " se ha parado con un error (código " + std::to_string(estado) +
                                          ") sin escribir el diseño.";
    // The detail is cut to 240 before trimming, so blanks at its start count toward the 240.
    // Nothing is quoted when only blanks remain.
    if (const std::string dijo = sinBlancosAlrededor(primeros240(detalle)); !dijo.empty())
        texto += " Su respuesta: «" + dijo + "».";
    // Every turn that ends without a page shares the code "sin_html".
    return Fallo{texto + " Vuelve a pedírselo; si se repite, prueba con otra IA.", "sin_html"};
}

// A runaway: more page text than any design holds. The tool is stopped and
// the turn fails, rather than the application holding it all.
struct Desborde {
    // Set by the start callback given to ejecutarPorLineas, so it is empty until the process has
    // started.
    std::shared_ptr<Proceso> proceso;
    bool desbordado = false;

    // Called after each line with the current length. Only the first length strictly above the
    // limit sets the flag and kills the process; later calls return at once, so the kill happens
    // once.
    void vigilar(std::size_t largo) {
        if (desbordado || largo <= detalle::limitesTurno().respuesta) return;
        desbordado = true;
        Hijos::matar(proceso);
    }
};

// Uses the same "sin_html" code as sinHtml, so callers treat a runaway like a turn that wrote no
// page.
Fallo falloDesborde(const std::string& quien) {
    return Fallo{quien + " no ha devuelto un diseño: su respuesta pasaba de 4 MB y se ha parado.", "sin_html"};
}

// A fresh name for codex's answer file; the process id and the clock when
// no random bytes can be drawn (the folder is private and new anyway).
std::string nuevoUuid() {
    // uuid() gives an empty optional when no random bytes were drawn; the fallback joins the pid
    // and the steady clock's tick count.
    if (auto u = uuid()) return std::move(*u);
    return std::to_string(::getpid()) + "-" +
           std::to_string(std::chrono::steady_clock::now().time_since_epoch().count());
}

// ---- claude ----

Tarea<Resultado<std::string>> turnoClaude(std::string ruta, std::string orden, fs::path dir, std::string esfuerzo,
                                          AvisosTurno avisos) {
    // Non-interactive mode with streamed JSON and partial messages, so leerLineaClaude can show
    // the page while it grows. The tool lists keep it to reading, searching and fetching, with no
    // shell or file edits.
    std::vector<std::string> args = {"-p"};
    for (auto& a : argsModeloClaude("claude")) args.push_back(std::move(a));
    for (const char* a : {"--effort"}) args.emplace_back(a);
    args.push_back(esfuerzo);
    for (const char* a : {"--output-format", "stream-json", "--include-partial-messages", "--verbose",
                          "--setting-sources", "project,local", "--append-system-prompt"})
        args.emplace_back(a);
    // The shared system prompt goes in --append-system-prompt; the order itself goes on standard
    // input.
    args.push_back(sistema());
    for (const char* a : {"--allowedTools", "Read", "Glob", "Grep", "Skill", "WebSearch", "WebFetch",
                          "--disallowedTools", "Bash", "Edit", "Write", "NotebookEdit", "Task"})
        args.emplace_back(a);

    // Shared through shared_ptr, so the line callback and the code after co_await see the same
    // state and the same kill flag.
    auto estado = std::make_shared<EstadoDirecto>();
    auto desborde = std::make_shared<Desborde>();
    auto fin = co_await Hijos::ejecutarPorLineas(
        ruta, std::move(args), std::move(orden), dir, detalle::limitesTurno().directo,
        [desborde](std::shared_ptr<Proceso> p) { desborde->proceso = std::move(p); }, {},
        [estado, desborde, avisos](std::string linea) {
            // Once killed, the remaining buffered lines are dropped.
            if (desborde->desbordado) return;
            // One line can yield several notices: partial page text is cleaned before display, and
            // every other notice goes to progreso as it came.
            for (auto& aviso : leerLineaClaude(linea, *estado, std::chrono::steady_clock::now())) {
                if (aviso.tipo == AvisoTurno::Tipo::parcial) {
                    if (avisos.parcial) avisos.parcial(limpiarSeguro(aviso.texto));
                } else if (avisos.progreso) {
                    avisos.progreso(std::move(aviso.texto));
                }
            }
            // Watches the longer of the streamed text and the final result, so either one growing
            // too large stops the tool.
            desborde->vigilar(std::max(estado->texto.size(), estado->resultado ? estado->resultado->size() : 0));
        });
    // A failure to run or read the tool passes through unchanged.
    if (!fin) co_return fin.fallo();
    if (desborde->desbordado) co_return falloDesborde("Claude");
    // The final result is preferred; the streamed text is used only when no result line came.
    std::string respuesta = limpiarSeguro(estado->resultado ? *estado->resultado : estado->texto);
    if (!respuesta.empty()) co_return respuesta;
    // The result and the error output are searched for login hints; only their last three
    // non-empty lines are kept.
    const std::string detalle = detalle::detalleFinal(estado->resultado.value_or("") + " " + fin->errores);
    if (nombra(detalle, {"login", "not logged"}))
        co_return Fallo{"Claude no tiene la sesión iniciada. Pulsa el selector de IA y conéctalo.", "sin_sesion"};
    co_return sinHtml("Claude", fin->estado, detalle);
}

// ---- codex ----

// Reads "pagina.html" three times a second and shows it when it changed.
Tarea<void> vigilarPagina(fs::path pagina, AvisosTurno avisos) {
    // Starts empty, so the first read that holds a '<' is shown.
    std::string ultima;
    for (;;) {
        // The file is read off the event loop. A missing file or a size error gives ec and is
        // skipped, and so is a file larger than the response limit.
        auto leida = co_await enSegundoPlano([pagina]() -> std::optional<std::string> {
            std::error_code ec;
            if (fs::file_size(pagina, ec) > detalle::limitesTurno().respuesta || ec) return std::nullopt;
            return leerTextoUtf8(pagina);
        });
        // A file with no '<' yet, such as a freshly created empty one, is not shown, and an
        // unchanged file is not sent again.
        if (leida && *leida != ultima && leida->find('<') != std::string::npos) {
            ultima = *leida;
            if (avisos.parcial) avisos.parcial(limpiarSeguro(ultima));
            if (avisos.progreso) avisos.progreso(lineaEscribiendo(ultima));
        }
        // Never ends on its own; turnoCodex cancels it when the process ends or throws.
        co_await dormir(0.3);
    }
}

// A file of the work folder as UTF-8 text, unless it is missing or bigger
// than any design.
std::optional<std::string> leerRespuesta(const fs::path& fichero) {
    // A size error covers a missing file, and it counts the same as a file over the limit.
    std::error_code ec;
    const auto tamano = fs::file_size(fichero, ec);
    if (ec || tamano > detalle::limitesTurno().respuesta) return std::nullopt;
    return leerTextoUtf8(fichero);
}

Tarea<Resultado<std::string>> turnoCodex(std::string ruta, std::string orden, fs::path dir,
                                         std::optional<fs::path> imagen, AvisosTurno avisos) {
    // The page has a fixed name, so a design left by an earlier run can be corrected in place. The
    // answer file is unique to this turn.
    const fs::path pagina = dir / "pagina.html";
    const fs::path respuesta = dir / ("respuesta-" + nuevoUuid() + ".txt");
    // -C sets the tool's working folder, the workspace-write sandbox lets it edit there, and -o
    // makes it write its last message to the answer file.
    std::vector<std::string> args = {"exec", "--json", "--skip-git-repo-check", "-s", "workspace-write",
                                     "-C", dir.string(), "-o", respuesta.string()};
    if (imagen) {
        args.emplace_back("-i");
        args.push_back(imagen->string());
    }
    // Codex takes the system prompt, the order and the delivery rule all as one input.
    std::string entrada = sistema() + "\n\n" + orden + detalle::reglaEntregaCodex;

    // codex's Linux sandbox lets the tool write its work folder only when
    // its temporary folder is a folder of its own (with none set, or the
    // shared /tmp, every edit fails); one inside the work folder goes with it.
    const fs::path temporal = dir / "tmp";
    std::error_code ec;
    // Errors are ignored: an existing tmp folder is kept, and its mode is then set to owner-only.
    fs::create_directory(temporal, ec);
    fs::permissions(temporal, fs::perms::owner_all, ec);
    const Entorno entornoCodex = {{"TMPDIR", temporal.string()}};

    auto vigia = std::make_shared<Vigia>();
    auto desborde = std::make_shared<Desborde>();
    // Launched before the process so the page shows from its first write. It is cancelled on both
    // exits, so polling never outlives the turn.
    TareaLanzada vigilante = lanzar(vigilarPagina(pagina, avisos));
    // Needs a value before the try; a failure from ejecutarPorLineas is seen as a Fallo, not as
    // this placeholder.
    Resultado<Hijos::FinEjecucion> fin = Fallo{};
    try {
        fin = co_await Hijos::ejecutarPorLineas(
            ruta, std::move(args), std::move(entrada), dir, detalle::limitesTurno().directo,
            [desborde](std::shared_ptr<Proceso> p) { desborde->proceso = std::move(p); }, entornoCodex,
            [vigia, desborde, avisos](std::string linea) {
                // leerLineaCodex updates the Vigia and returns a progress line only for some
                // events.
                if (auto linea_ = leerLineaCodex(linea, *vigia); linea_ && avisos.progreso)
                    avisos.progreso(std::move(*linea_));
                // Only the tool's last message is measured here; pagina.html is bounded by size
                // when it is read.
                desborde->vigilar(vigia->mensaje ? vigia->mensaje->size() : 0);
            });
    } catch (...) {
        // The poller is cancelled before the exception leaves, so it never outlives the turn.
        vigilante.cancelar();
        throw;
    }
    vigilante.cancelar();
    if (!fin) co_return fin.fallo();
    if (desborde->desbordado) co_return falloDesborde("Codex");
    // The written page wins; if it is missing, too big or empty after cleaning, the answer file
    // comes next.
    if (const auto escrita = leerRespuesta(pagina)) {
        std::string html = limpiarSeguro(*escrita);
        if (!html.empty()) co_return html;
    }
    // Order of fallbacks: the -o answer file, then the last message seen in the stream, then "".
    const std::string ultimo = leerRespuesta(respuesta).value_or(vigia->mensaje.value_or(""));
    if (std::string html = limpiarSeguro(ultimo); !html.empty()) co_return html;
    // The errors come first and the last message after, so detalleFinal's last three lines lean
    // toward the tool's own final words.
    const std::string detalle = detalle::detalleFinal(fin->errores + " " + ultimo);
    if (nombra(detalle, {"log out and sign in", "not logged", "refresh token"}))
        co_return Fallo{"La sesión de ChatGPT en Codex ha caducado. Pulsa el selector de IA y vuelve a conectarlo.",
                        "sin_sesion"};
    co_return sinHtml("Codex", fin->estado, detalle);
}

// ---- print mode (gemini and any other tool) ----

Tarea<Resultado<std::string>> turnoImpresion(IA ia, std::string ruta, std::string orden, fs::path dir,
                                             bool conImagen, AvisosTurno avisos) {
    // Only a fixed instruction goes after -p; the real order goes on standard input. With an image
    // only the @captura.png mention is added; no path is passed here.
    std::string instruccion = "Sigue exactamente las instrucciones de la entrada.";
    if (conImagen) instruccion += " Mira @captura.png";
    // The work folder is new at every turn, and gemini refuses to work in a
    // folder the user never trusted unless told to: without this every turn
    // fails.
    const Entorno confiar = {{"GEMINI_CLI_TRUST_WORKSPACE", "true"}};
    // Each line is kept with its newline restored, so the answer is rebuilt as printed.
    auto salida = std::make_shared<std::string>();
    auto desborde = std::make_shared<Desborde>();
    // The tool prints its answer as it comes: the page is shown growing as
    // for claude, at most once a quarter of a second.
    auto ultimoEnvio = std::make_shared<std::optional<Instante>>();
    auto fin = co_await Hijos::ejecutarPorLineas(
        ruta, {"-p", instruccion}, sistema() + "\n\n" + orden, dir, detalle::limitesTurno().impresion,
        [desborde](std::shared_ptr<Proceso> p) { desborde->proceso = std::move(p); }, confiar,
        [salida, desborde, ultimoEnvio, avisos](std::string linea) {
            if (desborde->desbordado) return;
            *salida += linea;
            *salida += '\n';
            desborde->vigilar(salida->size());
            const auto ahora = std::chrono::steady_clock::now();
            // A line within segundosEntreParciales of the last display is only accumulated and not
            // shown.
            if (*ultimoEnvio &&
                std::chrono::duration<double>(ahora - **ultimoEnvio).count() <= segundosEntreParciales)
                return;
            // Plain text before any markup is not shown as a page.
            if (salida->find('<') == std::string::npos) return;
            if (avisos.parcial) avisos.parcial(limpiarSeguro(*salida));
            if (avisos.progreso) avisos.progreso(lineaEscribiendo(*salida));
            // Counted from when this one is done: on a slow machine, where
            // showing a long answer takes longer than the pause, counting
            // from its start would show it again at every line.
            *ultimoEnvio = std::chrono::steady_clock::now();
        });
    if (!fin) co_return fin.fallo();
    // The tool's display name goes into every message on this path.
    if (desborde->desbordado) co_return falloDesborde(ia.nombre);
    std::string respuesta = limpiarSeguro(*salida);
    if (!respuesta.empty()) co_return respuesta;
    // Errors first, then the printed text, joined by a newline so both contribute lines to
    // detalleFinal.
    const std::string detalle = detalle::detalleFinal(fin->errores + "\n" + *salida);
    // A broad match: "auth" also catches words such as "authentication" or "unauthorized".
    if (nombra(detalle, {"login", "auth"}))
        co_return Fallo{ia.nombre + " no tiene la sesión iniciada en este ordenador. Ábrelo una vez en la Terminal "
                                    "para entrar.",
                        "sin_sesion"};
    co_return sinHtml(ia.nombre, fin->estado, detalle);
}

}  // namespace

// One process-wide, mutable instance returned by reference, so a change made through it holds for
// every later turn.
LimitesTurno& detalle::limitesTurno() {
    static LimitesTurno limites;
    return limites;
}

// Splits on '\n', drops empty lines and joins the last three with spaces: "a\n\nb\nc\nd\n" gives
// "b c d". Text with no newline comes back whole, and '\r' is kept.
std::string detalle::detalleFinal(const std::string& texto) {
    std::vector<std::string_view> lineas;
    std::string_view resto = texto;
    while (!resto.empty()) {
        const auto salto = resto.find('\n');
        const std::string_view una = resto.substr(0, salto);
        if (!una.empty()) lineas.push_back(una);
        if (salto == std::string_view::npos) break;
        resto.remove_prefix(salto + 1);
    }
    std::string junto;
    // Starts three from the end, or at 0 when there are three lines or fewer.
    for (std::size_t i = lineas.size() > 3 ? lineas.size() - 3 : 0; i < lineas.size(); ++i) {
        if (!junto.empty()) junto += ' ';
        junto.append(lineas[i]);
    }
    return junto;
}

// Only claude uses esfuerzo and only codex receives the image path. gemini, and any other type
// value, leaves the switch and goes to print mode, which is told only whether an image exists.
Tarea<Resultado<std::string>> turno(IA ia, std::string ruta, std::string orden, fs::path dir,
                                    std::optional<fs::path> imagen, std::string esfuerzo, AvisosTurno avisos) {
    switch (ia.tipo) {
        case IA::Tipo::claude:
            co_return co_await turnoClaude(std::move(ruta), std::move(orden), std::move(dir), std::move(esfuerzo),
                                           std::move(avisos));
        case IA::Tipo::codex:
            co_return co_await turnoCodex(std::move(ruta), std::move(orden), std::move(dir), std::move(imagen),
                                          std::move(avisos));
        case IA::Tipo::gemini: break;
    }
    const bool conImagen = imagen.has_value();
    co_return co_await turnoImpresion(std::move(ia), std::move(ruta), std::move(orden), std::move(dir), conImagen,
                                      std::move(avisos));
}

}  // namespace sorvenia::IAsLocales
