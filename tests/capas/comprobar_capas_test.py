#!/usr/bin/env python3
"""The layer check on small trees: each case plants one include and says
whether the check must refuse it and what its message must name.

The check is the Python program scripts/comprobar_capas.sh hands to the
interpreter; this runs that same program in this process, once per case,
with the tree as its argument (the same exit status and output): a new
interpreter per case cost far more than the check itself, where starting
one is slow (an interpreter behind a version manager's shim takes about a
second).
"""

import contextlib
import io
import re
import shutil
import sys
import tempfile
from pathlib import Path

SCRIPT = Path(__file__).resolve().parent.parent.parent / "scripts/comprobar_capas.sh"
PROGRAMA = re.search(r"<<'PY'\n(.*)\nPY\n", SCRIPT.read_text(), re.S)
if PROGRAMA is None:
    sys.exit(f"{SCRIPT}: no Python program between <<'PY' and PY")
CHECK = compile(PROGRAMA.group(1), str(SCRIPT), "exec")

CABECERAS = ["comun/texto.h", "plataforma/tarea.h", "plataforma/gui/web_vista.h", "ias/proceso.h", "centro/centro.h",
             "centro/gui/aparcamiento.h", "editor/escenas.h", "editor/gui/editor_vista.h", "app/raiz.h"]


def arbol(src: Path):
    """A tree with a header in every layer the cases point at."""
    shutil.rmtree(src, ignore_errors=True)
    for cabecera in CABECERAS:
        ruta = src / cabecera
        ruta.parent.mkdir(parents=True, exist_ok=True)
        ruta.write_text("#pragma once\n")
    (src / "centro/CMakeLists.txt").write_text("target_sources(sorvenia_nucleo PRIVATE centro.cpp)\n")
    (src / "centro/gui/CMakeLists.txt").write_text("target_sources(sorvenia_gui PRIVATE aparcamiento.cpp)\n")


def comprobar(src: Path):
    """The check's exit status and everything it printed, as the script gives them."""
    salida = io.StringIO()
    argv = sys.argv
    sys.argv = ["-", str(src)]
    estado = 0
    try:
        with contextlib.redirect_stdout(salida), contextlib.redirect_stderr(salida):
            exec(CHECK, {"__name__": "__main__"})
    except SystemExit as fin:
        estado = fin.code if isinstance(fin.code, int) else 1
    finally:
        sys.argv = argv
    return estado, salida.getvalue()


# (name, expected: pasa|falla, file, line to add, text the message must contain)
CASOS = [
    ("abajo_nucleo", "pasa", "centro/centro.h", '#include "ias/proceso.h"', ""),
    ("abajo_gui", "pasa", "editor/gui/editor_vista.h", '#include "centro/gui/aparcamiento.h"', ""),
    ("shell_todo", "pasa", "app/raiz.h", '#include "editor/gui/editor_vista.h"', ""),
    ("nucleo_gui", "falla", "centro/centro.h", '#include "centro/gui/aparcamiento.h"',
     'src/centro/centro.h:2: #include "centro/gui/aparcamiento.h"'),
    ("nucleo_gtk", "falla", "ias/proceso.h", "#include <gtk/gtk.h>", "src/ias/proceso.h:2: #include <gtk/gtk.h>"),
    ("plataforma_nucleo", "falla", "plataforma/tarea.h", '#include "ias/proceso.h"', "src/plataforma/tarea.h:2"),
    ("comun_plataforma", "falla", "comun/texto.h", '#include "plataforma/tarea.h"', "src/comun/texto.h:2"),
    ("nucleo_arriba", "falla", "ias/proceso.h", '#include "centro/centro.h"',
     'src/ias/proceso.h:2: #include "centro/centro.h"'),
    ("gui_arriba", "falla", "centro/gui/aparcamiento.h", '#include "editor/gui/editor_vista.h"',
     "src/centro/gui/aparcamiento.h:2"),
    ("gui_shell", "falla", "editor/gui/editor_vista.h", '#include "app/raiz.h"', "src/editor/gui/editor_vista.h:2"),
    # Window library types and functions named outside window code, even
    # declared by hand; comments, strings and gui/ folders may name them.
    ("nucleo_tipo_gtk", "falla", "centro/centro.h", "typedef struct _GtkWindow GtkWindow;",
     "src/centro/centro.h:2: typedef struct _GtkWindow GtkWindow;: a core or platform file names _GtkWindow"),
    ("nucleo_parametro", "falla", "editor/escenas.h", "void mostrar(WebKitWebView* vista);", "src/editor/escenas.h:2"),
    ("plataforma_funcion", "falla", "plataforma/tarea.h", "inline void f() { gtk_widget_show(nullptr); }",
     "names gtk_widget_show"),
    ("nucleo_comentario", "pasa", "centro/centro.h", "/* parks a GtkWidget */ int x; // gtk_window_new", ""),
    ("nucleo_cadena", "pasa", "ias/proceso.h", 'const char* k = "GtkWindow"; const char* r = R"(gdk_x)";', ""),
    ("gui_tipo_gtk", "pasa", "centro/gui/aparcamiento.h", "void aparcar(GtkWidget* web);", ""),
    ("nucleo_pixbuf", "pasa", "editor/escenas.h",
     "GdkPixbuf* decodificar(); inline void f(GdkPixbuf* p) { gdk_pixbuf_get_width(p); }", ""),
    # Only the test seam asks which build runs; product code asks the seam.
    ("prueba_en_producto", "falla", "editor/gui/editor_vista.h",
     "inline bool f() { return esCompilacionDePrueba(); }",
     "src/editor/gui/editor_vista.h:2: inline bool f() { return esCompilacionDePrueba(); }: only the test seam"),
    ("prueba_en_plataforma", "falla", "plataforma/tarea.h", "bool esCompilacionDePrueba();",
     "src/plataforma/tarea.h:2"),
    ("prueba_en_la_costura", "pasa", "plataforma/modo_prueba.cpp",
     "bool activo() { return esCompilacionDePrueba(); }", ""),
    ("prueba_comentario", "pasa", "centro/centro.h", "// never esCompilacionDePrueba() here", ""),
]

# Window code added to sorvenia_gui from a core folder's CMakeLists.txt.
CASOS_CMAKE = [
    ("cmake_gui_en_nucleo", "falla", "centro/CMakeLists.txt", "target_sources(sorvenia_gui PRIVATE x.cpp)",
     "src/centro/CMakeLists.txt:2"),
]


def caso(src: Path, nombre, esperado, fichero, linea, mensaje):
    """One case; its failure's line, or None when it holds."""
    arbol(src)
    with open(src / fichero, "a") as f:
        f.write(linea + "\n")
    estado, salida = comprobar(src)
    if esperado == "pasa" and estado != 0:
        return f"FALLO {nombre}: refused a downward include: {salida}"
    if esperado == "falla" and estado == 0:
        return f"FALLO {nombre}: accepted: {linea} in {fichero}"
    if mensaje and mensaje not in salida:
        return f"FALLO {nombre}: the message does not name '{mensaje}': {salida}"
    return None


def ciclo(src: Path):
    """Two folders outside the order may not include each other both ways."""
    arbol(src)
    (src / "uno").mkdir()
    (src / "dos").mkdir()
    (src / "uno/a.h").write_text('#pragma once\n#include "dos/b.h"\n')
    (src / "dos/b.h").write_text('#pragma once\n#include "uno/a.h"\n')
    estado, salida = comprobar(src)
    if estado == 0 or "cycle" not in salida:
        return f"FALLO ciclo: not refused: {salida}"
    return None


def main():
    fallos = 0
    with tempfile.TemporaryDirectory() as tmp:
        src = Path(tmp) / "src"
        resultados = [(c[0], caso(src, *c)) for c in CASOS]
        resultados.append(("ciclo", ciclo(src)))
        resultados += [(c[0], caso(src, *c)) for c in CASOS_CMAKE]
        for nombre, fallo in resultados:
            print(fallo or f"ok {nombre}")
            fallos += fallo is not None
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
