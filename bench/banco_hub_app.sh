#!/usr/bin/env bash
# The hub of the running application under a standard load generator: wrk
# (2 threads, 50 connections) posting an MCP "ping" (bench/banco_hub_app.lua)
# to the plain build's application, started as a person's first start is
# (a fresh home whose preferences name the local account service, as
# scripts/run.sh sets them), against the official MCP SDK's reference server
# (bench/servidor_referencia.mjs under Node.js) under the same wrk script.
# Each server gets two kinds of run: as wrk sends by default (HTTP/1.1, no
# Connection header: a server that keeps such connections serves every
# request of a wrk connection on it) and with "Connection: keep-alive" said.
# The servers take turns, run after run, for a few rounds. It prints every
# run (requests/s, p50 and p99 latency, wrk's errors, the load average when
# it began), then the medians and the ratio of ours to the SDK's.
#
# An older build of the application, given by path, runs in the same turns,
# so that a change can be compared with what it replaced in the same run.
# Each application runs on a session bus and keyring of its own (the
# application is one instance per bus), so both stay up for the whole run.
#
# Run under a display, from the checkout, once build/sorvenia-tarvel,
# build/cuenta-local and the SDK (build/interop) are built (bench/correr.sh
# does it all):
#   scripts/entorno-pruebas.sh bench/banco_hub_app.sh [older sorvenia-tarvel]
# BANCO_SEGUNDOS (10) is each run's length, BANCO_RONDAS (3) the rounds.
set -euo pipefail
programas=(build/sorvenia-tarvel)
if [ $# -gt 0 ]; then programas+=("$(realpath "$1")"); fi
cd "$(dirname "$0")/.."

segundos=${BANCO_SEGUNDOS:-10}
rondas=${BANCO_RONDAS:-3}
guion=bench/banco_hub_app.lua
referencia=build/interop/servidor_referencia.mjs

falta() {
  echo "banco_hub_app: $*" >&2
  exit 2
}
[ -n "${DISPLAY:-}" ] || falta "hace falta una pantalla: scripts/entorno-pruebas.sh bench/banco_hub_app.sh [programa anterior]"
command -v wrk >/dev/null || falta "falta wrk (paquete de Debian wrk; bench/correr.sh lo instala)"
command -v node >/dev/null || falta "falta Node.js"
[ -f "$referencia" ] || falta "falta $referencia (lo instala cmake --build build --target sdk_mcp_node)"
for p in "${programas[@]}"; do [ -x "$p" ] || falta "no existe el programa $p"; done

carpeta=$(mktemp -d /tmp/banco_hub_app-XXXXXX)
grupos=()       # the process group of each application's bus, started with setsid
aplicaciones=() # each application's pid, once its hub is found
pid_referencia=""
pid_wrk=""

# Every application quits as it does on SIGTERM (stopping the children it
# started), which ends its bus; whatever of a bus is left after a while is
# killed. The SDK's server also ends when its standard input does.
limpiar() {
  set +e
  trap - INT TERM
  [ -n "$pid_wrk" ] && kill "$pid_wrk" 2>/dev/null
  [ -n "$pid_referencia" ] && kill "$pid_referencia" 2>/dev/null
  for pid in "${aplicaciones[@]}"; do kill -TERM "$pid" 2>/dev/null; done
  for grupo in "${grupos[@]}"; do
    for _ in $(seq 100); do vivo "$grupo" || break; sleep 0.2; done
    kill -TERM -- "-$grupo" 2>/dev/null
    sleep 0.5
    vivo "$grupo" && kill -KILL -- "-$grupo" 2>/dev/null
    wait "$grupo" 2>/dev/null
  done
  [ -n "$pid_referencia" ] && wait "$pid_referencia" 2>/dev/null
  rm -rf "$carpeta"
}
trap limpiar EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Whether a process group still has a process that is not a zombie.
vivo() {
  ps -eo pgid=,stat= | awk -v g="$1" '$1 == g && $2 !~ /^Z/ { hay = 1 } END { exit !hay }'
}

carga() { cut -d' ' -f1 /proc/loadavg; }

puerto_libre() {
  node -e 'const s = require("net").createServer();
           s.listen(0, "127.0.0.1", () => { process.stdout.write(String(s.address().port)); s.close(); });'
}

# Starts application number $1 (program $2) in a home of its own and waits
# for its hub; sets puerto[$1], token[$1] and appends to aplicaciones.
declare -A puerto token
arrancar() {
  local n=$1 programa=$2 casa="$carpeta/app$1"
  local datos="$casa/home/.local/share/SorveniaTarvel"
  mkdir -p "$casa"/{config/SorveniaTarvel,cache} "$datos/cuenta-local"
  chmod 700 "$datos/cuenta-local"
  local servidor
  servidor="http://127.0.0.1:$(puerto_libre)"
  echo "$servidor" >"$datos/cuenta-local/servidor"
  (umask 077 && printf '{"servidor": "%s"}\n' "$servidor" >"$casa/config/SorveniaTarvel/preferencias.json")
  HOME="$casa/home" XDG_CONFIG_HOME="$casa/config" XDG_CACHE_HOME="$casa/cache" \
    setsid tests/apoyo/e2e/bus_propio.sh "$programa" >"$casa/salida.txt" 2>&1 </dev/null &
  grupos+=("$!")
  local conexion="$datos/mcp.json" leida=""
  for _ in $(seq 600); do
    if [ -s "$conexion" ]; then
      leida=$(node -e 'const c = JSON.parse(require("fs").readFileSync(process.argv[1], "utf8"));
                       process.stdout.write(c.puerto + " " + c.token)' "$conexion") && break
    fi
    vivo "${grupos[-1]}" || break
    sleep 0.1
  done
  if [ -z "$leida" ]; then
    echo "banco_hub_app: $programa no ha abierto su servidor MCP; lo que ha dicho:" >&2
    tail -n 40 "$casa/salida.txt" >&2
    exit 1
  fi
  puerto[$n]=${leida% *}
  token[$n]=${leida#* }
  local pid
  pid=$(ss -Hltnp "sport = :${puerto[$n]}" | grep -o 'pid=[0-9]*' | head -n 1 | cut -d= -f2)
  aplicaciones+=("$pid")
  echo "app$n: $programa, hub en 127.0.0.1:${puerto[$n]}, proceso $pid"
}

# A server's address and the token wrk sends it: "app<n>" or "sdk".
url() { if [ "$1" = sdk ]; then echo "http://127.0.0.1:$puerto_sdk/mcp"; else echo "http://127.0.0.1:${puerto[${1#app}]}/mcp"; fi; }
ficha() { if [ "$1" = sdk ]; then echo ""; else echo "${token[${1#app}]}"; fi; }
# wrk in the background, its output in $carpeta/wrk.txt: a foreground wrk
# would take a Ctrl+C itself, print its figures and exit 0, and bash would
# carry on with the next run; waiting here, the trap runs at once and the
# cleanup stops wrk.
correr_wrk() {
  wrk "$@" >"$carpeta/wrk.txt" &
  pid_wrk=$!
  wait "$pid_wrk"
  pid_wrk=""
}

# One wrk run against server $1 ("app<n>" or "sdk"); $2 is 1 for an explicit
# keep-alive. Appends "<server> <kind> <req/s> <p50> <p99> <errors...> <load>"
# to the results and prints it.
medir() {
  local antes linea _ rps p50 p99 conexion lectura escritura tiempo estado
  antes=$(carga)
  BANCO_TOKEN=$(ficha "$1") BANCO_MANTENER=$2 correr_wrk -t2 -c50 -d"${segundos}s" --latency -s "$guion" "$(url "$1")"
  linea=$(grep '^RESULTADO ' "$carpeta/wrk.txt") || { echo "banco_hub_app: wrk no ha medido $1" >&2; exit 1; }
  read -r _ rps p50 p99 conexion lectura escritura tiempo estado <<<"$linea"
  echo "$1 $2 $rps $p50 $p99 $conexion $lectura $escritura $tiempo $estado $antes" >>"$carpeta/resultados"
  awk -v s="$1" -v m="$2" -v rps="$rps" -v p50="$p50" -v p99="$p99" -v carga="$antes" \
    -v e="$conexion $lectura $escritura $tiempo $estado" '
    BEGIN {
      split(e, n, " "); total = n[1] + n[2] + n[3] + n[4] + n[5]
      errores = total ? sprintf("%d (conexión %d, lectura %d, escritura %d, tiempo %d, estado no 2xx %d)",
                                total, n[1], n[2], n[3], n[4], n[5]) : "0"
      printf "  %-5s %-12s %9d req/s  p50 %8.3f ms  p99 %8.3f ms  errores %s  (carga %s)\n", s,
        m ? "keep-alive" : "por omisión", rps, p50 / 1000, p99 / 1000, errores, carga
    }'
}

# Before measuring, every server answers the very request wrk sends with the
# ping's result; a wrong answer stops the benchmark instead of passing for a
# fast request.
comprobar() {
  local linea _ total malas primera
  BANCO_COMPROBAR=1 BANCO_TOKEN=$(ficha "$1") correr_wrk -t1 -c1 -d1s -s "$guion" "$(url "$1")"
  linea=$(grep '^COMPROBADO ' "$carpeta/wrk.txt") || true
  read -r _ total malas primera <<<"$linea"
  if [ "${total:-0}" = 0 ] || [ "$malas" != 0 ]; then
    echo "banco_hub_app: $1 no contesta bien al ping (${total:-0} respuestas, ${malas:-?} mal): ${primera:-}" >&2
    exit 1
  fi
}

carga_inicial=$(carga)
coproc SDK { exec node "$referencia"; }
pid_referencia=$SDK_PID
read -r -t 30 palabra puerto_sdk <&"${SDK[0]}" || true
[ "${palabra:-}" = PUERTO ] || falta "el servidor de referencia no ha dicho su puerto"
echo "sdk: $referencia, en 127.0.0.1:$puerto_sdk, proceso $pid_referencia"
servidores=()
for i in "${!programas[@]}"; do
  arrancar "$i" "${programas[$i]}"
  servidores+=("app$i")
done
servidores+=(sdk)
for s in "${servidores[@]}"; do comprobar "$s"; done
# The applications' first page settles, and every server has served a
# short unmeasured run of the same load, before the first measured run.
sleep 5
for s in "${servidores[@]}"; do
  BANCO_TOKEN=$(ficha "$s") correr_wrk -t2 -c50 -d2s -s "$guion" "$(url "$s")"
done

echo
echo "wrk -t2 -c50 -d${segundos}s, ping de MCP; $rondas rondas, los servidores por turnos:"
for ronda in $(seq "$rondas"); do
  echo "ronda $ronda"
  for mantener in 0 1; do
    for s in "${servidores[@]}"; do medir "$s" "$mantener"; done
  done
done
carga_final=$(carga)

# Medians over the rounds, errors summed, and the ratios of requests/s.
echo
echo "Medianas de $rondas rondas (app0: build/sorvenia-tarvel${programas[1]:+; app1: ${programas[1]}}):"
awk -v servidores="${servidores[*]}" '
  function mediana(lista,   v, n, i, j, t) {
    n = split(lista, v, " ")
    for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; j--) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return v[int((n + 1) / 2)]
  }
  { k = $1 " " $2; rps[k] = rps[k] " " $3; p50[k] = p50[k] " " $4; p99[k] = p99[k] " " $5
    err[k] += $6 + $7 + $8 + $9 + $10 }
  END {
    ns = split(servidores, s, " ")
    for (m = 0; m <= 1; m++) {
      printf "%s\n", m ? "con Connection: keep-alive" : "como wrk envía por omisión (sin cabecera Connection)"
      for (i = 1; i <= ns; i++) {
        k = s[i] " " m; r[s[i]] = mediana(rps[k])
        printf "  %-5s %9.0f req/s  p50 %8.3f ms  p99 %8.3f ms  errores %d\n", s[i], r[s[i]],
          mediana(p50[k]) / 1000, mediana(p99[k]) / 1000, err[k]
      }
      for (i = 1; i < ns; i++) printf "  %s / sdk (req/s): %.2fx\n", s[i], r[s[i]] / (r["sdk"] > 0 ? r["sdk"] : 1)
      if (ns > 2) printf "  app0 / app1 (req/s): %.2fx\n", r["app0"] / (r["app1"] > 0 ? r["app1"] : 1)
    }
  }' "$carpeta/resultados"
echo "carga media (1 min): $carga_inicial antes, $carga_final después"
