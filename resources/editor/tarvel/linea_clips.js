// The video studio's clip timeline, without the DOM: reading the timeline
// the video tool prints (native code passes it through unchanged), where a
// dragged clip lands, and the edits it sends. One edit travels at a time:
// native code answers each with the timeline again ("clips"), after an
// "aviso" when the edit failed, and the timeline takes no second edit until
// then.

import { formatoTiempo } from "./reproductor_video.js";
import { esObjeto } from "./utiles.js";

// The shortest clip a trim leaves, in seconds.
export const DURACION_MINIMA = 0.1;
// How long an edit may go unanswered before the timeline takes edits again.
export const ESPERA_MAXIMA_MS = 30000;
// The longest composition the timeline spans, in seconds: a day, the most a
// clip edit may ask for. The tool's output is not trusted: a clip said to
// start a billion seconds in is drawn at this end, marked as cut short.
export const DURACION_MAXIMA = 86400;
// At most this many clips are drawn (the first ones in time on each track,
// tracks in order) and at most this many marks on the ruler, whatever the
// composition holds: every one of them is an element of the page.
export const MAXIMO_CLIPS = 300;
export const MAXIMO_MARCAS = 12;
// The ruler's steps, in seconds: the smallest that keeps the marks within
// the maximum is taken.
const PASOS_REGLA = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400];

const finito = (n) => typeof n === "number" && Number.isFinite(n);

// Hundredths of a second: what the timeline edits and shows.
export const redondear = (s) => Math.round(s * 100) / 100;

// A clip's start and length within the longest composition; `recortado`
// when they had to be cut to fit, here or already by native code (which
// marks such a row "clamped": a clip at a billion seconds arrives as a
// tenth of a second at the day's end, and must not read as a sound one).
function dentroDelLimite(inicio, dura, yaCortado) {
  const dentro = Math.min(inicio, DURACION_MAXIMA - DURACION_MINIMA);
  const largo = Math.min(dura, redondear(DURACION_MAXIMA - dentro));
  return { inicio: dentro, dura: largo, recortado: yaCortado || dentro !== inicio || largo !== dura };
}

// {duracion, fin, omitidos, pistas: [{indice, clips: [{ref, id, tipo,
// etiqueta, inicio, dura, recortado}]}]} from the tool's output (the whole
// printed object, or its "timeline"), tracks in order; null when it has no
// tracks. Only clips the tool can edit by their "ref" are kept: top-level
// rows (nested ones live inside another composition and move with it) with
// a start and a positive length, cut to the longest composition. Beyond
// the most clips drawn, the rest are counted in `omitidos`.
export function leerLinea(json) {
  if (!esObjeto(json)) return null;
  const linea = esObjeto(json.timeline) ? json.timeline : json;
  if (!Array.isArray(linea.tracks)) return null;
  const porPista = new Map();
  let fin = 0;
  for (const pista of linea.tracks) {
    if (!esObjeto(pista) || !Array.isArray(pista.rows)) continue;
    for (const fila of pista.rows) {
      if (!esObjeto(fila) || fila.nested === true) continue;
      if (typeof fila.ref !== "string" || !fila.ref) continue;
      if (!finito(fila.start) || !finito(fila.duration) || fila.duration <= 0 || fila.start < 0) continue;
      const indice = Number.isInteger(fila.trackIndex) ? fila.trackIndex : 0;
      const clip = {
        ref: fila.ref,
        id: typeof fila.elementId === "string" ? fila.elementId : typeof fila.id === "string" ? fila.id : "",
        tipo: typeof fila.kind === "string" ? fila.kind : "",
        etiqueta: typeof fila.label === "string" ? fila.label : "",
        ...dentroDelLimite(fila.start, fila.duration, fila.clamped === true),
      };
      if (!porPista.has(indice)) porPista.set(indice, []);
      porPista.get(indice).push(clip);
    }
  }
  let quedan = MAXIMO_CLIPS;
  // Native code hands over only so many rows, and says how many it left out.
  let omitidos = Number.isSafeInteger(linea.omittedRows) && linea.omittedRows > 0 ? linea.omittedRows : 0;
  const pistas = [];
  for (const [indice, todos] of [...porPista.entries()].sort((a, b) => a[0] - b[0])) {
    const clips = todos.sort((a, b) => a.inicio - b.inicio).slice(0, quedan);
    omitidos += todos.length - clips.length;
    quedan -= clips.length;
    if (clips.length) pistas.push({ indice, clips });
  }
  for (const pista of pistas) for (const clip of pista.clips) fin = Math.max(fin, clip.inicio + clip.dura);
  const duracion = finito(linea.duration) && linea.duration > 0 ? Math.min(linea.duration, DURACION_MAXIMA) : fin;
  return { duracion, fin: Math.max(fin, duracion), omitidos, pistas };
}

// What the timeline says under its title when it could not show the
// composition as the tool gave it: clips past a day, cut at its end, and
// clips beyond the most drawn. Empty otherwise.
export function avisoLinea(linea) {
  if (!linea) return "";
  const avisos = [];
  if (linea.pistas.some((p) => p.clips.some((c) => c.recortado))) avisos.push("Algún clip pasa de 24 horas: se muestra cortado al final.");
  if (linea.omitidos > 0) avisos.push(`Hay ${linea.omitidos} clips más que no se muestran.`);
  return avisos.join(" ");
}

// The name a clip shows: the label the player reported for its element,
// else the tool's label, else its id, else its reference.
export function nombreClip(clip, etiquetas = {}) {
  return (clip.id && etiquetas[clip.id]) || clip.etiqueta || clip.id || clip.ref;
}

// The seconds the ruler spans: the whole composition, at least one second
// and at most the longest composition, whatever the timeline says.
export function escalaLinea(linea) {
  const fin = linea && typeof linea.fin === "number" && !Number.isNaN(linea.fin) ? linea.fin : 0;
  return Math.min(DURACION_MAXIMA, Math.max(1, fin));
}

// The ruler's marks over `escala` seconds: [{s, texto}] from 0 every step,
// the step the smallest of the ruler's that keeps them within the maximum.
export function marcasRegla(escala) {
  const largo = Math.min(DURACION_MAXIMA, finito(escala) && escala > 0 ? escala : 1);
  const paso = PASOS_REGLA.find((p) => largo / p < MAXIMO_MARCAS) ?? DURACION_MAXIMA;
  const marcas = [];
  for (let i = 0; i * paso <= largo + 1e-9 && marcas.length < MAXIMO_MARCAS; i++) marcas.push({ s: i * paso, texto: textoMarca(i * paso) });
  return marcas;
}

// A mark's label: seconds below two minutes, then whole minutes or hours.
function textoMarca(s) {
  if (s < 120 || s % 60 !== 0) return `${s}s`;
  return s % 3600 === 0 ? `${s / 3600}h` : `${s / 60}min`;
}

// The span a clip's bar names: "0:01.9 – 0:04.4", in the clock's format.
export function tramoClip(clip) {
  return `${formatoTiempo(clip.inicio)} – ${formatoTiempo(clip.inicio + clip.dura)}`;
}

// Where a clip ends up after a drag of `segundos`: "mover" shifts its start
// (never before 0), "recortar" moves its end (never shorter than the
// minimum). Hundredths of a second.
export function arrastrar(clip, modo, segundos) {
  if (modo === "recortar") return { inicio: clip.inicio, dura: Math.max(DURACION_MINIMA, redondear(clip.dura + segundos)) };
  return { inicio: Math.max(0, redondear(clip.inicio + segundos)), dura: clip.dura };
}

// The edits of the timeline and the one in flight.
export class EdicionClips {
  constructor(enviar, { esperaMaxima = ESPERA_MAXIMA_MS, alLiberar = () => {} } = {}) {
    this.enviar = enviar;
    this.esperaMaxima = esperaMaxima;
    this.alLiberar = alLiberar;
    this.enVuelo = null;    // "editar" or "deshacer" while native code works on it
    this.fallo = false;     // an "aviso" came for the edit in flight
    this.hechas = 0;        // edits of this session that undo can take back
    this.temporizador = 0;
  }

  get ocupado() {
    return this.enVuelo !== null;
  }

  get puedeDeshacer() {
    return this.hechas > 0 && !this.ocupado;
  }

  // The edit a finished drag asks for; false when nothing changed or an
  // edit is still in flight (nothing is sent then).
  soltar(clip, modo, destino) {
    if (modo === "recortar") {
      if (destino.dura === clip.dura) return false;
      return this.mandar("editar", { tipo: "video", accion: "recortarClip", ref: clip.ref, dura: destino.dura });
    }
    if (destino.inicio === clip.inicio) return false;
    return this.mandar("editar", { tipo: "video", accion: "moverClip", ref: clip.ref, inicio: destino.inicio });
  }

  deshacer() {
    if (this.hechas <= 0) return false;
    return this.mandar("deshacer", { tipo: "video", accion: "deshacerClip" });
  }

  mandar(clase, mensaje) {
    if (this.ocupado) return false;
    this.enVuelo = clase;
    this.fallo = false;
    this.enviar(mensaje);
    clearTimeout(this.temporizador);
    this.temporizador = setTimeout(() => this.liberar(), this.esperaMaxima);
    return true;
  }

  // Native code said the edit in flight failed; the timeline it sends next
  // ends the edit.
  aviso() {
    if (this.ocupado) this.fallo = true;
  }

  // A timeline arrived: the edit in flight, if any, is over, and counts
  // when it did not fail.
  clips() {
    if (this.enVuelo && !this.fallo) this.hechas += this.enVuelo === "deshacer" ? -1 : 1;
    this.hechas = Math.max(0, this.hechas);
    this.terminar();
  }

  liberar() {
    this.terminar();
    this.alLiberar();
  }

  terminar() {
    clearTimeout(this.temporizador);
    this.temporizador = 0;
    this.enVuelo = null;
    this.fallo = false;
  }
}
