// How the parts of an open editor register their page messages
// (MensajesEditor, editor/gui/parte_editor.h), against the stand-in frame:
// each tipo reaches its handler, an "accion" table shared by two parts
// reaches each one's action and a fallback for the rest, malformed messages
// reach nothing, and nothing runs once the editor is closed.

#include "editor/gui/parte_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marco_prueba.h"

namespace sorvenia {
namespace {

using nlohmann::json;

// A part that notes which of its handlers ran.
class ParteQueAnota final : public ParteEditor {
public:
    ParteQueAnota(MarcoEditor&, std::vector<std::string>& anotadas, std::string nombre,
                  std::vector<std::string> acciones)
        : anotadas_(anotadas), nombre_(std::move(nombre)), acciones_(std::move(acciones)) {}

    void registrar(MensajesEditor& mensajes) override {
        mensajes.en(nombre_, [this](const json&) { anotadas_.push_back(nombre_); });
        for (const auto& accion : acciones_)
            mensajes.enAccion("app", accion,
                              [this, accion](const json&) { anotadas_.push_back(nombre_ + ":" + accion); });
        if (nombre_ == "primera")
            mensajes.otraAccion("app", [this](const json& m) { anotadas_.push_back("otra:" + m.value("accion", "")); });
    }

private:
    std::vector<std::string>& anotadas_;
    std::string nombre_;
    std::vector<std::string> acciones_;
};

TEST(MensajesEditor, CadaMensajeLlegaASuParteYCerradoANinguna) {
    std::vector<std::string> anotadas;
    const auto marco = std::make_shared<prueba::MarcoPrueba>();
    marco->anadir<ParteQueAnota>(anotadas, "primera", std::vector<std::string>{"crear", "vista"});
    marco->anadir<ParteQueAnota>(anotadas, "segunda", std::vector<std::string>{"compilar"});

    const struct {
        json mensaje;
        std::vector<std::string> anotadas;
    } casos[] = {
        {{{"tipo", "primera"}}, {"primera"}},
        {{{"tipo", "segunda"}, {"x", 1}}, {"segunda"}},
        {{{"tipo", "app"}, {"accion", "crear"}}, {"primera:crear"}},
        {{{"tipo", "app"}, {"accion", "compilar"}}, {"segunda:compilar"}},
        {{{"tipo", "app"}, {"accion", "xcode"}}, {"otra:xcode"}},
        {{{"tipo", "app"}, {"accion", 5}}, {}},
        {{{"tipo", "app"}}, {}},
        {{{"tipo", "tercera"}}, {}},
    };
    for (const auto& caso : casos) {
        anotadas.clear();
        marco->recibir(caso.mensaje);
        EXPECT_EQ(anotadas, caso.anotadas) << caso.mensaje;
    }

    marco->cerrar();
    anotadas.clear();
    for (const auto& caso : casos) marco->recibir(caso.mensaje);
    EXPECT_TRUE(anotadas.empty()) << anotadas.front();
}

}  // namespace
}  // namespace sorvenia
