#!/usr/bin/env bash
# Builds and runs the benchmarks, printing our numbers as ratios to the
# peers they run beside. Not part of the test suite: once the plain tree is
# built it takes about twenty minutes on an 8-core machine (docs/MEDIDAS.md
# records the last whole run), of which banco_mcp alone takes two to four.
set -euo pipefail
cd "$(dirname "$0")/.."
# The window benchmarks keep GTK's OpenGL renderer (the one the application
# uses on the user's machine) unless the caller asks for another: the test
# surroundings would otherwise choose Cairo, and the figures would no longer
# compare with the ones recorded before.
export GSK_RENDERER="${GSK_RENDERER:-opengl}"

# Installs a Debian package only the benchmarks need, when its program is missing.
instalar_si_falta() {
  command -v "$1" >/dev/null && return
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y --no-install-recommends "$2"
  else sudo apt-get install -y --no-install-recommends "$2"; fi
}

if [ ! -f build/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build -G Ninja -DSORVENIA_WERROR=ON >/dev/null
fi
cmake --build build --target banco_mcp banco_lineas_agente banco_puente

# The MCP server: ours in this process, the reference as its child under Node.js.
build/bench/banco_mcp "$(command -v node)" build/interop/servidor_referencia.mjs

# A whole stdio session of the bridge, against cat and the SDK's stdio server.
build/bench/banco_puente build/tarvel-mcp "$(command -v node)" build/interop/servidor_referencia_stdio.mjs
# The running application's hub under wrk (Debian's package; only the
# benchmarks need it), with and without "Connection: keep-alive", beside the
# SDK's reference server.
instalar_si_falta wrk wrk
cmake --build build --target sorvenia-tarvel cuenta_local_programa
scripts/entorno-pruebas.sh bench/banco_hub_app.sh
# An agent's event line to the chat message on the editor page, under a display.
cmake --build build --target banco_chat_agente
scripts/entorno-pruebas.sh build/bench/banco_chat_agente
# The editor canvas at rest and under edits, 1 and 50 mesas; the 50-mesa
# design shown beside WebKitGTK's MiniBrowser showing the same documents.
cmake --build build --target banco_lienzo
scripts/entorno-pruebas.sh build/bench/banco_lienzo
# The application's start to its first painted page, and its idle memory,
# beside MiniBrowser opening the same page.
cmake --build build --target banco_arranque
scripts/entorno-pruebas.sh build/bench/banco_arranque
# A later start through scripts/run.sh, beside the two programs it runs
# started directly, in a home the script has set up once (that first run
# installs what the set-up installs, the application's own Node.js too).
cmake --build build --target banco_run
casa_run=$(mktemp -d)
HOME="$casa_run" XDG_CONFIG_HOME="$casa_run/.config" XDG_DATA_HOME="$casa_run/.local/share" \
  XDG_CACHE_HOME="$casa_run/.cache" scripts/run.sh --version >/dev/null
scripts/entorno-pruebas.sh build/bench/banco_run "$casa_run"
rm -rf "$casa_run"
# Opening a 50-mesa design from home until the canvas shows it, beside a
# bare WebKit view showing the same documents.
cmake --build build --target banco_abrir
scripts/entorno-pruebas.sh build/bench/banco_abrir
# The local account service's 200-design list, against the same bytes served
# plainly and the HTTP library's own compression.
cmake --build build --target banco_cuenta_local
build/bench/banco_cuenta_local
# The agents' output-line parsers, against JSON parsing of the same lines.
build/bench/banco_lineas_agente
# The reader of local JSON files, 1 MB and 16 MB of empty objects, against
# nlohmann's own parser building the same objects.
cmake --build build --target banco_json
build/bench/banco_json
# Cleaning an AI tool's answer of 64 KB to 4 MB, against a plain copy.
cmake --build build --target banco_limpiar
build/bench/banco_limpiar
# The servers screen's pseudo-terminal against a `script`-driven one.
cmake --build build --target banco_terminal
build/bench/banco_terminal
# The photo search's contact sheet, 12 and 30 photos, against montage.
cmake --build build --target banco_hoja
build/bench/banco_hoja
# The studio's player beside the chat against the same player on its own page.
cmake --build build --target banco_reproductor
scripts/entorno-pruebas.sh build/bench/banco_reproductor
# MP4 export of a 10 s 1080p animation, against ffmpeg encoding its frames from PNG files.
cmake --build build --target banco_video
scripts/entorno-pruebas.sh build/bench/banco_video
# The agents' capture against headless Chromium (Debian's package; only the
# benchmarks need it), the main loop during a tall capture, and memory.
instalar_si_falta chromium chromium
cmake --build build --target banco_captura
scripts/entorno-pruebas.sh build/bench/banco_captura "$(command -v chromium)"
