#!/usr/bin/env bash
# App projects («Probar», their tests) and the video studio need Node.js
# 22.13 or newer. When the system's node is older or missing, this installs
# the pinned one of dependencias-node/ (Node.js and npm from the npm
# registry) for the application alone, in
# ~/.local/share/SorveniaTarvel/node, where the application looks first for
# that work; the system's Node.js is left as it is. Nothing is done when the
# system's is new enough or the same pinned copy is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

destino="$HOME/.local/share/SorveniaTarvel/node"
propio="$destino/node_modules/.bin/node"

bastante_nuevo() {
  "$1" -e 'const [a, b] = process.versions.node.split(".").map(Number);
           process.exit(a > 22 || (a === 22 && b >= 13) ? 0 : 1)' 2>/dev/null
}

if command -v node >/dev/null 2>&1 && bastante_nuevo node; then
  echo "Node.js del sistema: $(node --version) (basta para las apps y el estudio de vídeo)."
  exit 0
fi
if [ -x "$propio" ] && bastante_nuevo "$propio" &&
   cmp -s dependencias-node/package-lock.json "$destino/package-lock.json"; then
  echo "Node.js propio de la aplicación: $("$propio" --version)."
  exit 0
fi

echo "Instalando Node.js $(sed -n 's/^ *"node": "\(.*\)",\{0,1\}$/\1/p' dependencias-node/package.json) para las apps y el estudio de vídeo (una sola vez: unos 200 MB y uno o dos minutos)…"
mkdir -p "$destino"
cp dependencias-node/package.json dependencias-node/package-lock.json "$destino/"
npm ci --prefix "$destino" --no-audit --no-fund --loglevel=error
bastante_nuevo "$propio" || { echo "No se ha podido instalar Node.js en $destino." >&2; exit 1; }
echo "Node.js propio de la aplicación: $("$propio" --version), en $destino."
