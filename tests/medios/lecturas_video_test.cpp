// The timeline the video tool prints, as the studio reads it: a composition
// says what it likes, and what reaches the page stays within a day and
// within a number of rows the page can draw.

#include "medios/lecturas_video.h"

#include <gtest/gtest.h>

#include <string>

namespace sorvenia {
namespace {

using nlohmann::json;

json fila(const char* ref, double inicio, double dura) {
    return {{"ref", ref}, {"start", inicio}, {"duration", dura}, {"trackIndex", 0}};
}

std::string salida(const json& linea) { return json{{"timeline", linea}, {"_meta", json::object()}}.dump(); }

// One clip a billion seconds in once reached the page unchanged, which drew
// a ruler mark every ten seconds up to it.
TEST(LecturasVideo, LosTiemposPasadosDeUnDiaSeRecortan) {
    const double dia = LecturasVideo::duracionMaxima;
    const struct {
        json entrada;
        double inicio;
        double dura;
        bool recortada;
    } casos[] = {
        {fila("#a", 2, 3), 2, 3, false},
        {fila("#justa", 0, dia), 0, dia, false},
        {fila("#lejos", 1e9, 5), dia - 0.1, 0.1, true},
        {fila("#larga", 10, 1e300), 10, dia - 10, true},
        {fila("#ambas", 1e18, 1e18), dia - 0.1, 0.1, true},
        // Negative and zero values pass as they came: the page leaves such rows out.
        {fila("#negativa", -5, 2), -5, 2, false},
        {fila("#cero", 1, 0), 1, 0, false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.entrada.dump());
        const auto linea = LecturasVideo::timeline(salida({{"duration", 8}, {"tracks", {{{"rows", {c.entrada}}}}}}));
        ASSERT_TRUE(linea);
        const json& leida = linea->at("tracks").at(0).at("rows").at(0);
        EXPECT_DOUBLE_EQ(leida.at("start").get<double>(), c.inicio);
        EXPECT_DOUBLE_EQ(leida.at("duration").get<double>(), c.dura);
        EXPECT_EQ(leida.value("clamped", false), c.recortada);
        EXPECT_EQ(leida.at("ref"), c.entrada.at("ref")) << "the rest of the row is kept";
    }

    // The composition's own length, and rows that are not clips, the same.
    const auto linea = LecturasVideo::timeline(salida(
        {{"duration", 1e12}, {"tracks", json::array({{{"rows", {"x", nullptr, {{"start", "9e9"}}}}}, 7, {{"rows", 3}}})}}));
    ASSERT_TRUE(linea);
    EXPECT_EQ(linea->at("duration").get<double>(), dia);
    EXPECT_EQ(linea->at("tracks").at(0).at("rows"), (json{"x", nullptr, {{"start", "9e9"}}}));
    EXPECT_FALSE(linea->contains("omittedRows"));
}

TEST(LecturasVideo, SoloLlegaUnNumeroAcotadoDeFilas) {
    const std::size_t maximo = LecturasVideo::maximoFilas;
    json pistas = json::array();
    for (int p = 0; p < 3; ++p) {
        json filas = json::array();
        for (std::size_t i = 0; i < maximo / 2 + 100; ++i) filas.push_back(fila("#c", static_cast<double>(i), 1));
        pistas.push_back({{"rows", filas}});
    }
    const auto linea = LecturasVideo::timeline(salida({{"tracks", pistas}}));
    ASSERT_TRUE(linea);
    std::size_t filas = 0;
    for (const json& pista : linea->at("tracks")) filas += pista.at("rows").size();
    EXPECT_EQ(filas, maximo);
    EXPECT_EQ(linea->at("tracks").at(0).at("rows").size(), maximo / 2 + 100) << "the first tracks come whole";
    EXPECT_EQ(linea->at("omittedRows"), 3 * (maximo / 2 + 100) - maximo);
}

TEST(LecturasVideo, LoQueNoEsUnaLineaDeTiempo) {
    EXPECT_TRUE(LecturasVideo::timeline(R"({"timeline": {"duration": 1, "tracks": []}, "_meta": {}})"));
    for (const char* mala : {"npm warn\n{}", "[]", R"({"timeline": []})", R"({"timeline": {"tracks": {}}})", ""})
        EXPECT_FALSE(LecturasVideo::timeline(mala)) << mala;
}

}  // namespace
}  // namespace sorvenia
