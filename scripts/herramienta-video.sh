#!/usr/bin/env bash
# Installs the video studio's tool, the version the application pins
# (dependencias-video/), for the application alone in
# ~/.local/share/SorveniaTarvel/hyperframes, so that the studio's first
# opening does not wait for a download and its commands never ask the
# package registry again. Runs on the application's own Node.js when
# scripts/node-propio.sh installed one. Nothing is done when the same pinned
# copy is already there. Install scripts stay off: the tool needs none (its
# bundler finds its platform binary among the lockfile's packages), so
# nothing runs or is fetched outside what the lockfile's integrity checks.
set -euo pipefail
cd "$(dirname "$0")/.."

datos="$HOME/.local/share/SorveniaTarvel"
destino="$datos/hyperframes"
# The application's copies are kept where no other account can pass: only
# there does the application trust its record of a clean check of a copy
# instead of checking every file again at each start.
mkdir -p "$datos" && chmod 700 "$datos"
[ -x "$datos/node/node_modules/.bin/node" ] && export PATH="$datos/node/node_modules/.bin:$PATH"

if [ -x "$destino/node_modules/.bin/hyperframes" ] &&
   cmp -s dependencias-video/package-lock.json "$destino/package-lock.json"; then
  echo "Herramienta de vídeo: ya instalada."
  exit 0
fi
echo "Instalando la herramienta de vídeo del estudio (una sola vez: uno o dos minutos)…"
mkdir -p "$destino"
cp dependencias-video/package.json dependencias-video/package-lock.json "$destino/"
# Files no other account may change, whatever the user's umask: the
# application refuses to run a copy that others could have written.
(umask 022 && npm ci --prefix "$destino" --ignore-scripts --no-audit --no-fund --loglevel=error)
echo "Herramienta de vídeo instalada en $destino."
