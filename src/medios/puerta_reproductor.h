#pragma once
// PuertaReproductor: the studio's own door in front of the video player.
// The player tool serves the whole video project to whoever reaches its
// port; the door listens on 127.0.0.1 (a port the kernel picks, held for the
// door's life so no one else can take it), closes connections that come
// from another account of this computer, and passes on only requests that
// carry the session's secret (PeticionReproductor::vetar). After a request
// is passed on, its connection is piped both ways as it is (ranges of a
// video, server-sent events and upgraded connections keep working), and
// the player is asked to close it after answering, so every request comes
// through the door again.
//
// The door's threads never touch the main loop; the object may be made and
// dropped on any thread. Dropping it ends every connection and joins every
// thread of it.

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "comun/sistema/direccion_ip.h"
#include "plataforma/descriptor.h"
#include "plataforma/resultado.h"

namespace sorvenia {

class PuertaReproductor {
    struct Llave {};

public:
    // The door to the player listening at `destino`:`puertoDestino`; each
    // request must carry `secreto` (not empty).
    static Resultado<std::unique_ptr<PuertaReproductor>> abrir(DireccionIP destino, int puertoDestino,
                                                               std::string secreto);
    ~PuertaReproductor();
    PuertaReproductor(const PuertaReproductor&) = delete;
    PuertaReproductor& operator=(const PuertaReproductor&) = delete;

    int puerto() const { return puerto_; }
    // The address the editor page is given: "http://127.0.0.1:P/<secret>/".
    std::string url() const;

    // Whether an address is this computer's loopback (127.0.0.0/8, ::1).
    static bool esDeEsteOrdenador(const DireccionIP& ip);

    // A new session secret: 32 lowercase hex digits from the system's
    // secure random source.
    static Resultado<std::string> secretoNuevo();

    PuertaReproductor(Llave, Descriptor escucha, int puerto, DireccionIP destino, int puertoDestino,
                      std::string secreto, Descriptor parada);

private:
    struct Conexion;
    void aceptar();
    void atender(int cliente) const;
    void recoger(bool todas);

    Descriptor escucha_;
    const int puerto_;
    const DireccionIP destino_;
    const int puertoDestino_;
    const std::string secreto_;
    Descriptor parada_;  // an eventfd: readable once the door closes
    std::mutex mutex_;
    std::list<std::unique_ptr<Conexion>> conexiones_;
    std::thread aceptador_;
};

}  // namespace sorvenia
