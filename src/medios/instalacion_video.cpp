#include "medios/instalacion_video.h"

#include "medios/ordenes_video.h"
#include "plataforma/recursos.h"
#include "plataforma/tarea.h"

namespace sorvenia {
namespace {

// The application's copy, from the lockfile it ships, with the studio's
// tool environment (its own Node.js first).
HerramientaVideo::Descarga descargaPropia() {
    return {.manifiesto = Recursos::ruta("herramienta-video").value_or(std::filesystem::path()),
            .destino = HerramientaVideo::carpetaPropia(),
            .entorno = OrdenesVideo::entorno(),
            .tiempoMaximo = 900};
}

}  // namespace

InstalacionVideo& InstalacionVideo::global() {
    static InstalacionVideo instalacion;
    return instalacion;
}

void InstalacionVideo::pedir() {
    if (estado_.fase == Estado::Fase::enMarcha) return;
    const int vuelta = ++vuelta_;
    // Nothing is said to be fetched before the copy in place was looked at:
    // a refused one is never announced as a download.
    cambiar({Estado::Fase::enMarcha, HerramientaVideo::textoComprobando});
    const Preparar preparar = preparar_ ? preparar_ : Preparar(descargaPropia);
    // Each step is told on the main thread, unless a newer request or a
    // reset has taken over.
    const auto contar = [this, vuelta](Estado e) {
        enPrincipal([this, vuelta, e = std::move(e)] {
            if (vuelta == vuelta_) cambiar(e);
        });
    };
    enTrabajador([preparar, contar] {
        const auto descarga = preparar();
        auto copia = HerramientaVideo::revisarCopia(descarga.destino);
        if (copia.programa) {
            contar({Estado::Fase::lista, ""});
            return;
        }
        // A copy others could have changed, or that leads out of its
        // folder, is neither run nor fetched over: the user removes it,
        // then asks again.
        if (copia.rechazo) {
            contar({Estado::Fase::fallida, std::move(*copia.rechazo)});
            return;
        }
        contar({Estado::Fase::enMarcha, HerramientaVideo::textoAvance({})});
        const auto fallo = HerramientaVideo::descargar(descarga, [&](const HerramientaVideo::Avance& a) {
            contar({Estado::Fase::enMarcha, HerramientaVideo::textoAvance(a)});
        });
        contar(fallo ? Estado{Estado::Fase::fallida, *fallo} : Estado{Estado::Fase::lista, ""});
    });
}

int InstalacionVideo::escuchar(Oyente oyente) {
    oyentes_.emplace(siguiente_, std::move(oyente));
    return siguiente_++;
}

void InstalacionVideo::dejar(int id) { oyentes_.erase(id); }

void InstalacionVideo::reiniciar() {
    ++vuelta_;
    estado_ = {};
    preparar_ = nullptr;
}

void InstalacionVideo::cambiar(Estado estado) {
    estado_ = std::move(estado);
    // A listener may leave (or another come) while they are told.
    const auto oyentes = oyentes_;
    for (const auto& [id, oyente] : oyentes)
        if (oyentes_.contains(id)) oyente(estado_);
}

}  // namespace sorvenia
