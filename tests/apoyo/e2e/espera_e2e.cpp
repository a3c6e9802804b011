/*
 * Keeps a per-thread deadline for the polling wait in progress; each `DentroDeUnaEspera` narrows
 * it to the earlier of the two while it lives, and its destructor restores the previous value, so
 * these objects must nest.
 */
#include "espera_e2e.h"

namespace sorvenia::prueba {
namespace {

thread_local std::optional<Instante> esperaEnCurso;

}  // namespace

std::optional<Instante> finDeLaEsperaEnCurso() { return esperaEnCurso; }

DentroDeUnaEspera::DentroDeUnaEspera(Instante fin) : anterior_(esperaEnCurso) {
    esperaEnCurso = anterior_ ? std::min(*anterior_, fin) : fin;
}

DentroDeUnaEspera::~DentroDeUnaEspera() { esperaEnCurso = anterior_; }

}  // namespace sorvenia::prueba
