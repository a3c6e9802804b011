// What the mobile panel knows and allows: what this computer has for
// building the project's Android app, the build that native code runs and
// streams, its result, and the mirror of the device's screen. Native code
// sends it all inside {"movil": …} through window.tarvel.app; the panel
// (panel_movil.js) only draws this state. Pure: no DOM.

const esTexto = (v) => typeof v === "string";
const esObjeto = (v) => v !== null && typeof v === "object" && !Array.isArray(v);

// iPhone builds need Xcode, which only exists on a Mac: the page never
// offers them here, it says so once.
export const FRASE_IPHONE =
  "La app de iPhone solo se puede compilar en un Mac con Xcode; aquí la IA escribe igualmente su código en la carpeta ios/.";

const DESCARGA_STUDIO = "developer.android.com/studio";

// The mirror's card before its first picture, while native code has said
// nothing against one coming.
export const ESPERA_PANTALLA = "Esperando la pantalla del emulador o del teléfono…";

// The build's log keeps its last lines, each cut to a sane length.
export const MAX_LINEAS = 400;
const LARGO_LINEA = 1000;
const LARGO_NOMBRE = 80;

// A mirror frame is a picture in a data URL, nothing else: the two formats
// the mirror sends, Base64 only, and no bigger than a screen could be.
const PREFIJOS_FOTOGRAMA = ["data:image/jpeg;base64,", "data:image/png;base64,"];
const MAX_FOTOGRAMA = 6 * 1024 * 1024;
const BASE64 = /^[A-Za-z0-9+/]+={0,2}$/;

export function esFotograma(src) {
  if (!esTexto(src) || src.length > MAX_FOTOGRAMA) return false;
  const prefijo = PREFIJOS_FOTOGRAMA.find((p) => src.startsWith(p));
  return Boolean(prefijo) && BASE64.test(src.slice(prefijo.length));
}

// An address shown for the user to copy: a web address, of a sane length.
const esEnlace = (v) => esTexto(v) && v.length <= 500 && /^https:\/\/[^\s]+$/.test(v);

const corto = (t, max) => (t.length > max ? `${t.slice(0, max - 1)}…` : t);

function nombresAVD(avds) {
  return Array.isArray(avds) ? avds.filter((n) => esTexto(n) && n.trim()).map((n) => corto(n, LARGO_NOMBRE)) : [];
}

function detalleDispositivo(serial, avds) {
  if (serial) {
    const s = corto(serial, LARGO_NOMBRE);
    return s.startsWith("emulator-") ? `Emulador en marcha (${s})` : `Teléfono conectado (${s})`;
  }
  const mas = avds.length > 1 ? ` y ${avds.length - 1} más` : "";
  return `Emulador «${avds[0]}»${mas}: se arranca al compilar`;
}

// The rows of "what is installed and what is missing" for {"entorno": …}:
// each {id, nombre, listo, opcional, estado, texto}, where `estado` is the
// row's one-word state and `texto` says what was
// found or, when missing, what to install and where. Only the keys every
// native side sends are needed; "sdk", "jdkRuta" and "studio" add detail
// when present, "sdkFalta" what an SDK folder that cannot build lacks. Null
// for anything that is not an environment.
export function describirEntorno(entorno) {
  if (!esObjeto(entorno)) return null;
  const android = entorno.android === true;
  const jdk = entorno.jdk === true;
  const avds = android ? nombresAVD(entorno.avds) : [];
  const serial = android && esTexto(entorno.dispositivoAndroid) && entorno.dispositivoAndroid.trim() ? entorno.dispositivoAndroid.trim() : "";
  // Why the device bridge was not used (another account's server on its
  // port): the device row says it instead of any device.
  const adbRechazado = android && esTexto(entorno.adb) && entorno.adb.trim() ? entorno.adb.trim() : "";
  // An SDK folder a build cannot use (adb alone, as a distribution's adb
  // package leaves it): native code says what it lacks.
  const incompleto = !android && esTexto(entorno.sdkFalta) && entorno.sdkFalta.trim() ? entorno.sdkFalta.trim() : "";
  const filas = [
    {
      id: "sdk",
      nombre: "Android SDK",
      listo: android,
      opcional: false,
      incompleto: Boolean(incompleto),
      texto: android
        ? (esTexto(entorno.sdk) && entorno.sdk ? entorno.sdk : "Encontrado")
        : incompleto
        ? `${incompleto} Instala lo que falta desde Android Studio (Tools › SDK Manager), o indica en ANDROID_HOME la carpeta de un SDK completo.`
        : `Instala Android Studio (${DESCARGA_STUDIO}): trae el SDK, adb y el emulador. Si ya tienes el SDK en otra carpeta, indícala en ANDROID_HOME.`,
    },
    {
      id: "jdk",
      nombre: "JDK 17",
      listo: jdk,
      opcional: false,
      texto: jdk
        ? (esTexto(entorno.jdkRuta) && entorno.jdkRuta ? entorno.jdkRuta : "Encontrado")
        : "Instala un JDK 17 o más nuevo: en Debian o Ubuntu, «sudo apt install openjdk-17-jdk». Android Studio ya trae uno.",
    },
    {
      id: "dispositivo",
      nombre: "Emulador o teléfono",
      listo: !adbRechazado && (Boolean(serial) || avds.length > 0),
      opcional: false,
      texto: adbRechazado
        ? adbRechazado
        : serial || avds.length
        ? detalleDispositivo(serial, avds)
        : "Crea un emulador (AVD) en Android Studio › Device Manager, o conecta un teléfono Android por USB con la depuración USB activada (Ajustes › Opciones para desarrolladores).",
    },
  ];
  if (typeof entorno.studio === "boolean") {
    filas.push({
      id: "studio",
      nombre: "Android Studio",
      listo: entorno.studio,
      opcional: true,
      texto: entorno.studio ? "Instalado" : `Opcional, para abrir y editar el proyecto a mano: se descarga en ${DESCARGA_STUDIO}.`,
    });
  }
  for (const f of filas) {
    f.estado = f.listo ? (f.id === "dispositivo" ? "Listo" : "Instalado") : f.opcional ? "No instalado" : f.incompleto ? "Incompleto" : "Falta";
  }
  return { filas, android, studio: typeof entorno.studio === "boolean" ? entorno.studio : null };
}

// The panel's state. `enviar` posts one message to native code; `avisar`
// shows one notice to the user. Every action that can post returns whether
// it did.
export class EstadoMovil {
  constructor({ enviar, avisar }) {
    this.enviar = enviar;
    this.avisar = avisar;
    this.crudo = null;        // the last detection as native code sent it
    this.entorno = null;      // describirEntorno() of it
    this.mirando = false;     // a detection was asked for and has not come
    this.compilando = false;  // native code said a build runs
    this.esperando = false;   // «Compilar» was pressed; the build has not started yet
    this.lineas = [];         // the log's last lines
    this.vistas = 0;          // lines received since the log was last emptied
    this.vaciados = 0;        // how many times the log was emptied (a new build)
    this.resultado = null;    // {ok, texto} of the last build
    this.espejo = false;      // the mirror is on (asked for, or frames come)
    this.parado = false;      // the user stopped the mirror: late frames are dropped
    this.pantalla = null;     // the last frame's data URL
    this.desconectado = "";   // the device mirrored has gone: the sentence saying so
    this.sinPantalla = "";    // why no picture can come, and what to do: native code's sentence
    this.plataformaPantalla = "";
    this.enlace = "";         // an address to open by hand, from a notice
  }

  mirar() {
    this.mirando = true;
    this.enviar({ tipo: "app", accion: "movilEntorno" });
    return true;
  }

  // A build is never asked for twice: the button is off from the press
  // until native code reports the end. Without an SDK it stays on: native
  // code looks again and, when still missing, says why the build cannot
  // start and what to install.
  puedeCompilar() {
    return !this.compilando && !this.esperando;
  }

  compilar() {
    if (!this.puedeCompilar()) return false;
    this.esperando = true;
    this.vaciarRegistro();
    this.resultado = null;
    this.enviar({ tipo: "app", accion: "compilar", plataforma: "android" });
    return true;
  }

  // A press that native code never took up (no "compilando", no refusal)
  // does not keep the button off for ever.
  caducarEspera() {
    if (!this.esperando || this.compilando) return false;
    this.esperando = false;
    return true;
  }

  abrirStudio() {
    this.enviar({ tipo: "app", accion: "androidStudio" });
    return true;
  }

  verPantalla() {
    this.espejo = true;
    this.parado = false;
    this.desconectado = "";
    this.sinPantalla = "";
    this.enviar({ tipo: "app", accion: "espejo", plataforma: "android" });
    return true;
  }

  dejarDeVer() {
    this.espejo = false;
    this.parado = true;
    this.pantalla = null;
    this.sinPantalla = "";
    this.enviar({ tipo: "app", accion: "espejoParar" });
    return true;
  }

  // An app error native code sent at the top level ({"error": …}): the
  // request it answered that way (a detection, a build) started nothing.
  error() {
    this.mirando = false;
    if (this.esperando && !this.compilando) this.esperando = false;
  }

  // One {"movil": …} of native code.
  recibir(movil) {
    if (!esObjeto(movil)) return;
    if (movil.entorno !== undefined) {
      this.mirando = false;
      this.crudo = esObjeto(movil.entorno) ? movil.entorno : null;
      this.entorno = describirEntorno(this.crudo);
    }
    // The device came or went (an emulator the build started, a phone
    // unplugged): the device row follows.
    if (movil.dispositivo !== undefined && this.crudo) {
      // Only an SDK's device bridge lists devices: when the last look found
      // no SDK, one has come since (installed while the mirror looked), and
      // the whole list is looked at again.
      if (this.crudo.android !== true && !this.mirando) this.mirar();
      this.crudo = { ...this.crudo, dispositivoAndroid: esTexto(movil.dispositivo) ? movil.dispositivo : null };
      this.entorno = describirEntorno(this.crudo);
    }
    if (esTexto(movil.desconectado) && movil.desconectado.trim()) {
      this.desconectado = movil.desconectado.trim();
      this.pantalla = null;
    }
    // Why the mirror has no picture (no SDK, no device, a refused device
    // bridge, a screen that cannot be read), or null once that is over. A
    // reason takes the last frame's place: that screen is not the device's
    // any more.
    if (movil.sinPantalla === null) this.sinPantalla = "";
    if (esTexto(movil.sinPantalla) && movil.sinPantalla.trim() && !this.parado) {
      this.sinPantalla = corto(movil.sinPantalla.trim(), LARGO_LINEA);
      this.pantalla = null;
    }
    if (esTexto(movil.compilando)) {
      this.compilando = true;
      this.esperando = false;
      this.vaciarRegistro();
      this.resultado = null;
    }
    if (esTexto(movil.linea)) this.anadirLinea(movil.linea);
    if (movil.compilado !== undefined) this.terminar(movil);
    if (esTexto(movil.aviso) && movil.aviso) {
      // A build refused while another runs comes as a notice.
      if (this.esperando && !this.compilando) this.esperando = false;
      // A notice may carry an address the user must open by hand (nothing
      // could open it): it stays in the panel, to be copied.
      const enlace = esEnlace(movil.enlace) ? movil.enlace : "";
      if (enlace) this.enlace = enlace;
      this.avisar(enlace && !movil.aviso.includes(enlace) ? `${movil.aviso} ${enlace}` : movil.aviso);
    }
    if (movil.pantalla !== undefined) this.fotograma(movil);
  }

  // What the mirror's card says while it has no picture: a sentence, and
  // under it what to do when the first sentence only says what happened;
  // `motivo` when it says why no picture comes rather than that one is on
  // its way. Null while a picture shows.
  textoEspejo() {
    if (this.pantalla) return null;
    if (this.desconectado) return { texto: this.desconectado, detalle: this.sinPantalla, motivo: true };
    if (this.sinPantalla) return { texto: this.sinPantalla, detalle: "", motivo: true };
    return { texto: ESPERA_PANTALLA, detalle: "", motivo: false };
  }

  vaciarRegistro() {
    this.lineas = [];
    this.vistas = 0;
    this.vaciados += 1;
  }

  anadirLinea(linea) {
    this.vistas += 1;
    this.lineas.push(corto(linea, LARGO_LINEA));
    if (this.lineas.length > MAX_LINEAS) this.lineas.splice(0, this.lineas.length - MAX_LINEAS);
  }

  terminar(movil) {
    const ok = movil.ok === true;
    const texto = esTexto(movil.texto) && movil.texto.trim() ? movil.texto : ok ? "Abierta." : "No se ha podido compilar.";
    this.compilando = false;
    this.esperando = false;
    this.resultado = { ok, texto };
    // Native code starts the mirror after a build that opened the app.
    if (ok) this.parado = false;
  }

  fotograma(movil) {
    if (this.parado || !esFotograma(movil.pantalla)) return;
    this.pantalla = movil.pantalla;
    this.desconectado = "";
    this.sinPantalla = "";
    this.espejo = true;
    this.plataformaPantalla = movil.plataforma === "android" ? "android" : "";
  }
}
