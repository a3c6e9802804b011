#!/usr/bin/env bash
# Runs one end-to-end test on a D-Bus session bus and a throwaway keyring of
# its own, so that such tests run side by side: the application is a single
# instance per session bus, and the signed-in key lives in the keyring.
# bench/banco_hub_app.sh runs each application it measures through it too.
# Listing a program's tests needs neither.
#   bus_propio.sh <test program> [arguments...]
set -euo pipefail
case " $* " in
  *" --gtest_list_tests "*) exec "$@" ;;
esac
propio=$(mktemp -d)
trap 'rm -rf "$propio"' EXIT
mkdir -p "$propio/runtime" "$propio/data"
chmod 700 "$propio/runtime"
# gnome-keyring keeps its control socket and its keyrings under these.
export XDG_RUNTIME_DIR="$propio/runtime" XDG_DATA_HOME="$propio/data"
unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK SORVENIA_LLAVERO_DESECHABLE || true
dbus-run-session -- "$(dirname "$(realpath "$0")")/../../../scripts/entorno-pruebas.sh" --dentro "$@"
