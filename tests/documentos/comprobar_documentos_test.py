#!/usr/bin/env python3
"""The documents' check on a small repository: each case writes one passage
into one document and says whether the check must refuse it and what its
message must name (document, line, name).

The check runs in this process, once per case, as its command line would
(the same arguments, exit status and output): a new interpreter per case
cost far more than the check itself, where starting one is slow (an
interpreter behind a version manager's shim takes about a second).
"""

import contextlib
import io
import shutil
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent.parent / "scripts"))
import comprobar_documentos  # noqa: E402  (found through the path above)


# A repository with a script, a program a folder builds, a custom target,
# labels set directly and through a variable (quoted, as a list is passed
# whole, or not), presets and a document with a heading to link to.
FICHEROS = {
    "scripts/test.sh": "#!/bin/sh\n",
    "scripts/sin_permiso.sh": "#!/bin/sh\n",
    "tests/lento.sh": "#!/bin/sh\n",
    "src/plataforma/modo_prueba.h": "",
    "bench/banco_uno.cpp": "",
    "CMakeLists.txt": "add_test(NAME comprobar COMMAND scripts/test.sh)\n"
                      "set_tests_properties(comprobar PROPERTIES LABELS unidad)\n",
    "tests/CMakeLists.txt": """# LABELS comentada
function(mi_prueba nombre)
  cmake_parse_arguments(P "" "LABEL;BLOQUEO" "SOURCES" ${ARGN})
  add_executable(${nombre} ${P_SOURCES})
  set(bloqueo RESOURCE_LOCK ${P_BLOQUEO})
  set(etiquetas ${P_LABEL})
  list(APPEND etiquetas nucleo)
  set_tests_properties(${nombre} PROPERTIES LABELS ${etiquetas} ${bloqueo})
  set(todas ${P_LABEL})
  list(APPEND todas hilos)
  set_tests_properties(${nombre}_todo PROPERTIES LABELS "${todas}" TIMEOUT 60)
endfunction()
mi_prueba(pruebas_uno LABEL gui SOURCES uno.cpp)
add_custom_target(paquetes_npm)
""",
    "bench/CMakeLists.txt": "add_executable(banco_uno EXCLUDE_FROM_ALL banco_uno.cpp)\n",
    "tests/apoyo/CMakeLists.txt": "set(CAPTURAS ${PROJECT_BINARY_DIR}/capturas)\n",
    "CMakePresets.json": """{"version": 6, "configurePresets": [{"name": "normal", "binaryDir": "${sourceDir}/build"},
 {"name": "asan-ubsan", "binaryDir": "${sourceDir}/build/asan"}],
 "testPresets": [{"name": "asan-ubsan", "configurePreset": "asan-ubsan"}]}
""",
    "docs/GUIA.md": "# Guía\n\n## Cómo correr una prueba\n\nTexto.\n",
    "HACKING.md": "# Hacking\n",
    "README.md": "# Sorvenia\n",
}
CARPETAS = ["resources/editor"]
EJECUTABLES = ["scripts/test.sh"]


def repositorio(repo: Path):
    shutil.rmtree(repo, ignore_errors=True)
    for nombre, texto in FICHEROS.items():
        ruta = repo / nombre
        ruta.parent.mkdir(parents=True, exist_ok=True)
        ruta.write_text(texto)
    for nombre in CARPETAS:
        (repo / nombre).mkdir(parents=True, exist_ok=True)
    for nombre in EJECUTABLES:
        (repo / nombre).chmod(0o755)


def comprobar(*argumentos):
    """The check's exit status and everything it printed, as its command line gives them."""
    salida = io.StringIO()
    with contextlib.redirect_stdout(salida), contextlib.redirect_stderr(salida):
        try:
            estado = comprobar_documentos.main(list(argumentos))
        except SystemExit as fin:  # argparse's own exits
            estado = fin.code if isinstance(fin.code, int) else 2
    return estado, salida.getvalue()


# (name, expected: pasa|falla, document, passage, text the message must contain)
# The passage starts on the document's third line.
CASOS = [
    # Names that exist, or that are no repository path.
    ("existen", "pasa", "README.md",
     "Run `scripts/test.sh`; see `tests/CMakeLists.txt`, `bench/` and `./scripts/test.sh`.", ""),
    ("programa_de_carpeta", "pasa", "README.md", "The benchmark `bench/banco_uno` compares.", ""),
    ("marcadores", "pasa", "HACKING.md",
     "`tests/<subsystem>/`, `src/**/*.h|cpp`, `resources/editor/…`, `src/${x}/y`.", ""),
    ("comodin", "pasa", "HACKING.md", "The seam is `src/plataforma/modo_prueba.*`.", ""),
    ("fuera_del_repo", "pasa", "README.md",
     "`~/.config/x/y.json`, `/tmp/nada/`, `<project>/docs/plans/`, `https://h.example/src/nada`, `lib/x/`.", ""),
    ("metodos_mcp", "pasa", "README.md", "The bridge answers `tools/list`, `tools/call` and `resources/read`.", ""),
    ("arbol_build", "pasa", "HACKING.md",
     "`build/asan/tests/pruebas_uno`, `build/capturas/x-*.png`, `build/tests/pruebas_<name>`, `build/asan`, "
     "`build/asan/Testing/Temporary/LastTest.log`.", ""),
    ("etiquetas", "pasa", "HACKING.md",
     "Labels: `unidad` (no display), `gui` (pages) and `nucleo`; the `gui` label; label `<label>`.", ""),
    ("etiqueta_entre_comillas", "pasa", "HACKING.md", "The `hilos` label.", ""),
    ("ordenes", "pasa", "HACKING.md", """```sh
scripts/test.sh   # the whole suite
cmake --build build/asan --target banco_uno pruebas_uno &&
  SORVENIA_X=1 taskset -c 0,1 ctest --preset asan-ubsan -L '^nucleo|gui$' -j 3
```""", ""),
    ("enlaces", "pasa", "README.md",
     "See [the guide](docs/GUIA.md#cómo-correr-una-prueba) and [above](#título).", ""),
    ("enlace_desde_docs", "pasa", "docs/OTRO.md", "See [the guide](GUIA.md) and [the manual](../README.md).", ""),
    ("bloque_no_shell", "pasa", "README.md", """```json
{"servidor": "scripts/inventado.sh"}
```""", ""),

    # Names that do not exist: each message names the document, the line and the name.
    ("ruta_inventada", "falla", "README.md", "Run `scripts/test.sh`, then `scripts/inventado.sh`.",
     "README.md:3: scripts/inventado.sh: no such file or folder"),
    ("carpeta_inventada", "falla", "HACKING.md", "Tests live in `tests/nada/`.",
     "HACKING.md:3: tests/nada/: no such folder"),
    ("fichero_no_carpeta", "falla", "HACKING.md", "The folder `scripts/test.sh/`.", "scripts/test.sh/: no such folder"),
    ("en_otro_documento", "falla", "docs/OTRO.md", "See `tests/nada.h`.", "docs/OTRO.md:3: tests/nada.h"),
    ("linea_de_parrafo", "falla", "README.md", """A paragraph that runs
over lines names `src/nada.h`
at its end.""", "README.md:4: src/nada.h"),
    ("ante_el_marcador", "falla", "README.md", "No `resources/plugins/<name>/`.",
     "README.md:3: resources/plugins/<name>/: no folder resources/plugins/"),
    ("comodin_vacio", "falla", "HACKING.md", "The seam is `src/plataforma/nada.*`.", "src/plataforma/nada.*: nothing"),
    ("programa_inventado", "falla", "README.md", "The benchmark `bench/banco_dos`.", "README.md:3: bench/banco_dos"),
    ("objetivo_no_programa", "falla", "README.md", "The packages `tests/paquetes_npm`.",
     "README.md:3: tests/paquetes_npm"),
    ("build_inventado", "falla", "HACKING.md", "Pictures go to `build/fotos/`.",
     "build/fotos/: the build makes no such folder"),
    ("build_programa", "falla", "HACKING.md", "Run `build/asan/bench/banco_dos`.",
     "the build makes no program banco_dos"),
    ("etiqueta_prosa", "falla", "HACKING.md", "The slow ones carry the label `lenta`.",
     "HACKING.md:3: lenta: no CTest label"),
    ("etiqueta_lista", "falla", "HACKING.md", "Labels: `unidad` (no display), `gui` (pages) and `lenta`.",
     "lenta: no CTest label"),
    ("etiqueta_detras", "falla", "HACKING.md", "They carry the `lenta` label.", "lenta: no CTest label"),
    ("etiqueta_orden", "falla", "HACKING.md", "Run `ctest -L 'nucleo|lenta'`.", "lenta: no CTest label"),
    ("preset_inventado", "falla", "HACKING.md", "Run `cmake --preset rapido`.", "rapido: no preset"),
    ("objetivo_inventado", "falla", "HACKING.md", """```sh
cmake --build build --target banco_uno banco_dos
```""", "HACKING.md:4: banco_dos: no build target"),
    ("orden_de_bloque", "falla", "README.md", """```sh
scripts/test.sh
scripts/compilar.sh todo
```""", "README.md:5: scripts/compilar.sh"),
    ("script_sin_permiso", "falla", "README.md", "Run `scripts/sin_permiso.sh`.",
     "scripts/sin_permiso.sh: the document runs it, but it is not an executable"),
    ("orden_sin_permiso", "falla", "README.md", "Run `tests/lento.sh --todo`.", "tests/lento.sh: the document runs it"),
    ("enlace_roto", "falla", "README.md", "See [the plan](docs/NADA.md).", "README.md:3: docs/NADA.md: no such file"),
    ("ancla_rota", "falla", "README.md", "See [the guide](docs/GUIA.md#otra-cosa).",
     "docs/GUIA.md#otra-cosa: no heading of docs/GUIA.md"),
    ("ancla_propia_rota", "falla", "README.md", "See [above](#otro-titulo).",
     "README.md:3: #otro-titulo: no heading of this document"),
    ("enlace_fuera", "falla", "docs/OTRO.md", "See [it](../../fuera.md).", "the link leaves the repository"),
]


def caso(repo: Path, nombre, esperado, documento, texto, mensaje):
    """One case; its failure's line, or None when it holds."""
    repositorio(repo)
    ruta = repo / documento
    ruta.parent.mkdir(parents=True, exist_ok=True)
    ruta.write_text(f"# Título\n\n{texto}\n")
    estado, salida = comprobar("--raiz", str(repo))
    if esperado == "pasa" and estado != 0:
        return f"FALLO {nombre}: refused: {salida}"
    if esperado == "falla" and estado == 0:
        return f"FALLO {nombre}: accepted: {texto}"
    if mensaje and mensaje not in salida:
        return f"FALLO {nombre}: the message does not name '{mensaje}': {salida}"
    return None


def main():
    fallos = 0
    with tempfile.TemporaryDirectory() as tmp:
        repo = Path(tmp) / "repo"
        for nombre, esperado, documento, texto, mensaje in CASOS:
            fallo = caso(repo, nombre, esperado, documento, texto, mensaje)
            print(fallo or f"ok {nombre}")
            fallos += fallo is not None

        # A document the check is told to read that is not there.
        repositorio(repo)
        estado, salida = comprobar("--raiz", str(repo), str(repo / "docs/NADA.md"))
        if estado == 0 or "docs/NADA.md: no such document" not in salida:
            print(f"FALLO documento_ausente: {salida}")
            fallos += 1
        else:
            print("ok documento_ausente")
    return 1 if fallos else 0


if __name__ == "__main__":
    sys.exit(main())
