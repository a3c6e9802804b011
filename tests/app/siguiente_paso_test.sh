#!/usr/bin/env bash
# What scripts/run.sh tells the user once the application starts: «Conectar»
# only while no customer is signed in on the account site the preferences
# name (a record for another site does not count); a signed-in customer is
# greeted by name, and an unreadable file counts as nobody signed in.
#   siguiente_paso_test.sh <raíz del proyecto>
set -uo pipefail
raiz=$(realpath "$1")
trabajo=$(mktemp -d)
trap 'rm -rf "$trabajo"' EXIT
fallos=0

registro() { printf '%s' "$1" | base64 -w0; }
ana=$(registro '{"id":1,"nombre":"Ana Pérez","email":"ana@ana.example"}')

# case | preferences file | site | text that must appear | text that must not
casos=(
  "sin nadie|{\"servidor\":\"http://127.0.0.1:4100\"}|local|pulsa «Conectar» y conecta con «Cliente de prueba»|Ya has conectado"
  "cliente de la cuenta local|{\"servidor\":\"http://127.0.0.1:4100\",\"cliente@127.0.0.1\":\"$ana\"}|local|Ya has conectado como «Ana Pérez»|Conectar"
  "cliente de otro sitio|{\"servidor\":\"https://cuenta.example\",\"cliente@127.0.0.1\":\"$ana\"}|propio|conecta con tu cuenta de Sorvenia|Ya has conectado"
  "cliente del sitio propio|{\"servidor\":\"https://cuenta.example/\",\"cliente@cuenta.example\":\"$ana\"}|propio|Ya has conectado como «Ana Pérez»|Conectar"
  "registro ilegible|{\"servidor\":\"http://127.0.0.1:4100\",\"cliente@127.0.0.1\":\"no es base64 de JSON\"}|local|pulsa «Conectar»|Ya has conectado"
  "fichero roto|{no es JSON|local|pulsa «Conectar»|Ya has conectado"
)
for fila in "${casos[@]}"; do
  IFS='|' read -r caso contenido sitio debe noDebe <<<"$fila"
  printf '%s' "$contenido" >"$trabajo/preferencias.json"
  if ! salida=$(bash "$raiz/scripts/siguiente-paso.sh" "$trabajo/preferencias.json" "$sitio" 2>&1); then
    echo "FALLO [$caso]: el script ha fallado: $salida" >&2
    fallos=$((fallos + 1))
    continue
  fi
  if [[ "$salida" != *"$debe"* ]]; then
    echo "FALLO [$caso]: falta «$debe» en: $salida" >&2
    fallos=$((fallos + 1))
  fi
  if [[ "$salida" == *"$noDebe"* ]]; then
    echo "FALLO [$caso]: sobra «$noDebe» en: $salida" >&2
    fallos=$((fallos + 1))
  fi
done
[ "$fallos" -eq 0 ] && echo "siguiente_paso: todo bien"
exit "$((fallos > 0))"
