#!/usr/bin/env bash
# Prints what to do once the application is up, for scripts/run.sh, true for
# each way that start goes:
#   siguiente-paso.sh <preferencias.json> <local|propio> <nueva|abierta> [argumento...]
# "local": the account site is the local service run.sh started, whose
# customer is "Cliente de prueba". "abierta": Sorvenia Code was already
# running, so this start hands its arguments over to it and ends: its window
# comes forward and, for a signed-in customer, shows what they ask. The
# arguments are the program's: "--help", "-h" and "--version" answer on the
# console and end with no window, and a template that does not exist or
# "--abrir" with no id is refused before any window, so nothing is printed;
# "--servidores", "--nuevo" and "--abrir <id>" choose the screen a signed-in
# customer sees. Sign in only while no customer is signed in on the account
# site the preferences name; a signed-in customer is greeted by name instead.
set -euo pipefail
preferencias=$1
sitio=$2
instancia=$3
shift 3

# The page-size templates "--nuevo" takes, as the program's table lists them
# (src/navegacion/plantilla.cpp).
plantillas=" web webmovil escritorio tableta movil redes presentacion aplicacion appmovil "

# Whether the program's arguments hold `$1`; the value of its first
# occurrence, as the program reads it: the argument after it, unless that
# one is an option itself.
tiene() {
  local buscado=$1 argumento
  shift
  for argumento in "$@"; do [ "$argumento" = "$buscado" ] && return 0; done
  return 1
}
valor() {
  local buscado=$1
  shift
  while [ $# -gt 0 ]; do
    if [ "$1" = "$buscado" ]; then
      [ $# -gt 1 ] && [ -n "$2" ] && [[ "$2" != -* ]] && printf '%s' "$2" && return 0
      return 1
    fi
    shift
  done
  return 1
}

if tiene --help "$@" || tiene -h "$@" || tiene --version "$@"; then
  exit 0
fi
# Refused by the program, which says why and ends.
if tiene --nuevo "$@"; then
  plantilla=$(valor --nuevo "$@" || echo escritorio)
  [[ "$plantillas" == *" $plantilla "* ]] || exit 0
fi
if tiene --abrir "$@" && ! valor --abrir "$@" >/dev/null; then
  exit 0
fi

# The screen the window shows a signed-in customer, in the order the
# program weighs its arguments; "tus diseños" when they ask for none.
if tiene --servidores "$@"; then
  pantalla="tus servidores"
elif tiene --nuevo "$@"; then
  pantalla="un diseño nuevo"
elif tiene --abrir "$@"; then
  pantalla="el diseño que has pedido, si está en tu cuenta"
else
  pantalla="tus diseños"
fi

# The signed-in customer's name, from the record the application keeps in
# the preferences under "cliente@<host of servidor>" (Base64 of its JSON);
# nothing when there is none or it cannot be read.
cliente=$(node -e '
  const fs = require("fs");
  let datos = {};
  try { datos = JSON.parse(fs.readFileSync(process.argv[1], "utf8")); } catch {}
  if (datos === null || typeof datos !== "object") process.exit(0);
  let host = "";
  try { host = new URL(String(datos.servidor)).hostname.replace(/^\[(.*)\]$/, "$1"); } catch { process.exit(0); }
  const registro = datos["cliente@" + host];
  if (typeof registro !== "string") process.exit(0);
  try {
    const c = JSON.parse(Buffer.from(registro, "base64").toString("utf8"));
    if (c && typeof c.nombre === "string" && c.nombre) process.stdout.write(c.nombre);
    else if (c && typeof c.email === "string") process.stdout.write(c.email);
  } catch {}
' "$preferencias")

# The running window does what the arguments ask only for a signed-in
# customer, as at its own start.
if [ "$instancia" = abierta ]; then
  if [ -n "$cliente" ] && [ "$pantalla" != "tus diseños" ]; then
    echo "Sorvenia Code ya estaba abierto: su ventana pasa al frente y muestra $pantalla."
  else
    echo "Sorvenia Code ya estaba abierto: su ventana pasa al frente tal como estaba."
  fi
  exit 0
fi

# Said while the program starts: the window may not be up yet, and should
# it never open (no display), the program says why.
if [ -n "$cliente" ]; then
  echo "Ya has conectado como «$cliente»: cuando se abra la ventana, verás $pantalla."
  exit 0
fi
if [ "$sitio" = local ]; then
  echo "Siguiente paso: cuando se abra la ventana, pulsa «Conectar» y conecta con «Cliente de prueba» en la página que se abre."
else
  echo "Siguiente paso: cuando se abra la ventana, pulsa «Conectar» y conecta con tu cuenta de Sorvenia en la página que se abre."
fi
echo "Si no se abre ningún navegador, la ventana muestra el enlace: cópialo y ábrelo en un navegador de este ordenador."
