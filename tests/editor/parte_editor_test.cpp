// How the parts of an open editor register their page messages
// (MensajesEditor, editor/gui/parte_editor.h), against the stand-in frame:
// each tipo reaches its handler, an "accion" table shared by two parts
// reaches each one's action and a fallback for the rest, malformed messages
// reach nothing, and nothing runs once the editor is closed; a part's task
// started from a message outlives the last other holder of the editor.

#include "editor/gui/parte_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "esperar_bucle.h"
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

// A part whose message starts a coroutine of its own, which reads the part's
// field once it runs.
class ParteQueEspera final : public ParteEditor {
public:
    ParteQueEspera(MarcoEditor& marco, std::shared_ptr<std::string> visto) : marco_(marco), visto_(std::move(visto)) {}

    void registrar(MensajesEditor& mensajes) override {
        mensajes.en("pedir", [this](const json&) { marco_.lanzarRetenida(responder()); });
    }

private:
    Tarea<void> responder() {
        co_await dormir(0.01);
        *visto_ = nombre_;
    }

    MarcoEditor& marco_;
    std::shared_ptr<std::string> visto_;
    std::string nombre_ = "la parte sigue ahí";
};

// A launched task first runs at the main loop's next turn: the editor that
// owns the part must still be there then, even when the message's sender
// let go of it at once, and it goes once the task has ended.
TEST(MensajesEditor, LaTareaDeUnMensajeRetieneAlEditor) {
    const auto visto = std::make_shared<std::string>();
    auto marco = std::make_shared<prueba::MarcoPrueba>();
    marco->anadir<ParteQueEspera>(visto);
    const std::weak_ptr<prueba::MarcoPrueba> debil = marco;
    marco->recibir({{"tipo", "pedir"}});
    marco.reset();
    ASSERT_TRUE(prueba::esperarHasta([&] { return !visto->empty(); }));
    EXPECT_EQ(*visto, "la parte sigue ahí");
    EXPECT_TRUE(prueba::esperarHasta([&] { return debil.expired(); }));
}

}  // namespace
}  // namespace sorvenia
