#pragma once
// The test build's servers screen. "--servidores-prueba" opens the screen
// at start, as "--servidores" does, and lists this computer as server 0, a
// stand-in for a VPS that needs no ssh server: its access check passes at
// once, it has no status, and its terminal is a login shell here that
// greets with the terminal's size; every other server is reached over ssh
// as in the application. "--vista <nombre>" and "--chat <texto>" put the
// page in a state a test asks for after each list: the first server chosen
// with that view open, and the text in the assistant's box with the
// assistant's view open (it sends nothing by itself).

#include "servidores/gui/servidores_modelo.h"

namespace sorvenia::CanalPruebas {

// What a screen gets with "--servidores-prueba": this computer listed as
// server 0 and reached in its own way, the other servers over ssh.
ServidoresModelo::EnPruebas conEsteOrdenador();

// Gives the launch and the servers screen what the command line asks for.
// Called once by activar().
void instalarServidoresDePrueba();

}  // namespace sorvenia::CanalPruebas
