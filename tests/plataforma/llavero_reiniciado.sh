#!/usr/bin/env bash
# Run under a bus of its own (dbus-run-session) with fresh XDG folders:
#   llavero_reiniciado.sh <secretos_programa>
# One secretos_programa process lives through two restarts of the keyring
# daemon (each opens the same "login" keyring again, unlocked): it stores and
# reads a key, the daemon is restarted, it reads; restarted again, it stores
# first, then reads. Prints each answer on a line of its own, with "--"
# where the daemon was restarted.
set -euo pipefail
secretos=$1
llavero="" programa=""
trap 'kill $llavero $programa 2>/dev/null || true; wait 2>/dev/null || true' EXIT

tiene_dueno() {
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null | grep -q true
}
# Waits until the name is owned (or not): asked while nobody owns it, the
# bus would start a daemon of its own by activation.
esperar_dueno() {
  local querido=$1
  for _ in $(seq 200); do
    if tiene_dueno; then [ "$querido" = si ] && return 0; else [ "$querido" = no ] && return 0; fi
    sleep 0.1
  done
  echo "el llavero no ha $( [ "$querido" = si ] && echo arrancado || echo terminado )" >&2
  exit 1
}
arrancar() {
  printf prueba | gnome-keyring-daemon --foreground --unlock --components=secrets >/dev/null 2>&1 &
  llavero=$!
  esperar_dueno si
}
reiniciar() {
  kill "$llavero"
  wait "$llavero" || true
  esperar_dueno no
  arrancar
  echo "--"
}

arrancar
coproc PROGRAMA { "$secretos" --ordenes; }
programa=$PROGRAMA_PID
orden() {
  echo "$*" >&"${PROGRAMA[1]}"
  local linea
  IFS= read -r linea <&"${PROGRAMA[0]}"
  echo "$linea"
}
orden guardar servicio-reinicio ana primera
orden leer servicio-reinicio ana
reiniciar
orden leer servicio-reinicio ana
reiniciar
orden guardar servicio-reinicio ana segunda
orden leer servicio-reinicio ana
# The end of its input ends the program.
exec {PROGRAMA[1]}>&-
wait "$programa"
