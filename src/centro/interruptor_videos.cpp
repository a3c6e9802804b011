/*
 * Builds the home screen's notice, naming the video switch exactly as its settings row shows it.
 */
#include "centro/interruptor_videos.h"

namespace sorvenia {

std::string avisoVideosApagados() {
    return "Para hacer vídeos activa «" + std::string(interruptorVideos) +
           "» en Ajustes → Integraciones (necesitas Node.js 22 o más nuevo).";
}

}  // namespace sorvenia
