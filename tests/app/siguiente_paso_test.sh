#!/usr/bin/env bash
# What scripts/run.sh tells the user once the application starts, true for
# each way the start goes: «Conectar» only while no customer is signed in on
# the account site the preferences name (a record for another site does not
# count), said as what to do once the window opens; a signed-in customer is
# greeted by name and told which screen the window opens on; nothing when the
# program only answers on the console (its version, its help) or refuses its
# arguments, and opens no window; and, with Sorvenia Code already running,
# that its window comes forward, showing what the arguments ask for a
# signed-in customer. An unreadable file counts as nobody signed in. Then
# run.sh itself, in a copy of the tree whose set-up, build and program are
# stand-ins.
#   siguiente_paso_test.sh <raíz del proyecto>
set -uo pipefail
raiz=$(realpath "$1")
trabajo=$(mktemp -d)
trap 'rm -rf "$trabajo"' EXIT
fallos=0

registro() { printf '%s' "$1" | base64 -w0; }
ana=$(registro '{"id":1,"nombre":"Ana Pérez","email":"ana@ana.example"}')
local_sin="{\"servidor\":\"http://127.0.0.1:4100\"}"
local_ana="{\"servidor\":\"http://127.0.0.1:4100\",\"cliente@127.0.0.1\":\"$ana\"}"

# Checks `salida` of case `caso`: it holds `debe` ("" asks for no output at
# all) and not `noDebe`.
comprobar() {
  local caso=$1 salida=$2 debe=$3 noDebe=$4
  if [ -z "$debe" ] && [ -n "$salida" ]; then
    echo "FALLO [$caso]: no debía decir nada y ha dicho: $salida" >&2
    fallos=$((fallos + 1))
  elif [[ "$salida" != *"$debe"* ]]; then
    echo "FALLO [$caso]: falta «$debe» en: $salida" >&2
    fallos=$((fallos + 1))
  fi
  if [ -n "$noDebe" ] && [[ "$salida" == *"$noDebe"* ]]; then
    echo "FALLO [$caso]: sobra «$noDebe» en: $salida" >&2
    fallos=$((fallos + 1))
  fi
}

# case | preferences file | site | instance | program's arguments | text that must appear | text that must not
casos=(
  "sin nadie|$local_sin|local|nueva||cuando se abra la ventana, pulsa «Conectar» y conecta con «Cliente de prueba»|Ya has conectado"
  "cliente de la cuenta local|$local_ana|local|nueva||Ya has conectado como «Ana Pérez»: cuando se abra la ventana, verás tus diseños.|Conectar"
  "cliente de otro sitio|{\"servidor\":\"https://cuenta.example\",\"cliente@127.0.0.1\":\"$ana\"}|propio|nueva||conecta con tu cuenta de Sorvenia|Ya has conectado"
  "cliente del sitio propio|{\"servidor\":\"https://cuenta.example/\",\"cliente@cuenta.example\":\"$ana\"}|propio|nueva||Ya has conectado como «Ana Pérez»|Conectar"
  "registro ilegible|{\"servidor\":\"http://127.0.0.1:4100\",\"cliente@127.0.0.1\":\"no es base64 de JSON\"}|local|nueva||pulsa «Conectar»|Ya has conectado"
  "fichero roto|{no es JSON|local|nueva||pulsa «Conectar»|Ya has conectado"
  # The program prints and ends: no window opens, so no step is given.
  "versión|$local_sin|local|nueva|--version|||"
  "versión con cliente|$local_ana|local|nueva|--servidores --version||"
  "ayuda|$local_ana|local|nueva|--help||"
  "ayuda corta|$local_sin|propio|nueva|--nuevo -h||"
  "versión con otra abierta|$local_ana|local|abierta|--version||"
  # The screen the window opens on, weighed as the program does.
  "servidores|$local_ana|local|nueva|--servidores|cuando se abra la ventana, verás tus servidores.|tus diseños"
  "servidores antes que nuevo|$local_ana|local|nueva|--nuevo --servidores|verás tus servidores.|diseño nuevo"
  "nuevo|$local_ana|local|nueva|--nuevo web|verás un diseño nuevo.|tus diseños"
  "nuevo antes que abrir|$local_ana|local|nueva|--abrir 42 --nuevo|verás un diseño nuevo.|pedido"
  "abrir|$local_ana|local|nueva|--abrir 42|verás el diseño que has pedido, si está en tu cuenta.|tus diseños"
  "opción sin cliente|$local_sin|local|nueva|--servidores|pulsa «Conectar»|servidores"
  # Refused by the program, which says why and opens no window.
  "abrir sin identificador|$local_ana|local|nueva|--abrir||"
  "abrir seguido de otra opción|$local_ana|local|nueva|--abrir --servidores||"
  "plantilla que no existe|$local_ana|local|nueva|--nuevo nada||"
  "plantilla que no existe, ya abierta|$local_ana|local|abierta|--nuevo nada||"
  "nuevo seguido de otra opción|$local_ana|local|nueva|--nuevo --abrir 42|verás un diseño nuevo.|pedido"
  # Already running: this start hands over to it and its window comes
  # forward, showing what the arguments ask for a signed-in customer.
  "ya abierta|$local_sin|local|abierta||Sorvenia Code ya estaba abierto: su ventana pasa al frente tal como estaba.|Conectar"
  "ya abierta con cliente|$local_ana|local|abierta||su ventana pasa al frente tal como estaba.|muestra"
  "ya abierta con opción|$local_ana|local|abierta|--servidores|Sorvenia Code ya estaba abierto: su ventana pasa al frente y muestra tus servidores.|tal como estaba"
  "ya abierta con abrir|$local_ana|local|abierta|--abrir 42|su ventana pasa al frente y muestra el diseño que has pedido, si está en tu cuenta.|Ya has conectado"
  "ya abierta con opción sin cliente|$local_sin|local|abierta|--nuevo movil|su ventana pasa al frente tal como estaba.|diseño nuevo"
)
for fila in "${casos[@]}"; do
  IFS='|' read -r caso contenido sitio instancia argumentos debe noDebe <<<"$fila"
  printf '%s' "$contenido" >"$trabajo/preferencias.json"
  # shellcheck disable=SC2086 # the arguments are words of the table
  if ! salida=$(bash "$raiz/scripts/siguiente-paso.sh" "$trabajo/preferencias.json" "$sitio" "$instancia" $argumentos 2>&1); then
    echo "FALLO [$caso]: el script ha fallado: $salida" >&2
    fallos=$((fallos + 1))
    continue
  fi
  comprobar "$caso" "$salida" "$debe" "$noDebe"
done

# Every option the program answers on the console (its list is in
# src/navegacion/consola.cpp) makes the hint say nothing.
mapfile -t consola < <(grep -o 'Argumentos::contiene(argumentos, "[^"]*")' "$raiz/src/navegacion/consola.cpp" |
  cut -d'"' -f2 | sort -u)
if [ "${#consola[@]}" -lt 3 ]; then
  echo "FALLO: no se han encontrado las opciones de consola en src/navegacion/consola.cpp" >&2
  fallos=$((fallos + 1))
fi
printf '%s' "$local_ana" >"$trabajo/preferencias.json"
for opcion in "${consola[@]}"; do
  salida=$(bash "$raiz/scripts/siguiente-paso.sh" "$trabajo/preferencias.json" local nueva "$opcion" 2>&1)
  comprobar "opción de consola $opcion" "$salida" "" ""
done

# The templates the hint accepts are the program's table.
tabla=$(grep -o '^ *{"[a-z]*", "' "$raiz/src/navegacion/plantilla.cpp" | cut -d'"' -f2 | tr '\n' ' ')
guion=$(grep -o '^plantillas=" [a-z ]* "' "$raiz/scripts/siguiente-paso.sh" | cut -d'"' -f2)
if [ -z "$tabla" ] || [ " $tabla" != "$guion" ]; then
  echo "FALLO: las plantillas de siguiente-paso.sh («$guion») no son las del programa («$tabla»)" >&2
  fallos=$((fallos + 1))
fi

# run.sh in a copy of the tree: its set-up and build do nothing, the program
# answers «--version» as the real one does and otherwise stands for an open
# window, and a stand-in gdbus says whether the session bus knows a running
# Sorvenia Code. What the user reads must fit how the start went.
arbol="$trabajo/arbol"
mkdir -p "$arbol/scripts" "$arbol/build" "$trabajo/bin"
cp "$raiz/scripts/run.sh" "$raiz/scripts/siguiente-paso.sh" "$arbol/scripts/"
# The files whose print tells run.sh whether to set up again.
for fichero in dependencias-node/package-lock.json dependencias-video/package-lock.json \
               packaging/es.sorvenia.tarvel.desktop.in; do
  mkdir -p "$arbol/$(dirname "$fichero")"
  cp "$raiz/$fichero" "$arbol/$fichero"
done
for guion in dependencias node-propio herramienta-video compilar instalar-escritorio; do
  printf '#!/bin/sh\nexit 0\n' >"$arbol/scripts/$guion.sh"
done
cat >"$arbol/build/sorvenia-tarvel" <<'PROGRAMA'
#!/bin/sh
for a in "$@"; do [ "$a" = --version ] && { echo "Sorvenia Code 1.0 (compilación 1)"; exit 0; }; done
echo "(ventana del programa)"
PROGRAMA
chmod +x "$arbol"/scripts/*.sh "$arbol/build/sorvenia-tarvel"

# case | bus's answer | run.sh's arguments | text that must appear | text that must not
arranques=(
  "run.sh --version|(false,)|--version|Sorvenia Code 1.0 (compilación 1)|ventana"
  "run.sh|(false,)||Siguiente paso: cuando se abra la ventana, pulsa «Conectar» y conecta con «Cliente de prueba»|ya estaba abierto"
  "run.sh ya abierta|(true,)||Sorvenia Code ya estaba abierto|Conectar"
  "run.sh --servidores ya abierta|(true,)|--servidores|ya estaba abierto|servidores"
)
for fila in "${arranques[@]}"; do
  IFS='|' read -r caso bus argumentos debe noDebe <<<"$fila"
  printf '#!/bin/sh\necho "%s"\n' "$bus" >"$trabajo/bin/gdbus"
  chmod +x "$trabajo/bin/gdbus"
  casa="$trabajo/casa-${caso// /-}"
  mkdir -p "$casa"
  # shellcheck disable=SC2086 # the arguments are words of the table
  if ! salida=$(HOME="$casa" XDG_CONFIG_HOME="$casa/.config" XDG_DATA_HOME="$casa/.local/share" \
                PATH="$trabajo/bin:$PATH" bash "$arbol/scripts/run.sh" $argumentos 2>&1); then
    echo "FALLO [$caso]: run.sh ha fallado: $salida" >&2
    fallos=$((fallos + 1))
    continue
  fi
  comprobar "$caso" "$salida" "$debe" "$noDebe"
done
[ "$fallos" -eq 0 ] && echo "siguiente_paso: todo bien"
exit "$((fallos > 0))"
