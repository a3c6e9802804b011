#!/usr/bin/env bash
# Prints what to do once the application is up, for scripts/run.sh: sign in
# only while no customer is signed in on the account site the preferences
# name; a signed-in customer is greeted by name instead.
#   siguiente-paso.sh <preferencias.json> <local|propio>
# "local": the account site is the local service run.sh started, whose
# customer is "Cliente de prueba".
set -euo pipefail
preferencias=$1
sitio=$2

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

if [ -n "$cliente" ]; then
  echo "Ya has conectado como «$cliente»: la ventana se abre con tus diseños."
  exit 0
fi
if [ "$sitio" = local ]; then
  echo "Siguiente paso: pulsa «Conectar» y conecta con «Cliente de prueba» en la página que se abre."
else
  echo "Siguiente paso: pulsa «Conectar» y conecta con tu cuenta de Sorvenia en la página que se abre."
fi
echo "Si no se abre ningún navegador, la ventana muestra el enlace: cópialo y ábrelo en un navegador de este ordenador."
