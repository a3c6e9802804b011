// Agent runs from the editor: the user's own claude or codex works on this
// design through the hub, with the editor's route key in its MCP address.
// A run is one job of the registry; every event it reports becomes one
// message of the page's chat, and its session id is kept so that the next
// run with the same tool resumes the conversation.

#include <algorithm>
#include <exception>
#include <utility>

#include "centro/centro.h"
#include "centro/editor_modelo.h"
#include "centro/letras.h"
#include "centro/trabajos.h"
#include "comun/lectura_mensajes.h"
#include "editor/archivos_web.h"
#include "editor/chats_editor.h"
#include "editor/gui/agente_editor.h"

#include "aplicaciones/movil.h"
#include "comun/sistema/sockets_tcp.h"
#include "editor/gui/app_editor.h"
#include "editor/gui/ia_editor.h"
#include "editor/gui/marco_editor.h"
#include "plataforma/matar.h"

namespace sorvenia {
namespace {

using Json = nlohmann::json;

constexpr std::size_t largoEntrada = 300;

const char* const yaTrabajando = "La IA ya está trabajando en este diseño. Espera a que termine o párala.";
const char* const appSinHerramienta = "Para construir aplicaciones hace falta Claude o Codex.";
const char* const sinProyecto = "No se ha podido preparar el proyecto de la aplicación.";
const char* const sinLanzador = "Los agentes todavía no están disponibles en Sorvenia Code.";
const char* const fallaInterna = "La IA se ha parado por un fallo de Sorvenia Code.";

std::string textoLimite() {
    return "Ya tienes " + std::to_string(AgenteEditor::limiteAgentes) +
           " proyectos con la IA trabajando a la vez. Espera a que termine alguno (los ves en «Trabajando ahora») o "
           "páralo, y vuelve a pedírselo.";
}

using Mensaje::texto;
using Mensaje::verdadero;

// Calls `fn` now when on the main thread, else at the main loop's next turn:
// the runner may report from its own threads.
void enElPrincipal(std::function<void()> fn) {
    if (esHiloPrincipal()) fn();
    else enPrincipal(std::move(fn));
}

}  // namespace

AgenteEditor::AgenteEditor(MarcoEditor& marco, Agente::Lanzador lanzador, std::function<void()> alTerminar)
    : marco_(marco), lanzador_(std::move(lanzador)), alTerminar_(std::move(alTerminar)) {}

void AgenteEditor::registrar(MensajesEditor& mensajes) {
    mensajes.en("agente", [this](const Json& m) { marco_.lanzarRetenida(correr(m, std::nullopt)); });
    mensajes.en("pararAgente", [this](const Json&) { parar(); });
    mensajes.en("olvidarConversacion", [this](const Json& m) {
        if (const auto ia = texto(m, "ia")) sesiones_.erase(*ia);
    });
    mensajes.en("guardarChats", [this](const Json& m) {
        const Json* lista = Mensaje::lista(m, "chats");
        if (!lista) return;
        std::vector<Json> chats;
        for (const Json& chat : *lista) {
            if (!chat.is_object()) return;
            chats.push_back(chat);
        }
        chats_ = std::move(chats);
        escribirChats(Json(chats_), marco_.diseno().id);
    });
    mensajes.en("usarSesion", [this](const Json& m) {
        const Json* sesiones = Mensaje::objeto(m, "sesiones");
        if (!sesiones) return;
        for (const auto& [ia, sesion] : sesiones->items())
            if (sesion.is_string()) sesiones_[ia] = sesion.get<std::string>();
    });
}

void AgenteEditor::aportarCarga(Json& argumentos) { argumentos["chats"] = leerChats(marco_.diseno().id); }

void AgenteEditor::alSubir(bool primeraVez) {
    // A new design's chats go under the id its first upload gave it.
    if (primeraVez && !chats_.empty()) escribirChats(Json(chats_), marco_.diseno().id);
}

Json AgenteEditor::entradaParaChat(const Json& entrada) {
    if (!entrada.is_object()) return entrada;
    Json corta = entrada;
    for (auto& [clave, valor] : corta.items()) {
        if (!valor.is_string()) continue;
        const auto& texto = valor.get_ref<const std::string&>();
        if (contarLetras(texto) > largoEntrada) valor = std::string(primerasLetras(texto, largoEntrada)) + "…";
    }
    return corta;
}

void AgenteEditor::errorEnChat(const std::string& texto) { marco_.js("chat", {{"tipo", "error"}, {"texto", texto}}); }

int AgenteEditor::agentesEnOtrosDisenos() const {
    const auto& modelos = Trabajos::compartido().modelos();
    return static_cast<int>(std::ranges::count_if(
        modelos, [this](const auto& m) { return m.get() != &marco_.modelo() && m->agenteEnMarcha(); }));
}

Tarea<std::optional<std::int32_t>> AgenteEditor::correr(Json pedido, std::optional<Agente::DestinoVPS> vps) {
    const auto yo = marco_.retener();
    const std::vector<IA> ias = co_await marco_.iasEncontradas();
    const auto nombreIA = texto(pedido, "ia");
    const auto ia = IAEditor::iaPedida(ias, nombreIA);
    if (!ia) {
        errorEnChat(IAEditor::textoSinIA(ias, nombreIA));
        co_return std::nullopt;
    }
    // The checks and the flag in one main-thread step: two requests cannot
    // both pass the limit.
    if (enMarcha_) {
        errorEnChat(yaTrabajando);
        co_return std::nullopt;
    }
    if (agentesEnOtrosDisenos() >= limiteAgentes) {
        errorEnChat(textoLimite());
        co_return std::nullopt;
    }
    enMarcha_ = true;
    pararPedido_ = false;
    const bool esApp = !vps && verdadero(pedido, "app");
    Trabajos::compartido().empieza(marco_.modelo(), ia->nombre, esApp ? "app" : "diseno");
    // A request the user did not type (publishing on a VPS) shows in the
    // chat as theirs, so the run's steps have their question above them.
    if (const auto chat = texto(pedido, "chat")) marco_.js("chat", {{"tipo", "usuario"}, {"texto", *chat}});
    marco_.js("chat", {{"tipo", "empieza"}, {"ia", ia->nombre}});

    const auto rechazar = [this](const std::string& texto) {
        errorEnChat(texto);
        terminarRun(std::nullopt, texto);
    };
    if (!lanzador_) {
        rechazar(sinLanzador);
        co_return std::nullopt;
    }
    std::optional<Agente::DestinoApp> destinoApp;
    if (esApp) {
        // Apps are built by claude or codex only.
        if (ia->tipo == IA::Tipo::gemini) {
            rechazar(appSinHerramienta);
            co_return std::nullopt;
        }
        destinoApp = co_await prepararApp(pedido);
        if (!destinoApp) {
            // The chat is told too, or it would wait for an end.
            rechazar(sinProyecto);
            co_return std::nullopt;
        }
    }

    auto& servidor = Centro::compartido().mcp();
    Agente::PeticionAgente peticion;
    peticion.ia = *ia;
    peticion.peticion = texto(pedido, "peticion").value_or("");
    // With AI video on, the agent hears of the design's video project; a
    // claude run on the design itself also of its scenes, and is watched
    // for the project it makes.
    const bool vigilaEscenas =
        marco_.alEmpezarAgente(peticion.peticion, !vps && !destinoApp && ia->tipo == IA::Tipo::claude);
    peticion.mcpURL =
        SocketsTCP::urlBucle(servidor.puerto(), "/mcp/" + servidor.token() + "/" + marco_.modelo().clave());
    // A VPS run is a conversation of its own, never this design's.
    if (const auto it = sesiones_.find(ia->id()); !vps && it != sesiones_.end()) peticion.sesion = it->second;
    // The design's runs with one tool share a working folder, so that a
    // follow-up finds the conversation whatever claude the user has.
    if (!vps) peticion.conversacion = conversacion();
    // An app run resumes the project's own conversation first.
    if (const auto proyecto = marco_.proyectoApp(); destinoApp && proyecto) {
        if (auto sesion = proyecto->sesion()) peticion.sesion = std::move(sesion);
    }
    peticion.esfuerzo = verdadero(pedido, "grande") ? "high" : "medium";
    peticion.vps = std::move(vps);
    peticion.app = std::move(destinoApp);

    const auto resultado = co_await ejecutar(std::move(peticion), ia->id());
    // Events the runner handed over from other threads come first.
    co_await alPrincipal();
    const bool enApp = std::exchange(trabajandoApp_, false);
    finDeAgente(resultado);
    marco_.alTerminarAgente(enApp, vigilaEscenas);
    if (!resultado) co_return std::nullopt;
    co_return *resultado;
}

Tarea<Resultado<std::int32_t>> AgenteEditor::ejecutar(Agente::PeticionAgente peticion, std::string ia) {
    const std::weak_ptr<MarcoEditor> yo = marco_.retener();
    // Reports that arrive after the run has ended are dropped.
    const auto vigente = std::make_shared<bool>(true);
    auto alProceso = [this, yo, vigente](std::shared_ptr<Proceso> nuevo) {
        enElPrincipal([this, yo, vigente, nuevo = std::move(nuevo)] {
            const auto m = yo.lock();
            if (!m || !*vigente) return;
            proceso_ = nuevo;
            // Stopped before the process was known, or closed meanwhile.
            if (pararPedido_ || m->cerrado()) Hijos::matar(nuevo);
        });
    };
    auto alEvento = [this, yo, vigente, ia](EventoAgente evento) {
        enElPrincipal([this, yo, vigente, ia, evento = std::move(evento)] {
            const auto m = yo.lock();
            if (m && *vigente) mostrarEvento(evento, ia);
        });
    };
    std::optional<Resultado<std::int32_t>> resultado;
    try {
        resultado.emplace(co_await lanzador_(std::move(peticion), std::move(alProceso), std::move(alEvento)));
    } catch (...) {
        // The runner itself broke (or its task was cancelled): the run ends
        // as failed, and its process group goes with it.
        resultado.emplace(Fallo{fallaInterna, "fallo_interno"});
    }
    co_await alPrincipal();
    *vigente = false;
    co_return std::move(*resultado);
}

const std::string& AgenteEditor::conversacion() {
    if (!conversacion_) {
        const auto& id = marco_.modelo().id();
        conversacion_ = id ? "diseno:" + *id : "editor:" + marco_.modelo().clave();
    }
    return *conversacion_;
}

void AgenteEditor::finDeAgente(const Resultado<std::int32_t>& resultado) {
    auto motivo = std::exchange(motivoSalida_, std::nullopt);
    if (resultado) {
        // A failed exit says why, unless the user stopped it.
        if (*resultado == 0 || pararPedido_) motivo.reset();
        Json termina = {{"tipo", "termina"}, {"codigo", *resultado}, {"parado", pararPedido_}};
        if (motivo) termina["motivo"] = *motivo;
        marco_.js("chat", termina);
        terminarRun(*resultado, std::move(motivo));
    } else {
        errorEnChat(resultado.fallo().mensaje);
        terminarRun(std::nullopt, resultado.fallo().mensaje);
    }
}

void AgenteEditor::terminarRun(std::optional<std::int32_t> codigo, std::optional<std::string> error) {
    // Whatever is left of the agent's process group goes with the run.
    Hijos::matar(std::exchange(proceso_, nullptr));
    pararPedido_ = false;
    enMarcha_ = false;
    Trabajos::compartido().termina(marco_.modelo(), codigo, std::move(error));
    if (alTerminar_) alTerminar_();
}

void AgenteEditor::mostrarEvento(const EventoAgente& evento, const std::string& ia) {
    std::visit(
        [&](const auto& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, EventoAgente::Texto>) {
                marco_.js("chat", {{"tipo", "texto"}, {"texto", e.texto}});
            } else if constexpr (std::is_same_v<T, EventoAgente::Paso>) {
                marco_.js("chat", {{"tipo", "paso"},
                                   {"id", e.id},
                                   {"herramienta", e.herramienta},
                                   {"agente", e.agente.value_or("")},
                                   {"entrada", entradaParaChat(e.entrada)}});
            } else if constexpr (std::is_same_v<T, EventoAgente::PasoHecho>) {
                marco_.js("chat", {{"tipo", "pasoHecho"}, {"id", e.id}, {"error", e.error}});
            } else if constexpr (std::is_same_v<T, EventoAgente::Sesion>) {
                sesiones_[ia] = e.id;
                if (const auto proyecto = marco_.proyectoApp(); trabajandoApp_ && proyecto) proyecto->fijarSesion(e.id);
                marco_.js("chat", {{"tipo", "sesion"}, {"ia", ia}, {"sesion", e.id}});
            } else if constexpr (std::is_same_v<T, EventoAgente::Fin>) {
                marco_.js("chat", {{"tipo", "fin"}, {"texto", e.texto}});
            } else if constexpr (std::is_same_v<T, EventoAgente::Salida>) {
                motivoSalida_ = e.motivo;
                // The chat forgets a session the agent could not find, so
                // the next message starts a new conversation.
                if (e.sinSesion) {
                    sesiones_.erase(ia);
                    marco_.js("chat", {{"tipo", "sesion"}, {"ia", ia}, {"sesion", ""}});
                }
            }
        },
        evento.valor);
}

void AgenteEditor::parar() {
    pararPedido_ = enMarcha_;
    Hijos::matar(proceso_);
}

void AgenteEditor::alCerrar() { Hijos::matar(proceso_); }

Tarea<std::optional<Agente::DestinoApp>> AgenteEditor::prepararApp(Json pedido) {
    const auto yo = marco_.retener();
    const auto proyecto = co_await marco_.asegurarProyectoApp(verdadero(pedido, "movil"));
    if (!proyecto) co_return std::nullopt;
    // The agent works from the design's pages as web files in the project.
    if (const auto paginas = pedido.find("paginas");
        paginas != pedido.end() && paginas->is_array() && !paginas->empty())
        proyecto->guardarDiseno(archivosWeb(*paginas, marco_.diseno().nombre));
    trabajandoApp_ = true;
    // A mobile brief says what this computer really offers for the native
    // apps, read now.
    std::optional<std::string> movil;
    if (proyecto->esMovil()) movil = AppEditor::encargoMovil(co_await Movil::entorno());
    co_return Agente::DestinoApp{proyecto->carpeta(), proyecto->fase(), proyecto->resumen().contains("desplegada"),
                                 std::move(movil)};
}

}  // namespace sorvenia
