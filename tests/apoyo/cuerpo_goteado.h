#pragma once
// A response body for the local HTTP server that drips: its bytes go one at
// a time, a fixed pause apart, from the connection's own timer. A server
// that never stops answering yet never finishes, for tests of its clients;
// the answers dripping at once hold none of the server's threads.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

#include "comun/servidor_http/cuerpo_http.h"

namespace sorvenia::prueba {

class CuerpoGoteado final : public FuenteCuerpo {
public:
    // The first byte goes at once, each next one `pausa` after it.
    CuerpoGoteado(std::string bytes, std::chrono::milliseconds pausa);

    std::size_t largo() const override { return bytes_.size(); }
    std::optional<std::size_t> enviar(int destino, std::size_t hasta) override;
    std::optional<Reloj::time_point> espera() const override;
    std::size_t retenidos() const override { return bytes_.capacity(); }

private:
    const std::string bytes_;
    const std::chrono::milliseconds pausa_;
    std::size_t enviados_ = 0;
    Reloj::time_point proximo_{};
    bool esperando_ = false;  // the last send held back for the pause, not for the socket
};

}  // namespace sorvenia::prueba
