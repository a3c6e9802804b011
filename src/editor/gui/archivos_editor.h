#pragma once
// ArchivosEditor: what the editor page brings in and takes out as files and
// pictures: an image file picked for the selected <img> ("elegirImagen"), an
// image from the customer's image service ("generarImagen"), a snapshot of
// one mesa ("fotoMesa"), the exports of a mesa and of the whole design
// ("exportar", "exportarWeb") and the Figma import ("importarFigma"). Each
// message goes to its own file's function (elegir_imagen_editor.h,
// imagenes_editor.h, exportar_editor.h, figma_editor.h), which checks the
// rest of the message's shape.
//
// Part of one EditorAbierto, which owns it (marco_editor.h).

#include "editor/gui/parte_editor.h"

namespace sorvenia {

class MarcoEditor;

class ArchivosEditor final : public ParteEditor {
public:
    explicit ArchivosEditor(MarcoEditor& marco) : marco_(marco) {}
    ArchivosEditor(const ArchivosEditor&) = delete;
    ArchivosEditor& operator=(const ArchivosEditor&) = delete;

    void registrar(MensajesEditor& mensajes) override;

private:
    MarcoEditor& marco_;
};

}  // namespace sorvenia
