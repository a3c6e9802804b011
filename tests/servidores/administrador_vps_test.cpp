// The AI administrator's words: the page message of an agent's step, and
// which agent acts on a server.
#include "servidores/administrador_vps.h"

#include <gtest/gtest.h>

#include <utility>

namespace sorvenia {
namespace {

using Json = nlohmann::json;

IA iaClaude(bool sesion = true) { return IA{IA::Tipo::claude, "Claude", "", std::string("/usr/bin/claude"), sesion}; }
IA otra(IA::Tipo tipo) { return IA{tipo, "Otra", "", std::string("/usr/bin/otra"), true}; }

// A step's "orden" is the input's "command" when it is a text, else its
// "skill" when that is one, else empty; "desc" likewise from "description".
TEST(AdministradorVPS, OrdenYDescripcionDeUnPaso) {
    const std::vector<std::pair<Json, std::pair<std::string, std::string>>> casos = {
        {{{"command", "df -h"}, {"description", "Disco"}}, {"df -h", "Disco"}},
        {{{"skill", "administrar-vps"}}, {"administrar-vps", ""}},
        {{{"command", 5}, {"skill", "administrar-vps"}}, {"administrar-vps", ""}},
        {{{"command", 5}}, {"", ""}},
        {{{"command", ""}, {"skill", "x"}}, {"", ""}},
        {{{"tema", "agente"}, {"description", 3}}, {"", ""}},
        {Json::array({1, 2}), {"", ""}},
    };
    for (const auto& [entrada, esperado] : casos) {
        const auto m = AdministradorVPS::mensaje(EventoAgente{EventoAgente::Paso{"p", "Bash", entrada, "sub"}});
        ASSERT_TRUE(m) << entrada;
        EXPECT_EQ((*m)["orden"], esperado.first) << entrada;
        EXPECT_EQ((*m)["desc"], esperado.second) << entrada;
        EXPECT_FALSE(m->contains("agente"));
    }
    EXPECT_FALSE(AdministradorVPS::mensaje(EventoAgente{EventoAgente::Sesion{"s"}}));
}

// Only a signed-in claude administers a server: the first one listed.
TEST(AdministradorVPS, HerramientaElegida) {
    IA segunda = iaClaude();
    segunda.nombre = "Claude 2";
    const std::vector<std::pair<std::vector<IA>, std::optional<std::string>>> casos = {
        {{}, std::nullopt},
        {{iaClaude(false), otra(IA::Tipo::codex)}, std::nullopt},
        {{otra(IA::Tipo::gemini), otra(IA::Tipo::codex)}, std::nullopt},
        {{otra(IA::Tipo::codex), iaClaude(), segunda}, "Claude"},
        {{iaClaude(false), segunda}, "Claude 2"},
    };
    for (const auto& [ias, nombre] : casos) {
        const auto elegida = AdministradorVPS::herramienta(ias);
        EXPECT_EQ(elegida ? std::optional(elegida->nombre) : std::nullopt, nombre);
    }
}

}  // namespace
}  // namespace sorvenia
