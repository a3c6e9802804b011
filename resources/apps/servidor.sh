#!/usr/bin/env bash
# Sorvenia Code's deploy script for app projects. It runs as root on the
# customer's VPS, called over ssh from the upload folder:
#
#   servidor.sh estado    NOMBRE
#   servidor.sh plan      NOMBRE ARCHIVO DOMINIO CORREO
#   servidor.sh desplegar NOMBRE ARCHIVO DOMINIO CORREO VERSION
#   servidor.sh volver    NOMBRE
#
# NOMBRE is the project folder's name, ARCHIVO the uploaded archive
# (/root/tarvel-subida/NOMBRE.tgz), CORREO may be empty. Progress lines are
# printed as the work goes; the last line is "RESULTADO " followed by one
# JSON object. A failure exits non-zero.
#
# On the server each app lives in /srv/tarvel-apps/<slug>: its unpacked
# versions, the link "actual" to the running one, its persistent "datos"
# folder, its port. A systemd unit runs it behind nginx on 127.0.0.1.
#
# Each app has a system user of its own that owns that folder: the unit runs
# the app as that user, sandboxed, and its packages are installed as that
# user too, so neither the app nor a dependency's install script ever runs
# as root. Whatever root does after the app has run never goes inside the
# app's folder (a link there could point anywhere): the work in it is done
# as the app's user.
set -uo pipefail
umask 022

SUBIDA=/root/tarvel-subida
APPS=/srv/tarvel-apps
UNIDADES=/etc/systemd/system
SITIOS=/etc/nginx/conf.d
# Versions kept for going back.
GUARDADAS=3

texto_json() {
    local s=$1
    s=${s//\\/\\\\}
    s=${s//\"/\\\"}
    s=${s//$'\n'/\\n}
    s=${s//$'\r'/\\r}
    s=${s//$'\t'/\\t}
    printf '"%s"' "$s"
}

paso() { printf '%s\n' "$*"; }

fallar() {
    printf 'RESULTADO {"ok":false,"error":%s}\n' "$(texto_json "$1")"
    exit 1
}

# ---- What the caller sends, checked before anything is touched ----------

comprobar_nombre() {
    local n=$1
    [[ -n $n && ${#n} -le 100 && $n != "." && $n != ".." && $n != *"/"* ]] || fallar "El nombre del proyecto no es válido."
    [[ $n != *[[:cntrl:]]* ]] || fallar "El nombre del proyecto no es válido."
}

comprobar_archivo() {
    [[ $2 == "$SUBIDA/$1.tgz" ]] || fallar "El paquete no está en la carpeta de subida."
    [[ -f $2 && -r $2 ]] || fallar "Falta el paquete en el VPS. Vuelve a prepararlo."
}

comprobar_dominio() {
    [[ $1 =~ ^([a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?\.)+[a-z]{2,24}$ ]] || fallar "El dominio no es válido."
}

comprobar_correo() {
    [[ -z $1 || $1 =~ ^[A-Za-z0-9._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}$ ]] || fallar "El correo no es válido."
}

# A version name, also what is read back from the app's folder (the app's
# user may have changed it).
es_version() {
    [[ $1 =~ ^[A-Za-z0-9._-]{1,40}$ && $1 != "." && $1 != ".." ]]
}

comprobar_version() {
    es_version "$1" || fallar "La versión no es válida."
}

# The app's folder and unit name: letters and digits of the name, joined by "-".
slug() {
    local s
    s=$(printf '%s' "$1" | LC_ALL=C tr -cs 'A-Za-z0-9' '-' | LC_ALL=C tr '[:upper:]' '[:lower:]')
    s=${s#-}
    s=${s%-}
    printf '%s' "${s:-app}"
}

# The app's system user: "tarvel-" and the slug, within useradd's 32
# characters. A longer slug keeps its start and adds a digest of the whole,
# so two apps never share a user.
usuario_de() {
    local s=$1 resumen
    if ((${#s} <= 25)); then
        printf 'tarvel-%s' "$s"
    else
        resumen=$(printf '%s' "$s" | sha256sum | cut -c1-8)
        printf 'tarvel-%s-%s' "${s:0:16}" "$resumen"
    fi
}

# ---- Checks shared by "plan" and "desplegar" --------------------------------

revisar() {
    local archivo=$1
    paso "Revisando el paquete…"
    tar -tzf "$archivo" >/dev/null 2>&1 || fallar "El paquete está dañado. Vuelve a prepararlo."
    tar -xzf "$archivo" -O ./package.json >/dev/null 2>&1 || fallar "El paquete no tiene package.json."
    paso "Revisando Node.js…"
    command -v node >/dev/null 2>&1 || fallar "El VPS no tiene Node.js instalado."
    command -v npm >/dev/null 2>&1 || fallar "El VPS no tiene npm instalado."
    local mayor
    mayor=$(node -p 'process.versions.node.split(".")[0]' 2>/dev/null)
    [[ $mayor =~ ^[0-9]+$ && $mayor -ge 22 ]] || fallar "El VPS necesita Node.js 22 o más nuevo."
    paso "Revisando nginx y systemd…"
    command -v nginx >/dev/null 2>&1 || fallar "El VPS no tiene nginx instalado."
    command -v systemctl >/dev/null 2>&1 || fallar "El VPS no tiene systemd."
    command -v curl >/dev/null 2>&1 || fallar "El VPS no tiene curl instalado."
    if ! command -v useradd >/dev/null 2>&1 || ! command -v setpriv >/dev/null 2>&1; then
        fallar "El VPS no tiene useradd y setpriv (paquetes passwd y util-linux)."
    fi
    # The app runs as a user of its own with /root and /home hidden: a
    # Node.js installed there could not start it.
    case $(command -v npm) in
    /root/* | /home/*) fallar "El Node.js del VPS está instalado dentro de /root o /home. Instálalo para todo el sistema (por ejemplo en /usr/local)." ;;
    esac
}

# ---- The app's user ---------------------------------------------------------

# Set by preparar_app: the app's folder, the user it runs as and that
# user's group.
CARPETA=
USUARIO=
GRUPO=

# Runs a command as the app's user, with no way back to more rights, in a
# clean environment whose HOME (and npm's cache) is the app's folder.
como_app() {
    local entorno=(HOME="$CARPETA" USER="$USUARIO" LOGNAME="$USUARIO" PATH="$PATH" LANG=C.UTF-8
        npm_config_cache="$CARPETA/.npm" npm_config_update_notifier=false)
    local v
    for v in http_proxy https_proxy no_proxy HTTP_PROXY HTTPS_PROXY NO_PROXY; do
        [[ -n ${!v:-} ]] && entorno+=("$v=${!v}")
    done
    setpriv --reuid="$USUARIO" --regid="$GRUPO" --clear-groups --no-new-privs \
        env -i "${entorno[@]}" "$@"
}

# Writes what comes on stdin to a new file of the app's user, readable by
# that user alone.
escribir_en_app() {
    como_app rm -f "$1" && (umask 077 && como_app tee "$1" >/dev/null)
}

# Makes the app's user if missing and hands it the app's folder. A folder
# left by an earlier deploy script (owned by root, every version in it) is
# handed over whole, the folder itself last, so that a run cut short is
# finished by the next one.
preparar_app() {
    local s=$1 propietario
    CARPETA=$APPS/$s
    USUARIO=$(usuario_de "$s")
    if ! id -u "$USUARIO" >/dev/null 2>&1; then
        paso "Creando el usuario $USUARIO para la app…"
        useradd --system --user-group --no-create-home --no-log-init --shell /usr/sbin/nologin \
            --home-dir "$CARPETA" "$USUARIO" || fallar "No se ha podido crear el usuario de la app."
    fi
    [[ $(id -u "$USUARIO") != 0 ]] || fallar "El usuario de la app no puede ser root."
    GRUPO=$(id -gn "$USUARIO") || fallar "No se ha podido crear el usuario de la app."
    mkdir -p "$APPS" || fallar "No se ha podido crear la carpeta de la app."
    [[ ! -L $CARPETA ]] || fallar "La carpeta de la app no es válida."
    mkdir -p "$CARPETA" || fallar "No se ha podido crear la carpeta de la app."
    propietario=$(stat -c %U "$CARPETA")
    if [[ $propietario != "$USUARIO" ]]; then
        [[ $propietario == root ]] || fallar "La carpeta de la app es de otro usuario ($propietario)."
        paso "Pasando la app al usuario $USUARIO…"
        find "$CARPETA" -mindepth 1 -maxdepth 1 -exec chown -R -P -h "$USUARIO:$GRUPO" {} + ||
            fallar "No se ha podido pasar la app a su usuario."
        chown -h "$USUARIO:$GRUPO" "$CARPETA" || fallar "No se ha podido pasar la app a su usuario."
    fi
    # Other apps' users and the machine's other accounts have nothing to
    # read there (the .env, the data).
    chmod 750 "$CARPETA" || fallar "No se ha podido proteger la carpeta de la app."
}

# ---- The running app ------------------------------------------------------

# Whether something accepts connections on 127.0.0.1:PORT.
escucha() {
    (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# The app's port, chosen once and kept in its folder.
puerto_de() {
    local p otro usado
    p=$(como_app head -c 16 "$CARPETA/puerto" 2>/dev/null)
    if [[ $p =~ ^[0-9]+$ ]] && ((p >= 1024 && p <= 65535)); then
        printf '%s' "$p"
        return
    fi
    p=5100
    while :; do
        usado=0
        for otro in "$APPS"/*/puerto; do
            [[ -f $otro && $(head -c 16 "$otro") == "$p" ]] && usado=1
        done
        # Something else already listening there would answer the app's
        # health check in its place.
        [[ $usado == 0 ]] && ! escucha "$p" && break
        p=$((p + 1))
    done
    printf '%s' "$p" | escribir_en_app "$CARPETA/puerto" || return 1
    printf '%s' "$p"
}

# The app's service: run as its own user, with the sandboxing a Node.js
# server still works under (V8 needs memory that is both written and run,
# so that one is not forbidden). Only the app's folder can be written; the
# port is a high one behind nginx, so no capability is needed at all.
escribir_unidad() {
    local unidad=$1 puerto=$2 npm
    npm=$(command -v npm)
    mkdir -p "$UNIDADES" || return 1
    cat >"$UNIDADES/$unidad.service" <<UNIDAD
[Unit]
Description=App de Sorvenia Code ($unidad)
After=network.target

[Service]
User=$USUARIO
Group=$GRUPO
WorkingDirectory=$CARPETA/actual
Environment=NODE_ENV=production HOST=127.0.0.1 PORT=$puerto HOME=$CARPETA npm_config_cache=$CARPETA/.npm PATH=$(dirname "$npm"):/usr/local/bin:/usr/bin:/bin
ExecStart=$npm start --silent
Restart=on-failure
RestartSec=2
UMask=0077
NoNewPrivileges=yes
PrivateTmp=yes
PrivateDevices=yes
ProtectSystem=strict
ReadWritePaths=$CARPETA
ProtectHome=yes
ProtectKernelTunables=yes
ProtectKernelModules=yes
ProtectKernelLogs=yes
ProtectControlGroups=yes
ProtectClock=yes
ProtectHostname=yes
RestrictSUIDSGID=yes
RestrictNamespaces=yes
RestrictRealtime=yes
LockPersonality=yes
SystemCallArchitectures=native
CapabilityBoundingSet=
AmbientCapabilities=

[Install]
WantedBy=multi-user.target
UNIDAD
}

escribir_sitio() {
    local unidad=$1 dominio=$2 puerto=$3
    mkdir -p "$SITIOS" || return 1
    cat >"$SITIOS/$unidad.conf" <<SITIO
server {
    listen 80;
    server_name $dominio;
    location / {
        proxy_pass http://127.0.0.1:$puerto;
        proxy_http_version 1.1;
        proxy_set_header Host \$host;
        proxy_set_header X-Forwarded-For \$proxy_add_x_forwarded_for;
        proxy_set_header X-Forwarded-Proto \$scheme;
        proxy_set_header Upgrade \$http_upgrade;
        proxy_set_header Connection "upgrade";
    }
}
SITIO
}

# Whether the listener on port $1 is a socket of the app's user. Another
# program that took the port before the app could would answer its health
# check in its place (the app then fails to listen and stops). Without ss
# (iproute2) there is no telling, and the health check alone decides.
de_la_app() {
    local uid
    command -v ss >/dev/null 2>&1 || return 0
    uid=$(id -u "$USUARIO") || return 1
    ss -Hltne "sport = :$1" 2>/dev/null | grep -qE "(^|[[:space:]])uid:$uid([[:space:]]|$)"
}

# Whether another program than the app listens on port $1.
ajeno() {
    escucha "$1" && ! de_la_app "$1"
}

# Waits up to 20 s for GET /salud to answer on port $1, or up to
# SORVENIA_ESPERA_SALUD seconds (1 to 9999) when the server's own sessions
# set it: a test server on a busy machine starts an app more slowly than a
# VPS does. Another program holding the port ends the wait at once, with
# status 2: the app cannot listen there (it has failed to, and systemd
# restarts it later, by which time the other program may be gone).
sana() {
    local i segundos=${SORVENIA_ESPERA_SALUD:-20}
    [[ $segundos =~ ^[1-9][0-9]{0,3}$ ]] || segundos=20
    for ((i = 0; i < segundos * 5; i++)); do
        de_la_app "$1" && curl -fsS -o /dev/null "http://127.0.0.1:$1/salud" 2>/dev/null && return 0
        ajeno "$1" && return 2
        sleep 0.2
    done
    return 1
}

# Chooses the app's port (PUERTO) and writes its service (unit $1) for it.
preparar_puerto() {
    PUERTO=$(puerto_de) || fallar "No se ha podido guardar el puerto de la app."
    paso "Arrancando la app en el puerto $PUERTO…"
    escribir_unidad "$1" "$PUERTO" || fallar "No se ha podido escribir el servicio de la app."
}

# Starts the app's service (unit $1, written for PUERTO) and waits for its
# health. A port another program holds (it took it before the app could
# listen) is given up for another free one, a few times. The health check's
# own sighting of that program decides: looking again could find it gone
# and the app, which failed to listen, not there either.
arrancar_app() {
    local unidad=$1 intentos=3 salud
    while :; do
        if ! { systemctl daemon-reload && systemctl enable "$unidad" >/dev/null 2>&1 && systemctl restart "$unidad"; }; then
            fallar "systemd no ha podido arrancar la app."
        fi
        salud=0
        sana "$PUERTO" || salud=$?
        ((salud == 0)) && return 0
        ((salud == 2 && --intentos > 0)) || return 1
        paso "Otro programa ocupa el puerto $PUERTO: se prueba con otro."
        como_app rm -f "$CARPETA/puerto"
        preparar_puerto "$unidad"
    done
}

# Points "actual" at a version folder in one step.
apuntar() {
    como_app ln -sfn "versiones/$1" "$CARPETA/actual.nuevo" && como_app mv -Tf "$CARPETA/actual.nuevo" "$CARPETA/actual"
}

actual_de() {
    local destino
    destino=$(readlink "$1/actual" 2>/dev/null) || return 0
    destino=${destino#versiones/}
    es_version "$destino" && printf '%s' "$destino"
    return 0
}

anterior_de() {
    local v
    v=$(como_app head -c 64 "$CARPETA/anterior" 2>/dev/null)
    es_version "$v" && printf '%s' "$v"
    return 0
}

# ---- Sub-commands -----------------------------------------------------------

estado() {
    comprobar_nombre "$1"
    local s carpeta version activo=false
    s=$(slug "$1")
    carpeta=$APPS/$s
    version=$(actual_de "$carpeta")
    if [[ -n $version ]] && systemctl is-active --quiet "tarvel-app-$s"; then activo=true; fi
    printf 'RESULTADO {"ok":true,"activo":%s,"version":%s}\n' "$activo" "$(texto_json "$version")"
}

plan() {
    comprobar_nombre "$1"
    comprobar_dominio "$3"
    comprobar_correo "$4"
    comprobar_archivo "$1" "$2"
    revisar "$2"
    paso "Todo listo para publicar en $3."
    printf 'RESULTADO {"ok":true,"error":"","dominio":%s}\n' "$(texto_json "$3")"
}

desplegar() {
    comprobar_nombre "$1"
    comprobar_dominio "$3"
    comprobar_correo "$4"
    comprobar_version "$5"
    comprobar_archivo "$1" "$2"
    revisar "$2"
    local nombre=$1 archivo=$2 dominio=$3 correo=$4 version=$5
    local s unidad destino anterior puerto url
    s=$(slug "$nombre")
    unidad=tarvel-app-$s
    preparar_app "$s"
    destino=$CARPETA/versiones/$version
    como_app mkdir -p "$CARPETA/versiones" "$CARPETA/datos" "$CARPETA/copias" || fallar "No se ha podido crear la carpeta de la app."
    anterior=$(actual_de "$CARPETA")

    paso "Desempaquetando la versión $version…"
    como_app rm -rf "$destino"
    como_app mkdir -p "$destino" || fallar "No se ha podido crear la carpeta de la versión."
    # Root opens the upload (its folder is root's alone); the app's user unpacks it.
    como_app tar -xzf - -C "$destino" --no-same-owner --no-same-permissions <"$archivo" || fallar "No se ha podido desempaquetar la app."
    if [[ -s $SUBIDA/$nombre.env ]]; then
        escribir_en_app "$destino/.env" <"$SUBIDA/$nombre.env" || fallar "No se ha podido copiar el archivo .env."
    fi
    como_app rm -rf "$destino/datos"
    como_app ln -s ../../datos "$destino/datos"

    if [[ -f $SUBIDA/copia-datos.mjs && -n $(ls -A "$CARPETA/datos") ]]; then
        paso "Guardando una copia de los datos…"
        como_app node --input-type=module - "$CARPETA/datos" "$CARPETA/copias/$version" <"$SUBIDA/copia-datos.mjs" ||
            fallar "No se ha podido copiar los datos."
    fi

    # A package's install scripts run with the rights of whoever installs:
    # the app's user, never root.
    paso "Instalando los paquetes…"
    local instalar=(npm install --omit=dev --no-audit --no-fund)
    [[ -f $destino/package-lock.json ]] && instalar=(npm ci --omit=dev --no-audit --no-fund)
    (cd "$destino" && como_app "${instalar[@]}" 2>&1) || fallar "npm no ha podido instalar los paquetes."

    preparar_puerto "$unidad"
    apuntar "$version" || fallar "No se ha podido cambiar a la nueva versión."
    if ! arrancar_app "$unidad"; then
        if [[ -n $anterior && -d $CARPETA/versiones/$anterior ]]; then
            paso "La nueva versión no contesta: se vuelve a la anterior."
            apuntar "$anterior" && systemctl restart "$unidad"
        fi
        fallar "La app no contesta en el VPS (GET /salud)."
    fi
    puerto=$PUERTO
    if [[ -n $anterior && $anterior != "$version" ]]; then
        printf '%s' "$anterior" | escribir_en_app "$CARPETA/anterior"
    fi

    paso "Configurando nginx para $dominio…"
    escribir_sitio "$unidad" "$dominio" "$puerto" || fallar "No se ha podido escribir la configuración de nginx."
    nginx -t 2>&1 || fallar "La configuración de nginx no es válida."
    systemctl reload nginx || fallar "nginx no ha podido recargar su configuración."

    url="http://$dominio/"
    if command -v certbot >/dev/null 2>&1; then
        paso "Pidiendo el certificado HTTPS…"
        local cuenta=(--register-unsafely-without-email)
        [[ -n $correo ]] && cuenta=(-m "$correo")
        if certbot --nginx --non-interactive --agree-tos --redirect "${cuenta[@]}" -d "$dominio" 2>&1; then
            url="https://$dominio/"
        else
            paso "No se ha podido sacar el certificado; la app queda en http."
        fi
    fi

    # Only the latest versions stay (version stamps sort by time).
    local versiones=("$CARPETA"/versiones/*) i v
    for ((i = 0; i < ${#versiones[@]} - GUARDADAS; i++)); do
        v=${versiones[i]##*/}
        [[ $v != "$version" && $v != "$anterior" ]] && como_app rm -rf "${CARPETA:?}/versiones/$v"
    done

    paso "Publicada la versión $version."
    printf 'RESULTADO {"ok":true,"url":%s,"version":%s}\n' "$(texto_json "$url")" "$(texto_json "$version")"
}

# Going back also hands a deployment made before apps had users of their
# own to its user, so the earlier version runs unprivileged as well.
volver() {
    comprobar_nombre "$1"
    local s unidad anterior actual puerto
    s=$(slug "$1")
    unidad=tarvel-app-$s
    [[ -d $APPS/$s && ! -L $APPS/$s ]] || fallar "No hay una versión anterior a la que volver."
    preparar_app "$s"
    anterior=$(anterior_de)
    [[ -n $anterior && -d $CARPETA/versiones/$anterior ]] || fallar "No hay una versión anterior a la que volver."
    actual=$(actual_de "$CARPETA")
    puerto=$(como_app head -c 16 "$CARPETA/puerto" 2>/dev/null)
    paso "Volviendo a la versión $anterior…"
    preparar_puerto "$unidad"
    apuntar "$anterior" || fallar "No se ha podido cambiar de versión."
    arrancar_app "$unidad" || fallar "La versión anterior no contesta en el VPS (GET /salud)."
    # nginx follows the app to the port it moved to.
    if [[ $PUERTO != "$puerto" && -f $SITIOS/$unidad.conf ]]; then
        sed -i "s|proxy_pass http://127.0.0.1:[0-9]*;|proxy_pass http://127.0.0.1:$PUERTO;|" "$SITIOS/$unidad.conf" ||
            fallar "No se ha podido escribir la configuración de nginx."
        nginx -t 2>&1 || fallar "La configuración de nginx no es válida."
        systemctl reload nginx || fallar "nginx no ha podido recargar su configuración."
    fi
    printf '%s' "$actual" | escribir_en_app "$CARPETA/anterior"
    printf 'RESULTADO {"ok":true,"error":"","version":%s}\n' "$(texto_json "$anterior")"
}

orden=${1:-}
shift || true
case $orden in
estado) [[ $# -eq 1 ]] || fallar "Faltan datos para la orden."; estado "$@" ;;
plan) [[ $# -eq 4 ]] || fallar "Faltan datos para la orden."; plan "$@" ;;
desplegar) [[ $# -eq 5 ]] || fallar "Faltan datos para la orden."; desplegar "$@" ;;
volver) [[ $# -eq 1 ]] || fallar "Faltan datos para la orden."; volver "$@" ;;
*) fallar "Orden desconocida." ;;
esac
