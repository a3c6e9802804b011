#pragma once
// What a reader of a small file must answer at once without reading it:
// things other than a regular file put where the file should be, and a
// read run aside so that one that waits fails the test instead of hanging it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

namespace sorvenia::prueba {

// Beside the regular file "bueno" of `carpeta`: a folder "carpeta", a FIFO
// "fifo" nobody writes, a link "enlace" to "bueno" and a link "cero" to
// /dev/zero, which never ends.
inline void plantarRarezas(const std::filesystem::path& carpeta) {
    std::filesystem::create_directory(carpeta / "carpeta");
    ASSERT_EQ(mkfifo((carpeta / "fifo").c_str(), 0600), 0);
    std::filesystem::create_symlink(carpeta / "bueno", carpeta / "enlace");
    std::filesystem::create_symlink("/dev/zero", carpeta / "cero");
}

// What `leer` gives, run aside. When it has not come back within 5 s the
// test fails and `relleno` is written at `ruta`, which ends a wait on the
// FIFO.
template <class F>
auto leerAparte(F leer, const std::filesystem::path& ruta, const std::string& relleno) {
    auto lectura = std::async(std::launch::async, leer);
    if (lectura.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ADD_FAILURE() << ruta << ": la lectura no vuelve";
        std::ofstream(ruta) << relleno;
    }
    return lectura.get();
}

}  // namespace sorvenia::prueba
