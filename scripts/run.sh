#!/usr/bin/env bash
# Sets up, builds and starts Sorvenia Code.
#
# The account site is the "servidor" preference. While none is set (or it
# is the local service this script set up last time), it points at the local
# account service cuenta-local, at an address of 127.0.0.1 recorded in
# ~/.local/share/SorveniaTarvel/cuenta-local/servidor, with its data beside
# it. The application itself starts that service when nothing answers there
# and stops it when it ends, so the desktop's menu entry works as this
# script does. Sign in there as its "Cliente de prueba".
set -euo pipefail
cd "$(dirname "$0")/.."
# npm runs for the build (the resources' front-end files); its notice that a
# newer npm exists is no step of ours, so npm does not look.
export npm_config_update_notifier=false

datos="$HOME/.local/share/SorveniaTarvel"
preferencias="${XDG_CONFIG_HOME:-$HOME/.config}/SorveniaTarvel/preferencias.json"
locales="$datos/cuenta-local"
sello="$datos/preparado"

# What the set-up below depends on: its scripts and pinned lockfiles, this
# checkout, the system's packages and Node.js, and that what it installed is
# still there. The same print as after the last set-up that went through
# means there is nothing to do: a later start goes straight to the build.
huella() {
  cat scripts/dependencias.sh scripts/node-propio.sh scripts/herramienta-video.sh scripts/instalar-escritorio.sh \
    dependencias-node/package-lock.json dependencias-video/package-lock.json packaging/es.sorvenia.tarvel.desktop.in \
    2>/dev/null | sha256sum
  pwd
  stat -c %Y /var/lib/dpkg/status 2>/dev/null || true
  local programa
  for programa in node npm; do
    programa=$(command -v "$programa" 2>/dev/null) && stat -L -c '%n %s %Y' "$programa" 2>/dev/null
  done
  for instalado in "$datos/node/node_modules/.bin/node" "$datos/hyperframes/node_modules/.bin/hyperframes" \
                   "${XDG_DATA_HOME:-$HOME/.local/share}/applications/es.sorvenia.tarvel.desktop"; do
    [ -e "$instalado" ] && echo "$instalado"
  done
  return 0
}

completo=1
if [ "$(cat "$sello" 2>/dev/null)" != "$(huella)" ]; then
  rm -f "$sello"
  scripts/dependencias.sh
  # App projects and the video studio need a newer Node.js than some
  # systems ship: the application gets its own where the system's is older.
  scripts/node-propio.sh
  # The video studio's tool, fetched now rather than on its first opening.
  # Without a network the rest still starts: the studio then fetches it
  # itself, and the next start tries again.
  if ! scripts/herramienta-video.sh; then
    echo "No se ha podido instalar la herramienta de vídeo ahora; el estudio la descargará al abrirlo." >&2
    completo=0
  fi
fi
# Only what starts here: the application (with its resources and the bridge
# it installs) and the local account service; the tests are not built.
scripts/compilar.sh sorvenia-tarvel cuenta_local_programa
if [ ! -e "$sello" ]; then
  # The browser hands the sign-in back through the desktop's handler of
  # "sorvenia-tarvel:" addresses.
  scripts/instalar-escritorio.sh build/sorvenia-tarvel
  if [ "$completo" = 1 ]; then
    mkdir -p "$datos"
    huella >"$sello"
  fi
fi

# Reads or sets one text of the preferences file (a JSON object, replaced
# atomically, owner-only like the application writes it).
preferencia() {
  node -e '
    const fs = require("fs"), path = require("path");
    const [archivo, clave, valor] = process.argv.slice(1);
    let datos = {};
    try { datos = JSON.parse(fs.readFileSync(archivo, "utf8")); } catch {}
    if (datos === null || typeof datos !== "object" || Array.isArray(datos)) datos = {};
    if (valor === undefined) { if (typeof datos[clave] === "string") process.stdout.write(datos[clave]); process.exit(0); }
    datos[clave] = valor;
    fs.mkdirSync(path.dirname(archivo), { recursive: true, mode: 0o700 });
    const temporal = archivo + ".run-" + process.pid;
    fs.writeFileSync(temporal, JSON.stringify(datos, null, 2) + "\n", { mode: 0o600 });
    fs.renameSync(temporal, archivo);
  ' "$preferencias" "$@"
}

# A port of 127.0.0.1 free now, for the local service's first address.
puerto_libre() {
  node -e 'const s = require("net").createServer();
           s.listen(0, "127.0.0.1", () => { process.stdout.write(String(s.address().port)); s.close(); });'
}

servidor=$(preferencia servidor)
anotada=$(cat "$locales/servidor" 2>/dev/null || true)
if [ -z "$servidor" ] || [ "$servidor" = "$anotada" ]; then
  if [ -z "$anotada" ]; then
    mkdir -p "$locales"
    chmod 700 "$locales"
    anotada="http://127.0.0.1:$(puerto_libre)"
    echo "$anotada" >"$locales/servidor"
  fi
  [ "$servidor" = "$anotada" ] || preferencia servidor "$anotada"
  echo "Cuenta local: $anotada"
  sitio=local
else
  sitio=propio
fi
# A Sorvenia Code already running owns its name on the session bus: this
# start then hands over to it and ends. Without a bus to ask, it is not.
dueno=$(timeout 10 gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
          --method org.freedesktop.DBus.NameHasOwner es.sorvenia.tarvel 2>/dev/null || true)
if [ "$dueno" = "(true,)" ]; then instancia=abierta; else instancia=nueva; fi
# What to do next, printed beside the program's start rather than before it;
# it depends on the program's arguments, as the program's start does.
scripts/siguiente-paso.sh "$preferencias" "$sitio" "$instancia" "$@" &

exec build/sorvenia-tarvel "$@"
