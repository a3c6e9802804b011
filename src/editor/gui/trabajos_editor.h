#pragma once
// TrabajosEditor: the open editor's share of the job registry
// (centro/trabajos.h). The page's job list is kept up to date while the
// editor is bound to its screen; the page reports this design's progress
// ("trabajo") and opens, stops or dismisses a job of the list
// ("abrirTrabajo", "pararTrabajo", "quitarTrabajo").
//
// Part of one EditorAbierto, which owns it (marco_editor.h).

#include <optional>

#include "editor/gui/parte_editor.h"
#include "plataforma/observadores.h"

namespace sorvenia {

class MarcoEditor;

class TrabajosEditor final : public ParteEditor {
public:
    explicit TrabajosEditor(MarcoEditor& marco) : marco_(marco) {}
    TrabajosEditor(const TrabajosEditor&) = delete;
    TrabajosEditor& operator=(const TrabajosEditor&) = delete;

    // The editor is bound to its screen: the design's finished job counts as
    // seen, and the page gets the job list now and after every change.
    void preparar();

    // ParteEditor: the job messages; the list again once the design is in
    // the page; closing stops the list reaching the page.
    void registrar(MensajesEditor& mensajes) override;
    void alCargar() override { enviar(); }
    void alCerrar() override { observador_.reset(); }

private:
    void enviar();

    MarcoEditor& marco_;
    std::optional<Observadores<>::Suscripcion> observador_;
};

}  // namespace sorvenia
