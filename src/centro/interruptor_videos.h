#pragma once
// The settings switch that lets the user's agents make videos, named the same
// wherever the user is pointed at it: its row in the settings, the home
// screen's notice and the agents' brief.

#include <string>
#include <string_view>

namespace sorvenia {

// The switch's name as its settings row shows it.
inline constexpr std::string_view interruptorVideos = "Dejar que tu IA cree vídeos";

// The home screen's notice when the user asks for a video with the switch off.
std::string avisoVideosApagados();

}  // namespace sorvenia
