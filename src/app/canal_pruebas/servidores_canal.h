#pragma once
// The test build's servers screen. With "--servidores-prueba" the screen
// lists this computer as server 0, a stand-in for a VPS that needs no ssh
// server: its access check passes at once, it has no status, and its
// terminal is a login shell here that greets with the terminal's size.
// "--vista <nombre>" and "--chat <texto>" put the page in a state a test
// asks for after each list: the first server chosen with that view open,
// and the text in the assistant's box with the assistant's view open (it
// sends nothing by itself).

#include "servidores/gui/servidores_modelo.h"

namespace sorvenia::CanalPruebas {

// This computer as server 0.
ServidoresModelo::ServidorLocal esteOrdenador();

// Gives the servers screen what the command line asks for. Called once by
// activar().
void instalarServidoresDePrueba();

}  // namespace sorvenia::CanalPruebas
