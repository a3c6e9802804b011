// A run's record is read strictly: the announcements it replays to what
// is still announced, and anything that is not exactly a record (which
// anyone running as the user could have written) reads as none.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "comun/sistema/registro_ejecucion.h"

namespace sorvenia {
namespace {

using RegistroEjecucion::Anunciado;
using RegistroEjecucion::Registro;

// The header line holds a fixed word, version 1 and a boot id of lowercase hex and hyphens, ended
// by a newline; every record below starts with it.
constexpr const char* cabecera = "sorvenia-ejecucion 1 0b4c6d2e-1f3a-4e5b-9c7d-8e9fa0b1c2d3\n";
// The boot id alone, as leer must return it in arranque.
constexpr const char* arranque = "0b4c6d2e-1f3a-4e5b-9c7d-8e9fa0b1c2d3";

// An Anunciado holds a pid and its start time, and a flag that is true for a group, written "g",
// and false for a lone process, written "p".
Anunciado grupo(pid_t pid, std::uint64_t inicio) { return {{pid, inicio}, true}; }
Anunciado suelto(pid_t pid, std::uint64_t inicio) { return {{pid, inicio}, false}; }

// Lines are replayed in order. "g" or "p" adds a pid with its start time, and "- pid" drops that
// pid if present. The survivors come out sorted by pid, so input 900, 17, 2 gives 2, 17, 900. A
// last line without its newline is left out, while the rest still reads.
TEST(RegistroEjecucion, LasLineasSeRepitenHastaLoQueSigueAnunciado) {
    struct Caso {
        const char* que;
        std::string lineas;
        std::vector<Anunciado> anunciados;
    };
    const std::vector<Caso> casos = {
        {"nothing announced", "", {}},
        {"groups and lone processes, by id",
         "g 900 5\np 17 18446744073709551615\ng 2 0\n",
         {grupo(2, 0), suelto(17, 18446744073709551615ull), grupo(900, 5)}},
        {"a forgotten one", "g 900 5\ng 901 6\n- 900\n", {grupo(901, 6)}},
        {"an id reused after it was forgotten", "g 900 5\n- 900\np 900 77\n", {suelto(900, 77)}},
        {"forgetting what was never announced", "- 4194304\ng 3 1\n", {grupo(3, 1)}},
        {"a last line cut short is left out", "g 900 5\ng 901 6", {grupo(900, 5)}},
        {"a forgetting cut short too", "g 900 5\n- 90", {grupo(900, 5)}},
    };
    for (const auto& c : casos) {
        // cabecera is a const char*; adding the std::string gives the whole record text.
        const auto r = RegistroEjecucion::leer(cabecera + c.lineas);
        ASSERT_TRUE(r) << c.que;
        EXPECT_EQ(r->arranque, arranque) << c.que;
        EXPECT_EQ(r->anunciados, c.anunciados) << c.que;
        // Written whole again, it reads the same.
        EXPECT_EQ(RegistroEjecucion::leer(RegistroEjecucion::texto(*r)), r) << c.que;
    }
    // What the application writes, read back.
    const std::string escrito = RegistroEjecucion::cabecera(arranque) + RegistroEjecucion::lineaAnuncio(grupo(40, 9)) +
                                RegistroEjecucion::lineaAnuncio(suelto(41, 10)) + RegistroEjecucion::lineaOlvido(41);
    // lineaOlvido(41) forgets the lone process 41, leaving only group 40.
    EXPECT_EQ(RegistroEjecucion::leer(escrito), (Registro{arranque, {grupo(40, 9)}}));
}

// A single flaw rejects the whole record. Pids must lie in 2 to 4194304, written in plain decimal
// with no sign or leading zero. The start time must fit in 64 bits. Fields are split by single
// spaces and every line ends in "\n". The text may not exceed tamanoMaximo bytes.
TEST(RegistroEjecucion, LoQueNoEsUnRegistroExactoNoSeLee) {
    // Appending valid 8-byte lines until the size passes tamanoMaximo makes the length the only
    // fault.
    std::string demasiado = cabecera;
    while (demasiado.size() <= RegistroEjecucion::tamanoMaximo) demasiado += "g 900 5\n";
    const std::vector<std::pair<const char*, std::string>> casos = {
        {"empty", ""},
        {"no header", "g 900 5\n"},
        {"a header cut short", "sorvenia-ejecucion 1 0b4c6d2e"},
        {"another version", "sorvenia-ejecucion 2 0b4c6d2e\ng 900 5\n"},
        {"a boot id with other letters", "sorvenia-ejecucion 1 0B4C;rm\ng 900 5\n"},
        {"no boot id", "sorvenia-ejecucion 1 \ng 900 5\n"},
        {"a boot id too long", "sorvenia-ejecucion 1 " + std::string(65, 'a') + "\n"},
        {"the first process", std::string(cabecera) + "g 1 5\n"},
        {"id zero", std::string(cabecera) + "g 0 5\n"},
        {"a negative id", std::string(cabecera) + "g -5 5\n"},
        {"a negative forgetting", std::string(cabecera) + "- -1\n"},
        {"a signed id", std::string(cabecera) + "p +5 5\n"},
        {"a leading zero", std::string(cabecera) + "g 0900 5\n"},
        {"beyond the highest id", std::string(cabecera) + "g 4194305 5\n"},
        {"an id that overflows", std::string(cabecera) + "g 99999999999999999999 5\n"},
        {"a start time that overflows", std::string(cabecera) + "g 900 18446744073709551616\n"},
        {"no start time", std::string(cabecera) + "g 900\n"},
        {"a start time on a forgetting", std::string(cabecera) + "- 900 5\n"},
        {"a trailing space", std::string(cabecera) + "g 900 5 \n"},
        {"two spaces", std::string(cabecera) + "g  900 5\n"},
        {"a carriage return", std::string(cabecera) + "g 900 5\r\n"},
        {"an unknown kind", std::string(cabecera) + "k 900 5\n"},
        {"an empty line", std::string(cabecera) + "g 900 5\n\ng 901 5\n"},
        {"a NUL byte", std::string(cabecera) + "g 900 5\n" + std::string("p 9\0 5\n", 7)},
        {"one bad line among good ones", std::string(cabecera) + "g 900 5\nbasura\ng 901 5\n"},
        {"more than the largest record", demasiado},
        {"a start time of many digits", std::string(cabecera) + "g 900 " + std::string(5000, '9') + "\n"},
    };
    for (const auto& [que, bytes] : casos) EXPECT_FALSE(RegistroEjecucion::leer(bytes)) << que;
}

// The file name is pid, hyphen, start time, both in decimal. ejecucionDe takes only that exact
// form: it refuses pid 0, leading zeros, suffixes, a third part, pids past 4194304, spaces and
// signs, yet accepts pid 1 with start time 0.
TEST(RegistroEjecucion, ElNombreDelFicheroDiceLaEjecucion) {
    // Identidad is built from a pid of 4321 and a start time of 98765, the two numbers of the
    // name.
    const Procesos::Identidad ejecucion{4321, 98765};
    EXPECT_EQ(RegistroEjecucion::nombreDe(ejecucion), "4321-98765");
    EXPECT_EQ(RegistroEjecucion::ejecucionDe("4321-98765"), ejecucion);
    EXPECT_EQ(RegistroEjecucion::ejecucionDe("1-0"), (Procesos::Identidad{1, 0}));
    for (const char* nombre : {"", "4321", "4321-", "-98765", "0-5", "04321-98765", "4321-98765.tmp",
                               ".4321-98765.parcial-abc", "4321-98765-1", "4194305-1", "4321- 98765", "+4321-98765"})
        EXPECT_FALSE(RegistroEjecucion::ejecucionDe(nombre)) << nombre;
}

}  // namespace
}  // namespace sorvenia
