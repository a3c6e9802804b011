#pragma once
// How long a test waits for something to happen, on whatever machine runs it.
//
// A wait ends on the event it waits for; its deadline is only a safety net
// against a lost event. A busy machine (two cores shared with a build, say)
// can take several times as long as a quiet one to start a web process or
// a whole application, so every deadline the support library gives a wait
// is multiplied by one factor: SORVENIA_ESPERA_FACTOR (a positive number,
// 4 when unset). The same factor scales the small limits a test gives the
// product in place of its production ones, so that a test of "gives up on
// something hung" does not also give up on the working steps beside it.

#include <chrono>

namespace sorvenia::prueba {

// SORVENIA_ESPERA_FACTOR, read once; 4 when unset or not a positive number.
double factorEspera();

// `limite` multiplied by the factor.
std::chrono::milliseconds holgura(std::chrono::milliseconds limite);

// The same for a limit in seconds the product takes as a number.
double holguraSegundos(double segundos);

// Tells on standard error that the wait called at `archivo`:`linea` ran out after
// `limite` times the factor, so a failing check beside it (which shows the
// awaited condition) reads as "this never arrived" rather than "this was
// wrong". A wait expected to run out (nothing must happen) prints it too.
void avisarEsperaAgotada(std::chrono::milliseconds limite, const char* archivo, unsigned linea);

}  // namespace sorvenia::prueba
