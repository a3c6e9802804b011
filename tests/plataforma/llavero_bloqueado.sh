#!/usr/bin/env bash
# Run under a bus of its own (dbus-run-session) with fresh XDG folders:
#   llavero_bloqueado.sh <secretos_programa> <contestador_llavero> <respuesta> [leer|guardar|crear]
# Leaves a key in a "login" keyring, starts the keyring daemon again as a new
# login that did not unlock it would, with its prompts going to the stand-in
# user, and reads the key (or stores another). "crear" leaves no keyring at
# all and stores a key, which asks for a new keyring's password. Prints
# whether the collection is locked, what the operation printed, the
# stand-in's report, and whether the collection is locked now.
set -euo pipefail
secretos=$1 contestador=$2 respuesta=$3 operacion=${4:-leer}
trabajo=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$trabajo"' EXIT

tiene_dueno() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true
}
# Waits for the daemon to own its name: asked earlier, the bus would start
# another daemon by activation, one that prompts elsewhere.
esperar_llavero() {
  for _ in $(seq 100); do
    tiene_dueno && return 0
    sleep 0.1
  done
  echo "el llavero no ha arrancado" >&2
  exit 1
}
# Whether the default keyring is locked, or that there is none.
bloqueado() {
  local coleccion respuesta
  coleccion=$(gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
    --method org.freedesktop.Secret.Service.ReadAlias default 2>/dev/null |
    sed -n "s/^(objectpath '\(.*\)',)$/\1/p")
  if [ -z "$coleccion" ] || [ "$coleccion" = / ] ||
     ! respuesta=$(gdbus call --session --dest org.freedesktop.secrets --object-path "$coleccion" \
       --method org.freedesktop.DBus.Properties.Get org.freedesktop.Secret.Collection Locked 2>/dev/null); then
    echo "llavero: ninguno"
    return
  fi
  grep -q true <<<"$respuesta" && echo "bloqueado: si" || echo "bloqueado: no"
}

if [ "$operacion" != crear ]; then
printf prueba | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
primero=$!
esperar_llavero
"$secretos" guardar servicio-bloqueo ana clave-guardada >"$trabajo/guardado"
grep -qx ok "$trabajo/guardado" || { cat "$trabajo/guardado" >&2; exit 1; }
kill "$primero"
wait "$primero" || true
for _ in $(seq 100); do tiene_dueno || break; sleep 0.1; done
fi

"$contestador" "$respuesta" >"$trabajo/contestador" &
pids+=($!)
for _ in $(seq 100); do [ -s "$trabajo/contestador" ] && break; sleep 0.1; done
nombre=$(head -n 1 "$trabajo/contestador")
GNOME_KEYRING_TEST_PROMPTER=$nombre gnome-keyring-daemon --foreground --components=secrets >/dev/null 2>&1 &
pids+=($!)
esperar_llavero
bloqueado
if [ "$operacion" != leer ]; then
  "$secretos" guardar servicio-bloqueo ana clave-nueva
else
  "$secretos" leer servicio-bloqueo ana
fi
for _ in $(seq 50); do [ "$(wc -l <"$trabajo/contestador")" -ge 2 ] && break; sleep 0.1; done
sed -n 2p "$trabajo/contestador"
bloqueado
