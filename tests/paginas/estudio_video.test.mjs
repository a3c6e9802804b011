// The video studio's page side without a DOM: what each state of native
// code shows, which player addresses are loaded, which window messages are
// believed, how the tool's timeline is read, and the clip edits sent (one
// at a time). Timers are Node's mock timers.
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { test } from "node:test";

import { describirEstudio, ESTADO_INICIAL, MAXIMO_RENDERS, siguienteEstado, TEXTO_URL_RECHAZADA } from "../../resources/editor/tarvel/estudio_video.js";
import {
  arrastrar, avisoLinea, DURACION_MAXIMA, EdicionClips, escalaLinea, leerLinea, marcasRegla, MAXIMO_CLIPS, MAXIMO_MARCAS, nombreClip, tramoClip,
} from "../../resources/editor/tarvel/linea_clips.js";
import {
  estadoReproductor, etiquetasReproductor, formatoTiempo, mensajeDelReproductor, origenReproductor,
} from "../../resources/editor/tarvel/reproductor_video.js";

// What `hyperframes timeline --json` printed for a project with three clips
// on two tracks: "#title" 0–10 s on track 0, "#sub" 2–6.5 s and "#fondo"
// 6–9 s on track 1.
const lineaReal = JSON.parse(readFileSync(new URL("./datos/linea_tres_clips.json", import.meta.url), "utf8"));

const recorrer = (...mensajes) => mensajes.reduce((e, m) => siguienteEstado(e, m), ESTADO_INICIAL);
const proyecto = { estado: "disponible", nombre: "Mi Video Nuevo", motor: "HyperFrames" };

test("each state of native code shows its part of the panel", () => {
  const casos = [
    // [messages, cuerpo, texto, girando, reintentar, url, linea]
    [[], "nada", "", false, false, null, false],
    [[proyecto], "espera", "Abriendo el estudio…", true, false, null, false],
    [[proyecto, { estado: "preparando", texto: "La IA está montando el proyecto…", nombre: "Mi Video Nuevo", motor: "HyperFrames" }],
      "espera", "La IA está montando el proyecto…", true, false, null, false],
    [[proyecto, { estado: "preparando", texto: "Preparando el reproductor…" }], "espera", "Preparando el reproductor…", true, false, null, false],
    [[proyecto, { estado: "listo", url: "http://127.0.0.1:3110/", nombre: "Mi Video Nuevo", motor: "HyperFrames" }],
      "reproductor", "", false, false, "http://127.0.0.1:3110/", true],
    [[proyecto, { estado: "listo", url: "http://127.0.0.1:3110/" }, { estado: "error", texto: "El reproductor se ha cerrado." }],
      "error", "El reproductor se ha cerrado.", false, true, null, false],
    [[proyecto, { estado: "error" }], "error", "El reproductor no se ha podido abrir.", false, true, null, false],
    [[{ estado: "sinVista", nombre: "Anuncio", motor: "Remotion" }], "sinVista",
      "Los proyectos de Remotion no tienen vista en directo. Aquí aparecen sus vídeos cuando se renderizan.", false, false, null, false],
    [[{ estado: "sinVista" }], "sinVista",
      "Los proyectos de este motor no tienen vista en directo. Aquí aparecen sus vídeos cuando se renderizan.", false, false, null, false],
  ];
  for (const [mensajes, cuerpo, texto, girando, reintentar, url, linea] of casos) {
    const v = describirEstudio(recorrer(...mensajes));
    assert.deepEqual([v.cuerpo, v.texto, v.girando, v.reintentar, v.url, v.linea], [cuerpo, texto, girando, reintentar, url, linea],
      JSON.stringify(mensajes));
    assert.equal(v.hayProyecto, mensajes.length > 0);
  }
  const v = describirEstudio(recorrer({ estado: "sinVista", nombre: "Anuncio", motor: "Remotion" }));
  assert.deepEqual([v.titulo, v.motor], ["Anuncio", "Remotion"]);
  // Messages that are not states change nothing.
  const listo = recorrer(proyecto, { estado: "listo", url: "http://127.0.0.1:3110/" });
  for (const raro of [null, "listo", [], { estado: "otro" }, { estado: "render" }, { estado: "render", mp4: 7 }]) {
    assert.equal(siguienteEstado(listo, raro), listo, JSON.stringify(raro));
  }
});

test("renders are listed newest first, once each, and enable «Ver» also without a live view", () => {
  let e = recorrer({ estado: "sinVista", nombre: "Anuncio", motor: "Remotion" });
  assert.equal(describirEstudio(e).ver, false);
  e = siguienteEstado(e, { estado: "render", mp4: "/home/ana/Vídeos/Sorvenia Tarvel/anuncio/out/uno.mp4", nombre: "Anuncio" });
  e = siguienteEstado(e, { estado: "render", mp4: "/home/ana/Vídeos/Sorvenia Tarvel/anuncio/out/dos.mp4@1765530000", nombre: "Anuncio" });
  e = siguienteEstado(e, { estado: "render", mp4: "/home/ana/Vídeos/Sorvenia Tarvel/anuncio/out/uno.mp4", nombre: "Anuncio" });
  const v = describirEstudio(e);
  assert.equal(v.cuerpo, "sinVista");
  assert.equal(v.ver, true);
  assert.deepEqual(v.renders.map((r) => r.nombre), ["uno.mp4", "dos.mp4"]);
  assert.equal(v.renders[1].ruta, "/home/ana/Vídeos/Sorvenia Tarvel/anuncio/out/dos.mp4", "what follows the first @ is not the path");

  for (let i = 0; i < MAXIMO_RENDERS + 5; i += 1) e = siguienteEstado(e, { estado: "render", mp4: `/v/r${i}.mp4` });
  assert.equal(e.renders.length, MAXIMO_RENDERS);
  assert.equal(e.renders[0].nombre, `r${MAXIMO_RENDERS + 4}.mp4`);

  // The renders belong to their project: another project starts its own list.
  e = siguienteEstado(e, { estado: "disponible", nombre: "Otro", motor: "HyperFrames" });
  assert.deepEqual(e.renders, []);
  assert.equal(describirEstudio(e).ver, false);
});

test("only the preview server on this machine's loopback is ever loaded in the player", () => {
  const buenas = [["http://127.0.0.1:3110/", "http://127.0.0.1:3110"], ["http://127.0.0.1:1/", "http://127.0.0.1:1"],
    ["http://127.0.0.1:65535/", "http://127.0.0.1:65535"],
    [`http://127.0.0.1:41234/${"0a".repeat(16)}/`, "http://127.0.0.1:41234"]];
  for (const [url, origen] of buenas) assert.equal(origenReproductor(url), origen, url);
  const malas = [
    "https://127.0.0.1:3110/", "http://localhost:3110/", "http://127.0.0.2:3110/", "http://127.0.0.1/", "http://127.0.0.1:0/",
    "http://127.0.0.1:65536/", "http://127.0.0.1:03110/", "http://127.0.0.1:3110", "http://127.0.0.1:3110/index.html",
    "http://127.0.0.1:3110/?x=1", "http://127.0.0.1:3110/#a", "http://127.0.0.1:3110@ejemplo.es/", "http://user@127.0.0.1:3110/",
    "http://127.0.0.1.ejemplo.es:3110/", "file:///etc/passwd", "javascript:alert(1)//http://127.0.0.1:3110/", " http://127.0.0.1:3110/",
    "http://127.0.0.1:3110/\n", "", null, 3110, { url: "http://127.0.0.1:3110/" },
    `http://127.0.0.1:3110/${"0a".repeat(16)}`, `http://127.0.0.1:3110/${"0A".repeat(16)}/`,
    `http://127.0.0.1:3110/${"0a".repeat(15)}/`, `http://127.0.0.1:3110/${"0a".repeat(16)}/x/`,
    `http://127.0.0.1:3110/${"0a".repeat(16)}/?x=1`,
  ];
  for (const url of malas) {
    assert.equal(origenReproductor(url), null, JSON.stringify(url));
    // The studio shows the refusal as its error, with no address to load.
    const v = describirEstudio(recorrer(proyecto, { estado: "listo", url }));
    assert.deepEqual([v.cuerpo, v.texto, v.url], ["error", TEXTO_URL_RECHAZADA, null], JSON.stringify(url));
  }
  // A refused address after a good one takes the player away.
  const e = recorrer(proyecto, { estado: "listo", url: "http://127.0.0.1:3110/" }, { estado: "listo", url: "http://10.0.0.5:3110/" });
  assert.equal(describirEstudio(e).url, null);
});

test("only messages from the player frame now shown, of its origin and form, are believed", () => {
  const reproductor = { nombre: "reproductor" };
  const otroMarco = { nombre: "mesa" };
  const origen = "http://127.0.0.1:3110";
  const dato = { hf: 1, k: "t", t: 1.5, d: 10, paused: false, w: 1920, h: 1080 };
  assert.equal(mensajeDelReproductor({ source: reproductor, origin: origen, data: dato }, reproductor, origen), dato);
  const ignorados = [
    [{ source: otroMarco, origin: origen, data: dato }, reproductor, origen],
    [{ source: null, origin: origen, data: dato }, reproductor, origen],
    // The same frame once it loaded another origin.
    [{ source: reproductor, origin: "http://127.0.0.1:3111", data: dato }, reproductor, origen],
    [{ source: reproductor, origin: "null", data: dato }, reproductor, origen],
    // No player shown (removed, or never loaded).
    [{ source: reproductor, origin: origen, data: dato }, null, null],
    [{ source: undefined, origin: undefined, data: dato }, undefined, undefined],
    [{ source: reproductor, origin: origen, data: { ...dato, hf: true } }, reproductor, origen],
    [{ source: reproductor, origin: origen, data: { ...dato, k: 3 } }, reproductor, origen],
    [{ source: reproductor, origin: origen, data: JSON.stringify(dato) }, reproductor, origen],
    [{ source: reproductor, origin: origen, data: null }, reproductor, origen],
  ];
  for (const [evento, ventana, o] of ignorados) assert.equal(mensajeDelReproductor(evento, ventana, o), null, JSON.stringify(evento));
});

test("the player's numbers and labels are checked before they are shown", () => {
  assert.deepEqual(estadoReproductor({ t: 3.25, d: 10, paused: false, w: 1920, h: 1080 }), { t: 3.25, d: 10, pausado: false, w: 1920, h: 1080 });
  assert.deepEqual(estadoReproductor({ t: "x", d: NaN, paused: "no", w: -4, h: Infinity }), { t: 0, d: 0, pausado: true, w: 0, h: 0 });
  assert.equal(estadoReproductor({ t: 12, d: 10 }).t, 10, "the time never passes the end");
  assert.deepEqual(etiquetasReproductor({ labels: { title: " Título ", sub: "", fondo: 3, x: "a".repeat(200) } }),
    { title: "Título", x: "a".repeat(80) });
  assert.deepEqual(etiquetasReproductor({ labels: "title" }), {});
});

test("the clock and the clips' spans read the nearest tenth of a second", () => {
  const casos = [
    [0, "0:00.0"], [-2, "0:00.0"], [Number.NaN, "0:00.0"], [0.04, "0:00.0"], [0.05, "0:00.1"],
    [1.88, "0:01.9"], [1.45, "0:01.5"], [3.25, "0:03.3"], [3.24, "0:03.2"],
    [59.94, "0:59.9"], [59.96, "1:00.0"], [75.5, "1:15.5"], [3599.99, "60:00.0"],
  ];
  for (const [segundos, texto] of casos) assert.equal(formatoTiempo(segundos), texto, String(segundos));
  // A clip's bar names the span the clock shows over it.
  assert.equal(tramoClip({ inicio: 1.88, dura: 2.5 }), "0:01.9 – 0:04.4");
  assert.equal(tramoClip({ inicio: 2, dura: 4.5 }), "0:02.0 – 0:06.5");
  assert.equal(tramoClip(arrastrar({ inicio: 1.8, dura: 1 }, "mover", 0.08)), "0:01.9 – 0:02.9");
});

test("the tool's timeline is read by track, with only the clips it can edit by reference", () => {
  const linea = leerLinea(lineaReal);
  assert.equal(linea.duracion, 10);
  assert.deepEqual(linea.pistas.map((p) => [p.indice, p.clips.map((c) => [c.ref, c.inicio, c.dura])]), [
    [0, [["#title", 0, 10]]],
    [1, [["#sub", 2, 4.5], ["#fondo", 6, 3]]],
  ]);
  // The same when native code hands over the timeline without its wrapper.
  assert.deepEqual(leerLinea(lineaReal.timeline), linea);

  const filas = [
    { ref: "#b", start: 5, duration: 1, trackIndex: 2, elementId: "b", kind: "video" },
    { ref: "#a", start: 1, duration: 2, trackIndex: 2, elementId: "a", label: "Entrada" },
    { ref: "#dentro", start: 0, duration: 1, trackIndex: 2, nested: true },
    { ref: "", start: 0, duration: 1 },
    { ref: "#sinlargo", start: 0, duration: null, pendingReason: "media" },
    { ref: "#cero", start: 0, duration: 0 },
    { ref: "#negativo", start: -1, duration: 2 },
    { start: 0, duration: 1 },
    null,
  ];
  const otra = leerLinea({ timeline: { duration: null, tracks: [{ kind: "video", rows: filas }, { kind: "x" }, null] } });
  assert.deepEqual(otra.pistas.map((p) => p.clips.map((c) => c.ref)), [["#a", "#b"]]);
  assert.equal(otra.duracion, 6, "without a duration the timeline ends with its last clip");
  assert.equal(escalaLinea(otra), 6);
  assert.equal(escalaLinea(null), 1);

  for (const raro of [null, [], "x", { timeline: {} }, { tracks: "no" }]) assert.equal(leerLinea(raro), null, JSON.stringify(raro));

  // A clip is named by the player's label of its element, then the tool's.
  const [a, b] = otra.pistas[0].clips;
  assert.equal(nombreClip(a, {}), "Entrada");
  assert.equal(nombreClip(b, { b: "Plano final" }), "Plano final");
  assert.equal(nombreClip(b, {}), "b");
  assert.equal(nombreClip({ ref: "#x", id: "", etiqueta: "" }, {}), "#x");
});

// A composition may say anything: one clip a billion seconds in once had
// the ruler drawing a hundred million marks, which froze the editor and
// filled its web process's memory.
test("a hostile timeline is cut to a day and drawn with a bounded number of marks and clips", () => {
  const fila = (ref, start, duration, trackIndex = 0) => ({ ref, start, duration, trackIndex });
  const lejos = leerLinea({ timeline: { duration: 1e12, tracks: [{ rows: [fila("#a", 0, 2), fila("#lejos", 1e9, 5), fila("#largo", 10, 1e300)] }] } });
  assert.deepEqual(lejos.pistas[0].clips.map((c) => [c.ref, c.inicio, c.dura, c.recortado]), [
    ["#a", 0, 2, false],
    ["#largo", 10, DURACION_MAXIMA - 10, true],
    ["#lejos", DURACION_MAXIMA - 0.1, 0.1, true],
  ]);
  assert.equal(lejos.duracion, DURACION_MAXIMA);
  assert.equal(escalaLinea(lejos), DURACION_MAXIMA);
  assert.match(avisoLinea(lejos), /24 horas/);
  // A row native code already cut to the day's end says so, though it now fits.
  const cortada = leerLinea({ tracks: [{ rows: [fila("#a", 0, 2), { ...fila("#dia", DURACION_MAXIMA - 0.1, 0.1), clamped: true }] }] });
  assert.deepEqual(cortada.pistas[0].clips.map((c) => [c.ref, c.recortado]), [["#a", false], ["#dia", true]]);
  assert.match(avisoLinea(cortada), /24 horas/);
  assert.equal(leerLinea({ tracks: [{ rows: [{ ...fila("#a", 0, 2), clamped: "sí" }] }] }).pistas[0].clips[0].recortado, false);
  assert.equal(avisoLinea(leerLinea(lineaReal)), "", "a sound timeline shows no notice");
  assert.equal(escalaLinea({ fin: Infinity }), DURACION_MAXIMA);
  assert.equal(escalaLinea({ fin: NaN }), 1);

  // Any span: a few marks from 0, evenly spaced, none past its end.
  for (const escala of [0, 0.5, 1, 7, 8, 11.5, 20, 60, 61, 600, 3599, 86400, 1e9, 1e300, Infinity, NaN, -4]) {
    const marcas = marcasRegla(escala);
    assert.ok(marcas.length >= 1 && marcas.length <= MAXIMO_MARCAS, `${escala}: ${marcas.length} marks`);
    assert.equal(marcas[0].s, 0);
    const paso = marcas.length > 1 ? marcas[1].s - marcas[0].s : 0;
    marcas.forEach((m, i) => assert.equal(m.s, i * paso, `${escala}: mark ${i}`));
    assert.ok(marcas.at(-1).s <= Math.min(DURACION_MAXIMA, Number.isFinite(escala) && escala > 1 ? escala : 1) + 1e-9, String(escala));
  }
  assert.deepEqual(marcasRegla(8).map((m) => m.texto), ["0s", "1s", "2s", "3s", "4s", "5s", "6s", "7s", "8s"]);
  assert.deepEqual(marcasRegla(60).map((m) => m.texto), ["0s", "10s", "20s", "30s", "40s", "50s", "60s"]);
  assert.deepEqual(marcasRegla(3600).map((m) => m.texto), ["0s", "10min", "20min", "30min", "40min", "50min", "1h"]);
  assert.deepEqual(marcasRegla(DURACION_MAXIMA).map((m) => m.texto), ["0s", "3h", "6h", "9h", "12h", "15h", "18h", "21h", "24h"]);

  // Thousands of clips over many tracks: the first ones are drawn, the rest counted.
  const filas = [];
  for (let i = 0; i < 5000; i++) filas.push(fila(`#c${i}`, 5000 - i, 1, i % 40));
  const muchas = leerLinea({ tracks: [{ rows: filas }] });
  const dibujados = muchas.pistas.flatMap((p) => p.clips);
  assert.equal(dibujados.length, MAXIMO_CLIPS);
  assert.equal(muchas.omitidos, 5000 - MAXIMO_CLIPS);
  assert.match(avisoLinea(muchas), new RegExp(`${5000 - MAXIMO_CLIPS} clips más`));
  // Rows native code already left out count too.
  assert.equal(leerLinea({ tracks: [{ rows: [fila("#a", 0, 1)] }], omittedRows: 700 }).omitidos, 700);
  assert.equal(leerLinea({ tracks: [{ rows: [fila("#a", 0, 1)] }], omittedRows: "700" }).omitidos, 0);
  for (const p of muchas.pistas) assert.deepEqual(p.clips.map((c) => c.inicio), [...p.clips.map((c) => c.inicio)].sort((a, b) => a - b));
});

test("a drag moves the start or trims the end, never before zero or shorter than the minimum", () => {
  const clip = { ref: "#sub", inicio: 2, dura: 4.5 };
  const casos = [
    ["mover", 1.234, { inicio: 3.23, dura: 4.5 }],
    ["mover", -5, { inicio: 0, dura: 4.5 }],
    ["recortar", -1.5, { inicio: 2, dura: 3 }],
    ["recortar", -9, { inicio: 2, dura: 0.1 }],
    ["recortar", 0.456, { inicio: 2, dura: 4.96 }],
  ];
  for (const [modo, segundos, destino] of casos) assert.deepEqual(arrastrar(clip, modo, segundos), destino, `${modo} ${segundos}`);
});

function edicion(t) {
  t.mock.timers.enable({ apis: ["setTimeout"] });
  const enviados = [];
  let liberada = 0;
  const e = new EdicionClips((m) => enviados.push(m), { esperaMaxima: 5000, alLiberar: () => { liberada += 1; } });
  return { e, enviados, liberadas: () => liberada, pasar: (ms) => t.mock.timers.tick(ms) };
}

test("move, trim and undo send their messages, and a second edit waits for the timeline", (t) => {
  const { e, enviados } = edicion(t);
  const sub = { ref: "#sub", inicio: 2, dura: 4.5 };
  assert.equal(e.puedeDeshacer, false);
  assert.equal(e.deshacer(), false, "nothing to undo yet");

  assert.equal(e.soltar(sub, "mover", { inicio: 1.5, dura: 4.5 }), true);
  assert.deepEqual(enviados, [{ tipo: "video", accion: "moverClip", ref: "#sub", inicio: 1.5 }]);
  assert.equal(e.ocupado, true);
  // In flight: another drag, a trim and an undo send nothing.
  assert.equal(e.soltar(sub, "recortar", { inicio: 2, dura: 3 }), false);
  assert.equal(e.soltar({ ref: "#fondo", inicio: 6, dura: 3 }, "mover", { inicio: 7, dura: 3 }), false);
  assert.equal(e.deshacer(), false);
  assert.equal(enviados.length, 1);

  e.clips();
  assert.equal(e.ocupado, false);
  assert.equal(e.puedeDeshacer, true);
  assert.equal(e.soltar(sub, "recortar", { inicio: 2, dura: 3 }), true);
  e.clips();
  assert.equal(e.deshacer(), true);
  assert.equal(e.puedeDeshacer, false, "no undo while one is in flight");
  e.clips();
  assert.deepEqual(enviados.slice(1), [
    { tipo: "video", accion: "recortarClip", ref: "#sub", dura: 3 },
    { tipo: "video", accion: "deshacerClip" },
  ]);
  // One edit is left to undo; a drop where the clip already was sends nothing.
  assert.equal(e.puedeDeshacer, true);
  assert.equal(e.soltar(sub, "mover", { inicio: 2, dura: 4.5 }), false);
  assert.equal(e.soltar(sub, "recortar", { inicio: 2, dura: 4.5 }), false);
  assert.equal(enviados.length, 3);
});

test("a failed edit waits for the tool's timeline and leaves nothing to undo; a silent one is given up", (t) => {
  const { e, enviados, liberadas, pasar } = edicion(t);
  const sub = { ref: "#sub", inicio: 2, dura: 4.5 };
  e.soltar(sub, "mover", { inicio: 9, dura: 4.5 });
  e.aviso();
  assert.equal(e.ocupado, true, "the timeline after the notice ends the edit");
  assert.equal(e.soltar(sub, "mover", { inicio: 3, dura: 4.5 }), false);
  e.clips();
  assert.equal(e.ocupado, false);
  assert.equal(e.puedeDeshacer, false, "a failed edit is nothing to undo");

  // No answer at all: the timeline takes edits again after the wait.
  e.soltar(sub, "mover", { inicio: 3, dura: 4.5 });
  pasar(4999);
  assert.equal(e.ocupado, true);
  pasar(1);
  assert.equal(e.ocupado, false);
  assert.equal(liberadas(), 1);
  assert.equal(e.soltar(sub, "mover", { inicio: 4, dura: 4.5 }), true);
  assert.equal(enviados.length, 3);
  // A notice with no edit in flight marks nothing.
  e.clips();
  e.aviso();
  e.clips();
  assert.equal(e.hechas, 1);
});
