#pragma once
// Whether a whole copy of a program the application runs (the video tool's
// node_modules, the own Node.js with its npm) could have been changed by
// another account of the computer. Such a program loads hundreds of files
// from its tree, not just the one it starts from: whoever can write any of
// them, or a folder holding them, runs code as this user, and so does
// whoever controls a place a link in the tree leads to.
//
// The walk looks at every entry once. A record beside the copy remembers a
// clean walk by a fingerprint of the tree's top two levels, so that a start
// while nothing changed skips it, but only while the copy lies in a folder
// that no other account can pass (a folder of this user's on its way, the
// copy's own included, with no search bit for group or others: the
// application keeps its copies in its data folder, made so). Then no other
// account can reach anything in the tree, whatever a deeper entry's mode
// became after the walk: what changes it is this user (or root), and
// replacing or reinstalling the copy, or adding or removing a package,
// changes the fingerprint. A copy others can reach is walked every time.

#include <cstddef>
#include <filesystem>
#include <string>

namespace sorvenia::SoloDelUsuario {

struct Arbol {
    enum class Veredicto {
        seguro,       // every entry is this user's (or root's), and no one else may write it
        ajeno,        // an entry another account could change (its owner, or its write bits)
        enlaceFuera,  // a link that leads out of the copy's folder, or cannot be followed
        ilegible,     // a folder that could not be read: nothing can be said of it
    };
    Veredicto veredicto = Veredicto::ilegible;
    // The entry that failed, relative to the copy's folder ("." for the folder).
    std::filesystem::path donde;
    // The system's reason, for ilegible.
    std::string motivo;
    // Entries the walk looked at: 0 when the record spared it.
    std::size_t recorridas = 0;
};

// Whether the record may spare the walk.
enum class Registro { usar, ignorar };

// The verdict on `raiz` (a link to the copy's folder is followed) and all
// below it: files and folders owned by the effective user or root, with no
// write bit for others and a group write bit only for the user's own group
// (as SoloDelUsuario::seguro), and links whose target, followed step by
// step, stays inside the folder. A record of this user's at `registro` (a
// file beside the copy) that holds the tree's fingerprint spares the walk
// (with Registro::usar) while the copy lies in a folder closed to other
// accounts; a clean walk of such a copy writes it, a refusal or a copy
// others can reach removes it.
// Blocks on the disk: never on the main thread.
Arbol revisarArbol(const std::filesystem::path& raiz, const std::filesystem::path& registro,
                   Registro uso = Registro::usar);

// Where the record of the copy at `raiz` lives: beside it, named after it
// ("hyperframes" → "hyperframes.revisado").
std::filesystem::path registroJunto(const std::filesystem::path& raiz);

// The verdict on the copy at `raiz` whose program is `programa`: the way to
// the program (programaSeguro) every time, a few folders; the whole tree as
// revisarArbol does, with the record beside the copy (registroJunto). A way
// that fails does not let the record spare the walk, which then says why;
// one that fails on a tree the walk passed (a file of root's on it) is
// ajeno. Blocks on the disk: never on the main thread.
Arbol revisarPrograma(const std::filesystem::path& raiz, const std::filesystem::path& programa);

// Why a copy is refused, as what follows its subject in a sentence («La
// copia … » + «la pueden cambiar otras cuentas de este ordenador», «tiene un
// enlace que lleva fuera de su carpeta (<entrada>)», «no se ha podido
// comprobar entera (<entrada>: <motivo>)»); `femenino` is the subject's
// gender.
std::string porQueRechazada(const Arbol& arbol, bool femenino);

}  // namespace sorvenia::SoloDelUsuario
