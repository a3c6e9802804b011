#!/usr/bin/env bash
# Runs one window test program on a virtual X display of its own, inside the
# tests' surroundings (scripts/entorno-pruebas.sh): a test that moves the
# pointer and types through the X server (XTest) reaches only its own
# windows, and no other test's window lies over them. Listing a program's
# tests needs no display.
#   pantalla_propia.sh <test program> [arguments...]
set -euo pipefail
case " $* " in
  *" --gtest_list_tests "*) exec "$@" ;;
esac
exec xvfb-run -a -s "-noreset -screen 0 1920x1080x24" "$@"
