#!/usr/bin/env bash
# The documents' check on a small repository: each case writes one passage
# into one document and says whether the check must refuse it and what its
# message must name (document, line, name).
set -euo pipefail
script="$(cd "$(dirname "$0")/../.." && pwd)/scripts/comprobar_documentos.py"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
repo="$tmp/repo"
fallos=0

# A repository with a script, a program a folder builds, a custom target,
# labels set directly and through a variable, presets and a document with
# a heading to link to.
repositorio() {
  rm -rf "$repo"
  mkdir -p "$repo"/{scripts,bench,tests/apoyo,src/plataforma,resources/editor,docs}
  printf '#!/bin/sh\n' >"$repo/scripts/test.sh"
  chmod +x "$repo/scripts/test.sh"
  printf '#!/bin/sh\n' >"$repo/scripts/sin_permiso.sh"
  printf '#!/bin/sh\n' >"$repo/tests/lento.sh"
  touch "$repo/src/plataforma/modo_prueba.h" "$repo/bench/banco_uno.cpp"
  cat >"$repo/CMakeLists.txt" <<'EOF'
add_test(NAME comprobar COMMAND scripts/test.sh)
set_tests_properties(comprobar PROPERTIES LABELS unidad)
EOF
  cat >"$repo/tests/CMakeLists.txt" <<'EOF'
# LABELS comentada
function(mi_prueba nombre)
  cmake_parse_arguments(P "" "LABEL;BLOQUEO" "SOURCES" ${ARGN})
  add_executable(${nombre} ${P_SOURCES})
  set(bloqueo RESOURCE_LOCK ${P_BLOQUEO})
  set(etiquetas ${P_LABEL})
  list(APPEND etiquetas nucleo)
  set_tests_properties(${nombre} PROPERTIES LABELS ${etiquetas} ${bloqueo})
endfunction()
mi_prueba(pruebas_uno LABEL gui SOURCES uno.cpp)
add_custom_target(paquetes_npm)
EOF
  printf 'add_executable(banco_uno EXCLUDE_FROM_ALL banco_uno.cpp)\n' >"$repo/bench/CMakeLists.txt"
  printf 'set(CAPTURAS ${PROJECT_BINARY_DIR}/capturas)\n' >"$repo/tests/apoyo/CMakeLists.txt"
  cat >"$repo/CMakePresets.json" <<'EOF'
{"version": 6, "configurePresets": [{"name": "normal", "binaryDir": "${sourceDir}/build"},
 {"name": "asan-ubsan", "binaryDir": "${sourceDir}/build/asan"}],
 "testPresets": [{"name": "asan-ubsan", "configurePreset": "asan-ubsan"}]}
EOF
  printf '# Guía\n\n## Cómo correr una prueba\n\nTexto.\n' >"$repo/docs/GUIA.md"
  printf '# Hacking\n' >"$repo/HACKING.md"
  printf '# Sorvenia\n' >"$repo/README.md"
}

# caso <name> <expected: pasa|falla> <document> <passage> [text the message must contain]
# The passage starts on the document's third line.
caso() {
  local nombre=$1 esperado=$2 documento=$3 texto=$4 mensaje=${5:-}
  repositorio
  printf '# Título\n\n%s\n' "$texto" >"$repo/$documento"
  local salida estado=0
  salida=$("$script" --raiz "$repo" 2>&1) || estado=$?
  if [ "$esperado" = pasa ] && [ $estado -ne 0 ]; then
    echo "FALLO $nombre: refused: $salida"; fallos=$((fallos + 1))
  elif [ "$esperado" = falla ] && [ $estado -eq 0 ]; then
    echo "FALLO $nombre: accepted: $texto"; fallos=$((fallos + 1))
  elif [ -n "$mensaje" ] && ! grep -qF -- "$mensaje" <<<"$salida"; then
    echo "FALLO $nombre: the message does not name '$mensaje': $salida"; fallos=$((fallos + 1))
  else
    echo "ok $nombre"
  fi
}

# Names that exist, or that are no repository path.
caso existen             pasa  README.md  'Run `scripts/test.sh`; see `tests/CMakeLists.txt`, `bench/` and `./scripts/test.sh`.'
caso programa_de_carpeta pasa  README.md  'The benchmark `bench/banco_uno` compares.'
caso marcadores          pasa  HACKING.md '`tests/<subsystem>/`, `src/**/*.h|cpp`, `resources/editor/…`, `src/${x}/y`.'
caso comodin             pasa  HACKING.md 'The seam is `src/plataforma/modo_prueba.*`.'
caso fuera_del_repo      pasa  README.md  '`~/.config/x/y.json`, `/tmp/nada/`, `<project>/docs/plans/`, `https://h.example/src/nada`, `lib/x/`.'
caso metodos_mcp         pasa  README.md  'The bridge answers `tools/list`, `tools/call` and `resources/read`.'
caso arbol_build         pasa  HACKING.md '`build/asan/tests/pruebas_uno`, `build/capturas/x-*.png`, `build/tests/pruebas_<name>`, `build/asan`, `build/asan/Testing/Temporary/LastTest.log`.'
caso etiquetas           pasa  HACKING.md 'Labels: `unidad` (no display), `gui` (pages) and `nucleo`; the `gui` label; label `<label>`.'
caso ordenes             pasa  HACKING.md '```sh
scripts/test.sh   # the whole suite
cmake --build build/asan --target banco_uno pruebas_uno &&
  SORVENIA_X=1 taskset -c 0,1 ctest --preset asan-ubsan -L '"'"'^nucleo|gui$'"'"' -j 3
```'
caso enlaces             pasa  README.md  'See [the guide](docs/GUIA.md#cómo-correr-una-prueba) and [above](#título).'
caso enlace_desde_docs   pasa  docs/OTRO.md 'See [the guide](GUIA.md) and [the manual](../README.md).'
caso bloque_no_shell     pasa  README.md  '```json
{"servidor": "scripts/inventado.sh"}
```'

# Names that do not exist: each message names the document, the line and the name.
caso ruta_inventada      falla README.md  'Run `scripts/test.sh`, then `scripts/inventado.sh`.' \
     'README.md:3: scripts/inventado.sh: no such file or folder'
caso carpeta_inventada   falla HACKING.md 'Tests live in `tests/nada/`.' 'HACKING.md:3: tests/nada/: no such folder'
caso fichero_no_carpeta  falla HACKING.md 'The folder `scripts/test.sh/`.' 'scripts/test.sh/: no such folder'
caso en_otro_documento   falla docs/OTRO.md 'See `tests/nada.h`.' 'docs/OTRO.md:3: tests/nada.h'
caso linea_de_parrafo    falla README.md  'A paragraph that runs
over lines names `src/nada.h`
at its end.' 'README.md:4: src/nada.h'
caso ante_el_marcador    falla README.md  'No `resources/plugins/<name>/`.' \
     'README.md:3: resources/plugins/<name>/: no folder resources/plugins/'
caso comodin_vacio       falla HACKING.md 'The seam is `src/plataforma/nada.*`.' 'src/plataforma/nada.*: nothing'
caso programa_inventado  falla README.md  'The benchmark `bench/banco_dos`.' 'README.md:3: bench/banco_dos'
caso objetivo_no_programa falla README.md 'The packages `tests/paquetes_npm`.' 'README.md:3: tests/paquetes_npm'
caso build_inventado     falla HACKING.md 'Pictures go to `build/fotos/`.' 'build/fotos/: the build makes no such folder'
caso build_programa      falla HACKING.md 'Run `build/asan/bench/banco_dos`.' 'the build makes no program banco_dos'
caso etiqueta_prosa      falla HACKING.md 'The slow ones carry the label `lenta`.' 'HACKING.md:3: lenta: no CTest label'
caso etiqueta_lista      falla HACKING.md 'Labels: `unidad` (no display), `gui` (pages) and `lenta`.' 'lenta: no CTest label'
caso etiqueta_detras     falla HACKING.md 'They carry the `lenta` label.' 'lenta: no CTest label'
caso etiqueta_orden      falla HACKING.md 'Run `ctest -L '"'"'nucleo|lenta'"'"'`.' 'lenta: no CTest label'
caso preset_inventado    falla HACKING.md 'Run `cmake --preset rapido`.' 'rapido: no preset'
caso objetivo_inventado  falla HACKING.md '```sh
cmake --build build --target banco_uno banco_dos
```' 'HACKING.md:4: banco_dos: no build target'
caso orden_de_bloque     falla README.md  '```sh
scripts/test.sh
scripts/compilar.sh todo
```' 'README.md:5: scripts/compilar.sh'
caso script_sin_permiso  falla README.md  'Run `scripts/sin_permiso.sh`.' 'scripts/sin_permiso.sh: the document runs it, but it is not an executable'
caso orden_sin_permiso   falla README.md  'Run `tests/lento.sh --todo`.' 'tests/lento.sh: the document runs it'
caso enlace_roto         falla README.md  'See [the plan](docs/NADA.md).' 'README.md:3: docs/NADA.md: no such file'
caso ancla_rota          falla README.md  'See [the guide](docs/GUIA.md#otra-cosa).' 'docs/GUIA.md#otra-cosa: no heading of docs/GUIA.md'
caso ancla_propia_rota falla README.md 'See [above](#otro-titulo).' 'README.md:3: #otro-titulo: no heading of this document'
caso enlace_fuera        falla docs/OTRO.md 'See [it](../../fuera.md).' 'the link leaves the repository'

# A document the check is told to read that is not there.
repositorio
if salida=$("$script" --raiz "$repo" "$repo/docs/NADA.md" 2>&1) || ! grep -qF "docs/NADA.md: no such document" <<<"$salida"; then
  echo "FALLO documento_ausente: $salida"; fallos=$((fallos + 1))
else
  echo "ok documento_ausente"
fi

exit $((fallos > 0))
