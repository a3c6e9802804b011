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
detras=""
registro_detras=""
terminar() {
  [ -z "$detras" ] || parar_detras || true
  [ -z "$aislado" ] || rm -rf "$aislado"
  [ -z "$registro_detras" ] || rm -f "$registro_detras"
  resumen
}
trap terminar EXIT

# The layer rule first: it needs no build and names the include that breaks it.
etapa "capas"
scripts/comprobar_capas.sh

etapa "paquetes"
scripts/dependencias.sh
etapa "compilación"
scripts/compilar.sh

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
    if ctest --test-dir build --print-labels | sed -n 's/^  *//p' | grep -qxF -- "$SORVENIA_REPETIR_FILTRO"; then
      filtro=(-L "^${SORVENIA_REPETIR_FILTRO}\$")
    else
      filtro=(-R "$SORVENIA_REPETIR_FILTRO")
    fi
  fi
fi

# The sanitizer and fuzz trees are built while the main tests run, at the
# lowest priority: the tests mostly wait on processes, windows and sockets,
# so the builds take the processor time they leave and give it back at once
# when a test needs it (a niced job gets about one part in seventy of a busy
# core). Their output is kept apart and shown when their stages come.
saneadores=${SORVENIA_SANEADORES:-1}
# The two builds, each command run through "$@" (a priority, or nothing).
# Each step checks its own failure: called from a condition, the function
# would not stop at one by itself.
compilaciones_aparte() {
  if [ "$saneadores" != 0 ]; then
    cmake --preset asan-ubsan >/dev/null || return
    "$@" cmake --build build/asan --target pruebas_nucleo pruebas_hilos || return
    echo "== fin ASan/UBSan"
  fi
  CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DSORVENIA_FUZZ=ON -DSORVENIA_WERROR=ON >/dev/null || return
  "$@" cmake --build build/fuzz
}
registro_detras=$(mktemp)
# Every process of these builds carries this mark in its environment, so all
# of them can be found when they are stopped: also those in process groups
# of their own (ninja starts each command in one) and those whose parent
# has already ended.
marca_detras="SORVENIA_DETRAS=$$.$SECONDS.$RANDOM"
set -m
(export "${marca_detras?}" && compilaciones_aparte nice -n 19) >"$registro_detras" 2>&1 </dev/null &
detras=$!
set +m

# The live processes carrying the mark (a zombie has no environment left).
procesos_detras() {
  grep -lsxzF -- "$marca_detras" /proc/[0-9]*/environ | sed 's|^/proc/\([0-9]*\)/environ$|\1|' || true
}
# Stops the background builds and waits until none of their processes is
# left: a command still running would go on writing into the folders the
# builds started again here are making (an interrupted `npm ci` extracting
# into the node_modules the next one empties). Each is asked to end; what
# is still there after 10 s is killed.
parar_detras() {
  local vivos i
  kill -- -"$detras" 2>/dev/null || true
  vivos=$(procesos_detras)
  # shellcheck disable=SC2086 # one process id per word
  [ -z "$vivos" ] || kill -TERM $vivos 2>/dev/null || true
  for i in $(seq 200); do
    vivos=$(procesos_detras)
    [ -n "$vivos" ] || break
    # shellcheck disable=SC2086
    [ "$i" -le 100 ] || kill -KILL $vivos 2>/dev/null || true
    sleep 0.1
  done
  wait "$detras" 2>/dev/null || true
  detras=""
  if [ -n "$vivos" ]; then
    echo "Las compilaciones de detrás no han terminado al pararlas." >&2
    return 1
  fi
}

# Waits for the background builds; shows their output and fails as they did.
# What is left of them when the tests end is what the run waits for: at the
# lowest priority it would crawl beside a busy neighbour on the same cores
# (and a process may not raise its own priority again), so it is stopped and
# built on here at the script's own priority, from where it had got to.
esperar_detras() {
  local estado=0
  if kill -0 "$detras" 2>/dev/null; then
    parar_detras || exit 1
    echo "(lo que quedaba de estas compilaciones sigue con prioridad normal)"
    compilaciones_aparte || estado=$?
  else
    wait "$detras" || estado=$?
    detras=""
    cat "$registro_detras"
  fi
  if [ "$estado" != 0 ]; then
    echo "Las compilaciones con saneadores o de fuzz han fallado (código $estado)." >&2
    exit "$estado"
  fi
}

# With a virtual display and a private bus holding a throwaway keyring.
etapa "pruebas"
if [ ${#filtro[@]} -eq 0 ]; then
  scripts/entorno-pruebas.sh ctest --test-dir build --output-on-failure -j "$(nproc)" "${repetir[@]}"
else
  scripts/entorno-pruebas.sh ctest --test-dir build --output-on-failure -j "$(nproc)"
  etapa "pruebas repetidas (${SORVENIA_REPETIR_FILTRO}, hasta $SORVENIA_REPETIR veces)"
  scripts/entorno-pruebas.sh ctest --test-dir build --output-on-failure -j "$(nproc)" "${repetir[@]}" "${filtro[@]}"
fi

# The core's unit tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer: any report (a leak too) fails its test. Only the
# core library and the programs labelled nucleo or hilos are built (targets
# pruebas_nucleo and pruebas_hilos), not the window code or the end-to-end
# programs, and the build is made for build time (CMakePresets.json,
# asan-ubsan). SORVENIA_SANEADORES=0 leaves the step out of a local run.
# That build and the fuzz build ran beside the main tests (above); this
# stage is what was left of them when the tests ended.
etapa "compilaciones ASan/UBSan y fuzz (lo que quedaba)"
esperar_detras
if [ "$saneadores" != 0 ]; then
  etapa "pruebas ASan/UBSan"
  scripts/entorno-pruebas.sh ctest --preset asan-ubsan -j "$(nproc)"
fi

# The parsers of outside bytes under libFuzzer with ASan and UBSan.
etapa "fuzz"
# One wall-time budget for the stage, however many targets there are: each
# runs for its share of it on the cores there are, at least 5 and at most 20
# seconds (the seeds in fuzz/semillas/ let short runs start deep).
presupuesto=${SORVENIA_FUZZ_PRESUPUESTO:-150}
objetivos=$(ctest --test-dir build/fuzz -N | grep -c 'Test *#' || true)
segundos=$((presupuesto * $(nproc) / (objetivos > 0 ? objetivos : 1)))
segundos=$((segundos < 5 ? 5 : segundos > 20 ? 20 : segundos))
echo "Fuzz: $objetivos objetivos, $segundos s cada uno."
SORVENIA_FUZZ_SEGUNDOS=$segundos ctest --test-dir build/fuzz --output-on-failure -j "$(nproc)"
cd "$raiz"
