// The mobile panel's state: what the environment says is installed and
// missing, the build's button and log, its result, and the mirror frames.
import { test } from "node:test";
import assert from "node:assert/strict";
import { ESPERA_PANTALLA, EstadoMovil, FRASE_IPHONE, MAX_LINEAS, describirEntorno } from "../../resources/editor/tarvel/movil_estado.js";

function nuevo() {
  const enviados = [];
  const avisos = [];
  const estado = new EstadoMovil({ enviar: (m) => enviados.push(m), avisar: (t) => avisos.push(t) });
  return { estado, enviados, avisos };
}

const NADA = { xcode: null, android: false, avds: [], jdk: false };
const TODO = {
  xcode: null, android: true, avds: ["Pixel_8_API_35", "Tablet"], jdk: true, dispositivoAndroid: "emulator-5554",
  sdk: "/home/ana/Android/Sdk", jdkRuta: "/opt/android-studio/jbr", studio: true, plataforma: "linux",
};
const PNG = "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGNgYGD4DwABBAEAwS2OUAAAAABJRU5ErkJggg==";
const JPEG = "data:image/jpeg;base64,/9j/4AAQSkZJRgABAQAAAQABAAD/2wBDAAgGBgcG";

const filas = (entorno) => Object.fromEntries(describirEntorno(entorno).filas.map((f) => [f.id, f]));

test("the environment says what is installed, and what to install and where when it is missing", () => {
  const casos = [
    {
      nombre: "everything found, with the keys the native side may add",
      entorno: TODO,
      listos: { sdk: true, jdk: true, dispositivo: true, studio: true },
      textos: { sdk: "/home/ana/Android/Sdk", jdk: "/opt/android-studio/jbr", dispositivo: "Emulador en marcha (emulator-5554)", studio: "Instalado" },
    },
    {
      nombre: "nothing found, only the keys every native side sends",
      entorno: NADA,
      listos: { sdk: false, jdk: false, dispositivo: false },
      textos: { sdk: "Android Studio (developer.android.com/studio)", jdk: "openjdk-17-jdk", dispositivo: "depuración USB" },
    },
    {
      nombre: "an SDK with emulators but none running, and no JDK",
      entorno: { xcode: null, android: true, avds: ["Pixel_8", "Pixel_Fold"], jdk: false },
      listos: { sdk: true, jdk: false, dispositivo: true },
      textos: { sdk: "Encontrado", jdk: "JDK 17", dispositivo: "Emulador «Pixel_8» y 1 más: se arranca al compilar" },
    },
    {
      nombre: "a phone on USB and no emulator",
      entorno: { xcode: null, android: true, avds: [], jdk: true, dispositivoAndroid: "R58M12ABC" },
      listos: { sdk: true, jdk: true, dispositivo: true },
      textos: { dispositivo: "Teléfono conectado (R58M12ABC)" },
    },
    {
      // Another account's device bridge: the row says so, whatever it listed.
      nombre: "a device bridge refused",
      entorno: { xcode: null, android: true, avds: ["Pixel_8"], jdk: true, adb: "Otra cuenta de este ordenador tiene un servidor de adb en el puerto 5037." },
      listos: { sdk: true, jdk: true, dispositivo: false },
      textos: { dispositivo: "Otra cuenta de este ordenador tiene un servidor de adb" },
    },
    {
      // Debian's adb package: a folder a build cannot use, named with what it lacks.
      nombre: "an SDK folder with adb alone",
      entorno: { xcode: null, android: false, avds: [], jdk: true, sdk: null, sdkFalta: "Faltan la plataforma de Android y las build-tools en /usr/lib/android-sdk." },
      listos: { sdk: false, jdk: true, dispositivo: false },
      textos: { sdk: "Faltan la plataforma de Android y las build-tools en /usr/lib/android-sdk. Instala lo que falta desde Android Studio (Tools › SDK Manager)" },
    },
    {
      // Without an SDK no emulator can run, whatever else came with it.
      nombre: "emulators named without an SDK",
      entorno: { xcode: null, android: false, avds: ["Pixel_8"], jdk: true, dispositivoAndroid: "emulator-5554" },
      listos: { sdk: false, jdk: true, dispositivo: false },
      textos: { dispositivo: "Device Manager" },
    },
  ];
  for (const caso of casos) {
    const f = filas(caso.entorno);
    assert.deepEqual(Object.fromEntries(Object.entries(f).map(([id, x]) => [id, x.listo])), caso.listos, caso.nombre);
    for (const [id, trozo] of Object.entries(caso.textos)) assert.ok(f[id].texto.includes(trozo), `${caso.nombre}: ${id} «${f[id].texto}»`);
  }
  assert.deepEqual(describirEntorno(TODO).filas.map((f) => f.estado), ["Instalado", "Instalado", "Listo", "Instalado"]);
  assert.deepEqual(describirEntorno({ ...NADA, studio: false }).filas.map((f) => f.estado), ["Falta", "Falta", "Falta", "No instalado"]);
  assert.equal(filas({ ...NADA, sdkFalta: "Falta adb (platform-tools) en /opt/sdk." }).sdk.estado, "Incompleto");
  // A complete SDK wins over a stray sentence, and a sentence that is not text is none.
  assert.equal(filas({ ...TODO, sdkFalta: "Falta adb (platform-tools) en /opt/sdk." }).sdk.texto, "/home/ana/Android/Sdk");
  assert.equal(filas({ ...NADA, sdkFalta: 3 }).sdk.estado, "Falta");
  // Android Studio is optional: missing, it says where to get it and is not a fault.
  const sinStudio = filas({ ...NADA, studio: false }).studio;
  assert.equal(sinStudio.opcional, true);
  assert.match(sinStudio.texto, /developer\.android\.com\/studio/);
  assert.equal(describirEntorno("no"), null);
  assert.equal(describirEntorno(null), null);
});

// Without an SDK the button stays on: native code looks again and says why
// a build cannot start and what to install.
test("the panel asks for the environment when opened, and the build can be asked for without an SDK", () => {
  const { estado, enviados } = nuevo();
  estado.mirar();
  assert.deepEqual(enviados, [{ tipo: "app", accion: "movilEntorno" }]);
  assert.equal(estado.mirando, true);
  estado.recibir({ entorno: NADA });
  assert.equal(estado.mirando, false);
  assert.equal(estado.puedeCompilar(), true);
  assert.equal(estado.compilar(), true);
  assert.deepEqual(enviados.at(-1), { tipo: "app", accion: "compilar", plataforma: "android" });
  estado.recibir({ compilando: "android" });
  const porQue = "No se puede compilar porque no hay ningún SDK de Android en este ordenador. Instala Android Studio (developer.android.com/studio), que trae el SDK y el emulador, o indica en ANDROID_HOME dónde está el tuyo.";
  estado.recibir({ compilado: "android", ok: false, texto: porQue });
  assert.deepEqual(estado.resultado, { ok: false, texto: porQue });
  // A detection native code answers with an app error is not awaited for ever.
  estado.mirar();
  estado.error();
  assert.equal(estado.mirando, false);
});

test("the device row follows the device native code reports, an emulator the build started included", () => {
  const { estado } = nuevo();
  // Before any detection there is no row to change.
  estado.recibir({ dispositivo: "emulator-5554" });
  assert.equal(estado.entorno, null);
  estado.recibir({ entorno: { ...TODO, dispositivoAndroid: undefined } });
  assert.equal(filas(estado.crudo).dispositivo.texto, "Emulador «Pixel_8_API_35» y 1 más: se arranca al compilar");
  const casos = [
    { llega: "emulator-5554", texto: "Emulador en marcha (emulator-5554)" },
    { llega: null, texto: "Emulador «Pixel_8_API_35» y 1 más: se arranca al compilar" },
    { llega: "R58M12ABC", texto: "Teléfono conectado (R58M12ABC)" },
    { llega: 7, texto: "Emulador «Pixel_8_API_35» y 1 más: se arranca al compilar" },
  ];
  for (const caso of casos) {
    estado.recibir({ dispositivo: caso.llega });
    const dispositivo = estado.entorno.filas.find((f) => f.id === "dispositivo");
    assert.equal(dispositivo.texto, caso.texto, String(caso.llega));
    // The other rows stay as detected.
    assert.equal(estado.entorno.filas.find((f) => f.id === "sdk").texto, "/home/ana/Android/Sdk");
  }
});

test("a build streams its lines, keeps the button off until it ends, and a second press sends nothing", () => {
  const { estado, enviados } = nuevo();
  estado.recibir({ entorno: TODO });
  assert.equal(estado.compilar(), true);
  assert.deepEqual(enviados, [{ tipo: "app", accion: "compilar", plataforma: "android" }]);
  // Pressed again before native code says the build started, and while it runs.
  assert.equal(estado.puedeCompilar(), false);
  assert.equal(estado.compilar(), false);
  estado.recibir({ compilando: "android" });
  for (const linea of ["> Task :app:compileDebugKotlin", "> Task :app:assembleDebug", "Arrancando el emulador Pixel_8_API_35…"]) {
    estado.recibir({ linea });
  }
  assert.equal(estado.compilar(), false);
  assert.equal(estado.caducarEspera(), false, "a build that started is not given up");
  assert.equal(enviados.length, 1);
  assert.deepEqual(estado.lineas, ["> Task :app:compileDebugKotlin", "> Task :app:assembleDebug", "Arrancando el emulador Pixel_8_API_35…"]);
  assert.equal(estado.vistas, 3);

  estado.recibir({ compilado: "android", ok: true, texto: "Abierta en el emulador." });
  assert.equal(estado.puedeCompilar(), true);
  // The next build starts with an empty log.
  estado.compilar();
  assert.deepEqual(estado.lineas, []);
  assert.equal(enviados.length, 2);
});

test("the log keeps its last lines, each of a bounded length", () => {
  const { estado } = nuevo();
  estado.recibir({ compilando: "android" });
  for (let i = 0; i < MAX_LINEAS + 25; i++) estado.recibir({ linea: `línea ${i}` });
  estado.recibir({ linea: "x".repeat(5000) });
  assert.equal(estado.lineas.length, MAX_LINEAS);
  assert.equal(estado.lineas[0], "línea 26");
  assert.ok(estado.lineas.at(-1).length <= 1000);
  assert.equal(estado.vistas, MAX_LINEAS + 26);
});

test("a press that native code never takes up, or refuses, frees the button", () => {
  const casos = [
    { nombre: "refused with a notice", llega: (e) => e.recibir({ aviso: "Ya se está compilando esta app. Espera a que termine." }), avisos: 1 },
    { nombre: "answered with an app error", llega: (e) => e.error(), avisos: 0 },
    { nombre: "no answer at all", llega: (e) => assert.equal(e.caducarEspera(), true), avisos: 0 },
  ];
  for (const caso of casos) {
    const { estado, enviados, avisos } = nuevo();
    estado.compilar();
    assert.equal(estado.puedeCompilar(), false, caso.nombre);
    caso.llega(estado);
    assert.equal(estado.puedeCompilar(), true, caso.nombre);
    assert.equal(avisos.length, caso.avisos, caso.nombre);
    assert.equal(estado.compilar(), true, caso.nombre);
    assert.equal(enviados.length, 2, caso.nombre);
  }
});

test("a build ends as success or failure with its text", () => {
  const casos = [
    { llega: { compilado: "android", ok: true, texto: "Abierta en el emulador." }, ok: true, texto: "Abierta en el emulador." },
    {
      llega: { compilado: "android", ok: false, texto: "e: MainActivity.kt:12: Unresolved reference: Boton\nFAILURE: Build failed with an exception." },
      ok: false, texto: "e: MainActivity.kt:12: Unresolved reference: Boton\nFAILURE: Build failed with an exception.",
    },
    { llega: { compilado: "android", ok: false, texto: "" }, ok: false, texto: "No se ha podido compilar." },
    { llega: { compilado: "android", ok: "sí" }, ok: false, texto: "No se ha podido compilar." },
  ];
  for (const caso of casos) {
    const { estado } = nuevo();
    estado.compilar();
    estado.recibir({ compilando: "android" });
    estado.recibir(caso.llega);
    assert.deepEqual(estado.resultado, { ok: caso.ok, texto: caso.texto });
    assert.equal(estado.compilando, false);
  }
});

test("every notice is shown", () => {
  const { estado, avisos } = nuevo();
  estado.recibir({ aviso: "El emulador no ha terminado de arrancar. Prueba otra vez en un momento." });
  estado.recibir({ aviso: "" });
  estado.recibir({ aviso: 3 });
  assert.deepEqual(avisos, ["El emulador no ha terminado de arrancar. Prueba otra vez en un momento."]);
  // An address nothing could open is added to the notice and kept for the panel; only a web address counts.
  estado.recibir({ aviso: "No he podido abrir Android Studio ni el navegador.", enlace: "https://developer.android.com/studio" });
  assert.equal(avisos.at(-1), "No he podido abrir Android Studio ni el navegador. https://developer.android.com/studio");
  assert.equal(estado.enlace, "https://developer.android.com/studio");
  estado.recibir({ aviso: "Otra cosa.", enlace: "file:///etc/passwd" });
  assert.equal(avisos.at(-1), "Otra cosa.");
  assert.equal(estado.enlace, "https://developer.android.com/studio");
});

test("the mirror shows only picture frames", () => {
  const malos = [
    "javascript:alert(1)",
    "https://ejemplo.com/pantalla.png",
    "data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==",
    "data:image/svg+xml;base64,PHN2Zy8+",
    "data:image/jpeg;base64,\"><img src=x onerror=alert(1)>",
    "data:image/jpeg;base64,",
    "DATA:IMAGE/PNG;BASE64,iVBORw0KGgo=",
    42,
    null,
  ];
  const { estado } = nuevo();
  for (const pantalla of malos) {
    estado.recibir({ pantalla, plataforma: "android" });
    assert.equal(estado.pantalla, null, String(pantalla));
    assert.equal(estado.espejo, false, String(pantalla));
  }
  estado.recibir({ pantalla: PNG, plataforma: "android" });
  assert.equal(estado.pantalla, PNG);
  assert.equal(estado.espejo, true);
  // A bad frame after a good one leaves the good one in place.
  estado.recibir({ pantalla: "data:text/html;base64,PGI+", plataforma: "android" });
  assert.equal(estado.pantalla, PNG);
  estado.recibir({ pantalla: JPEG, plataforma: "android" });
  assert.equal(estado.pantalla, JPEG);
});

test("the mirror starts and stops on request, and a frame late after the stop is dropped", () => {
  const { estado, enviados } = nuevo();
  estado.verPantalla();
  assert.deepEqual(enviados.at(-1), { tipo: "app", accion: "espejo", plataforma: "android" });
  assert.equal(estado.espejo, true);
  estado.recibir({ pantalla: PNG, plataforma: "android" });
  estado.dejarDeVer();
  assert.deepEqual(enviados.at(-1), { tipo: "app", accion: "espejoParar" });
  assert.equal(estado.pantalla, null);
  // The capture that was running when the user stopped it still arrives.
  estado.recibir({ pantalla: JPEG, plataforma: "android" });
  assert.equal(estado.espejo, false);
  assert.equal(estado.pantalla, null);
  // A build that opens the app starts the mirror again on the native side.
  estado.compilar();
  estado.recibir({ compilando: "android" });
  estado.recibir({ compilado: "android", ok: true, texto: "Abierta en el emulador." });
  estado.recibir({ pantalla: JPEG, plataforma: "android" });
  assert.equal(estado.pantalla, JPEG);
  assert.equal(estado.espejo, true);
});

test("a device that goes takes its last frame with it, and says so until a frame comes again", () => {
  const { estado } = nuevo();
  estado.recibir({ entorno: TODO });
  estado.verPantalla();
  estado.recibir({ dispositivo: "emulator-5554" });
  estado.recibir({ pantalla: PNG, plataforma: "android" });
  estado.recibir({ dispositivo: null, desconectado: "El dispositivo se ha desconectado." });
  assert.equal(estado.pantalla, null);
  assert.equal(estado.espejo, true, "the card stays, saying why it is empty");
  assert.equal(estado.desconectado, "El dispositivo se ha desconectado.");
  assert.equal(estado.entorno.filas.find((f) => f.id === "dispositivo").texto, "Emulador «Pixel_8_API_35» y 1 más: se arranca al compilar");
  estado.recibir({ dispositivo: "emulator-5554" });
  assert.equal(estado.desconectado, "El dispositivo se ha desconectado.", "said until its screen is back");
  estado.recibir({ pantalla: JPEG, plataforma: "android" });
  assert.equal(estado.pantalla, JPEG);
  assert.equal(estado.desconectado, "");
  // Looking again starts afresh.
  estado.recibir({ desconectado: "El dispositivo se ha desconectado." });
  estado.dejarDeVer();
  estado.verPantalla();
  assert.equal(estado.desconectado, "");
});

test("a device listed by the mirror while the environment had no SDK looks at the environment again", () => {
  const { estado, enviados } = nuevo();
  estado.recibir({ entorno: NADA });
  const antes = enviados.length;
  estado.recibir({ dispositivo: null, sinPantalla: "No hay ningún emulador ni teléfono Android listo." });
  assert.deepEqual(enviados.slice(antes), [{ tipo: "app", accion: "movilEntorno" }]);
  // Asked once: until the look comes back, and never with an SDK found.
  estado.recibir({ dispositivo: "R58" });
  estado.recibir({ entorno: TODO });
  estado.recibir({ dispositivo: null });
  assert.equal(enviados.length, antes + 1);
});

test("the mirror's card says why no picture comes and what to do, until one comes", () => {
  const SIN_SDK = "No encuentro el SDK de Android: instala Android Studio.";
  const SIN_DISPOSITIVO = "No hay ningún emulador ni teléfono listo: arranca un emulador o conecta un teléfono.";
  const { estado } = nuevo();
  estado.verPantalla();
  // Before native code says anything: the wait.
  assert.deepEqual(estado.textoEspejo(), { texto: ESPERA_PANTALLA, detalle: "", motivo: false });
  const casos = [
    // [message, what the card says]
    [{ sinPantalla: SIN_SDK }, { texto: SIN_SDK, detalle: "", motivo: true }],
    [{ dispositivo: null, sinPantalla: SIN_DISPOSITIVO }, { texto: SIN_DISPOSITIVO, detalle: "", motivo: true }],
    // A device came: its screen is on the way.
    [{ dispositivo: "emulator-5554", sinPantalla: null }, { texto: ESPERA_PANTALLA, detalle: "", motivo: false }],
    [{ pantalla: PNG, plataforma: "android" }, null],
    // The device went: what happened, then what to do.
    [{ dispositivo: null, desconectado: "El dispositivo se ha desconectado.", sinPantalla: SIN_DISPOSITIVO },
      { texto: "El dispositivo se ha desconectado.", detalle: SIN_DISPOSITIVO, motivo: true }],
    // A sentence that is not text says nothing.
    [{ sinPantalla: 42 }, { texto: "El dispositivo se ha desconectado.", detalle: SIN_DISPOSITIVO, motivo: true }],
    [{ dispositivo: "emulator-5554", sinPantalla: null }, { texto: "El dispositivo se ha desconectado.", detalle: "", motivo: true }],
    [{ pantalla: JPEG, plataforma: "android" }, null],
    // A screen that can no longer be read: its last frame goes.
    [{ sinPantalla: "No consigo la pantalla de emulator-5554." }, { texto: "No consigo la pantalla de emulator-5554.", detalle: "", motivo: true }],
    [{ pantalla: JPEG, plataforma: "android" }, null],
  ];
  for (const [mensaje, esperado] of casos) {
    estado.recibir(mensaje);
    assert.deepEqual(estado.textoEspejo(), esperado, JSON.stringify(mensaje));
  }
  assert.equal(estado.sinPantalla, "", "a frame takes the reason away");
  // A reason late after the user stopped the mirror is not kept for the
  // next look, and looking again starts with the wait.
  estado.dejarDeVer();
  estado.recibir({ sinPantalla: SIN_SDK });
  estado.verPantalla();
  assert.deepEqual(estado.textoEspejo(), { texto: ESPERA_PANTALLA, detalle: "", motivo: false });
  // A very long sentence is cut.
  estado.recibir({ sinPantalla: "x".repeat(5000) });
  assert.ok(estado.textoEspejo().texto.length <= 1000);
});

test("iPhone builds are never offered: one sentence says they need a Mac", () => {
  // Even an environment that claimed Xcode and a simulator changes nothing.
  const conXcode = { ...TODO, xcode: "16.2", iphone: { udid: "ABC", nombre: "iPhone 16 Pro", encendido: true } };
  const d = describirEntorno(conXcode);
  assert.deepEqual(d.filas.map((f) => f.id), ["sdk", "jdk", "dispositivo", "studio"]);
  assert.ok(d.filas.every((f) => !/iphone|xcode|ios/i.test(`${f.nombre} ${f.texto}`)));

  const { estado, enviados } = nuevo();
  estado.mirar();
  estado.recibir({ entorno: conXcode });
  estado.compilar();
  estado.recibir({ compilado: "android", ok: true });
  estado.verPantalla();
  estado.dejarDeVer();
  estado.abrirStudio();
  const acciones = enviados.map((m) => m.accion);
  assert.deepEqual(acciones, ["movilEntorno", "compilar", "espejo", "espejoParar", "androidStudio"]);
  assert.ok(enviados.every((m) => m.plataforma === undefined || m.plataforma === "android"));
  assert.ok(!acciones.some((a) => ["xcode", "simulador", "instalarXcode"].includes(a)));

  assert.match(FRASE_IPHONE, /iPhone/);
  assert.match(FRASE_IPHONE, /Mac/);
  assert.equal(FRASE_IPHONE.split(/[.!?](\s|$)/).filter((s) => s && s.trim()).length, 1, "one sentence");
});
