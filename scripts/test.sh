#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")/.."
raiz=$(pwd)

# Each stage's wall time, printed when the script ends (also when a stage
# fails: the stages before it and the one that failed are listed).
etapas=()
etapa_nombre=""
etapa_inicio=0
etapa() {
  local ahora=$SECONDS
  [ -n "$etapa_nombre" ] && etapas+=("$(printf '%-50s %4d min %02d s' "$etapa_nombre" $(((ahora - etapa_inicio) / 60)) $(((ahora - etapa_inicio) % 60)))")
  etapa_nombre=$1
  etapa_inicio=$ahora
}
resumen() {
  etapa ""
  echo "Tiempos por etapa ($(nproc) núcleos):"
  for e in "${etapas[@]}"; do echo "  $e"; done
  printf '  %-50s %4d min %02d s\n' "total" $((SECONDS / 60)) $((SECONDS % 60))
}
aislado=""
terminar() {
  [ -z "$aislado" ] || rm -rf "$aislado"
  resumen
}
trap terminar EXIT

# The layer rule first: it needs no build and names the include that breaks it.
etapa "capas"
scripts/comprobar_capas.sh

etapa "paquetes"
scripts/dependencias.sh

# Every test runs under AddressSanitizer and UndefinedBehaviorSanitizer: the
# tests are built once, in build/asan (CMakePresets.json, asan-ubsan), made
# for build time. A memory error or undefined behaviour in any of our
# programs fails its test, and the core's programs (labels nucleo and hilos)
# fail on a leak too. build/ keeps the application as it is run
# (scripts/run.sh) and is not built here. SORVENIA_SANEADORES=0 builds and
# runs the tests in build/ without the sanitizers instead, for a quicker
# local run.
saneadores=${SORVENIA_SANEADORES:-1}
etapa "compilación"
if [ "$saneadores" != 0 ]; then
  arbol=build/asan
  # The preset leaves out the fuzz targets built here: they run in their own
  # stage, last.
  pruebas=(--preset asan-ubsan)
  # Configured every time: the preset's options are set again if they changed.
  cmake --preset asan-ubsan >/dev/null
  cmake --build build/asan
else
  arbol=build
  pruebas=(--test-dir build)
  scripts/compilar.sh
fi

# Each run gets its own home and XDG folders, so nothing of the user's (or of
# an earlier run) is read or written.
aislado=$(mktemp -d)
mkdir -p "$aislado"/{home,config,data,cache,runtime}
chmod 700 "$aislado/runtime"
export HOME="$aislado/home" XDG_CONFIG_HOME="$aislado/config" XDG_DATA_HOME="$aislado/data"
export XDG_CACHE_HOME="$aislado/cache" XDG_RUNTIME_DIR="$aislado/runtime"
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY || true

# SORVENIA_REPETIR=N runs each main test up to N times until it fails
# (ctest --repeat until-fail:N), to find a test that fails only now and then
# before it lands. SORVENIA_REPETIR_FILTRO narrows the repetition to a label
# ("e2e", "gui") or, when it names no label, to the tests whose names match
# it as a regular expression: the main tests run once, then those again.
repetir=()
filtro=()
if [ -n "${SORVENIA_REPETIR:-}" ]; then
  if ! [[ $SORVENIA_REPETIR =~ ^[1-9][0-9]*$ ]]; then
    echo "SORVENIA_REPETIR debe ser un número entero positivo, no «$SORVENIA_REPETIR»." >&2
    exit 2
  fi
  repetir=(--repeat "until-fail:$SORVENIA_REPETIR")
  if [ -n "${SORVENIA_REPETIR_FILTRO:-}" ]; then
    if ctest --test-dir "$arbol" --print-labels | sed -n 's/^  *//p' | grep -qxF -- "$SORVENIA_REPETIR_FILTRO"; then
      filtro=(-L "^${SORVENIA_REPETIR_FILTRO}\$")
    else
      filtro=(-R "$SORVENIA_REPETIR_FILTRO")
    fi
  fi
fi

# With a virtual display and a private bus holding a throwaway keyring. Three
# tests at once on two cores: a test that starts the application spends part
# of its time waiting on it, its account service or its web processes, and
# the third test fills those waits (the whole main suite in 1,283 s instead of
# 1,445 s). With many cores, fewer tests than cores: the tests start processes
# and fault in memory far more than they compute, and that work costs more the
# more of it runs at once. On eight cores, nine at a time took 4,356 s of
# processor time and 642 s; six at a time, 3,111 s and 574 s.
nucleos=$(nproc)
a_la_vez=$((nucleos * 3 / 4 > 3 ? nucleos * 3 / 4 : 3))
etapa "pruebas"
if [ ${#filtro[@]} -eq 0 ]; then
  scripts/entorno-pruebas.sh ctest "${pruebas[@]}" --output-on-failure -j "$a_la_vez" "${repetir[@]}"
else
  scripts/entorno-pruebas.sh ctest "${pruebas[@]}" --output-on-failure -j "$a_la_vez"
  etapa "pruebas repetidas (${SORVENIA_REPETIR_FILTRO}, hasta $SORVENIA_REPETIR veces)"
  scripts/entorno-pruebas.sh ctest "${pruebas[@]}" --output-on-failure -j "$a_la_vez" "${repetir[@]}" "${filtro[@]}"
fi

# The parsers of outside bytes under libFuzzer with ASan and UBSan. The
# sanitized tree has the fuzz targets already, built with the tests; without
# the sanitizers they get a tree of their own, built here.
arbol_fuzz=build/asan
if [ "$saneadores" = 0 ]; then
  etapa "compilación de fuzz"
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DSORVENIA_FUZZ=ON -DSORVENIA_WERROR=ON >/dev/null
  cmake --build build/fuzz
  arbol_fuzz=build/fuzz
fi
etapa "fuzz"
# One wall-time budget for the stage, however many targets there are: each
# runs for its share of it on the cores there are, at least 3 and at most 20
# seconds (the seeds in fuzz/semillas/ let short runs start deep).
presupuesto=${SORVENIA_FUZZ_PRESUPUESTO:-80}
objetivos=$(ctest --test-dir "$arbol_fuzz" -N -L '^fuzz$' | grep -c 'Test *#' || true)
segundos=$((presupuesto * $(nproc) / (objetivos > 0 ? objetivos : 1)))
segundos=$((segundos < 3 ? 3 : segundos > 20 ? 20 : segundos))
echo "Fuzz: $objetivos objetivos, $segundos s cada uno."
SORVENIA_FUZZ_SEGUNDOS=$segundos ctest --test-dir "$arbol_fuzz" -L '^fuzz$' --output-on-failure -j "$(nproc)"
cd "$raiz"
