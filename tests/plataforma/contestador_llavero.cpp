// Stands in for the user at the keyring's password prompts:
//   contestador_llavero [--espera <ms>] <contraseña>|--negar...
// Offers a prompter on the session bus and prints its bus name (the keyring
// daemon is told to ask there), then answers one password prompt per
// argument, in order: with the password, or refusing it; each prompt stays
// open `ms` milliseconds first (none by default), as a user who takes a
// moment would leave it. Prints "contestado" once it has answered them all,
// or "sin pregunta" when they did not all come within a minute beside the
// time the prompts are held, and stays until it is ended so that the daemon
// can close the prompt.
#define GCR_API_SUBJECT_TO_CHANGE
#include <gcr/gcr-base.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    int primera = 1;
    guint espera = 0;
    if (argc > 2 && std::string(argv[1]) == "--espera") {
        espera = static_cast<guint>(std::strtoul(argv[2], nullptr, 10));
        primera = 3;
    }
    if (primera >= argc) return 2;
    std::printf("%s\n", gcr_mock_prompter_start());
    std::fflush(stdout);
    gcr_mock_prompter_set_delay_msec(espera);
    for (int i = primera; i < argc; ++i) {
        const std::string respuesta = argv[i];
        if (respuesta == "--negar") gcr_mock_prompter_expect_password_cancel();
        else gcr_mock_prompter_expect_password_ok(respuesta.c_str(), nullptr);
    }
    const long vueltas = 600 + static_cast<long>(argc - primera) * espera / 100;
    for (long i = 0; i < vueltas && gcr_mock_prompter_is_expecting(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::printf(gcr_mock_prompter_is_expecting() ? "sin pregunta\n" : "contestado\n");
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
}
