// The video studio's clip timeline, without the DOM: reading the timeline
// the video tool prints (native code passes it through unchanged), where a
// dragged clip lands, and the edits it sends. One edit travels at a time:
// native code answers each with the timeline again ("clips"), after an
// "aviso" when the edit failed, and the timeline takes no second edit until
// then.

import { esObjeto } from "./utiles.js";

// The shortest clip a trim leaves, in seconds.
export const DURACION_MINIMA = 0.1;
// How long an edit may go unanswered before the timeline takes edits again.
export const ESPERA_MAXIMA_MS = 30000;

const finito = (n) => typeof n === "number" && Number.isFinite(n);

// Hundredths of a second: what the timeline edits and shows.
export const redondear = (s) => Math.round(s * 100) / 100;

// {duracion, pistas: [{indice, clips: [{ref, id, tipo, etiqueta, inicio, dura}]}]}
// from the tool's output (the whole printed object, or its "timeline"),
// tracks in order; null when it has no tracks. Only clips the tool can edit
// by their "ref" are kept: top-level rows (nested ones live inside another
// composition and move with it) with a start and a positive length.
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
        inicio: fila.start,
        dura: fila.duration,
      };
      if (!porPista.has(indice)) porPista.set(indice, []);
      porPista.get(indice).push(clip);
      fin = Math.max(fin, clip.inicio + clip.dura);
    }
  }
  const pistas = [...porPista.entries()]
    .sort((a, b) => a[0] - b[0])
    .map(([indice, clips]) => ({ indice, clips: clips.sort((a, b) => a.inicio - b.inicio) }));
  const duracion = finito(linea.duration) && linea.duration > 0 ? linea.duration : fin;
  return { duracion, fin: Math.max(fin, duracion), pistas };
}

// The name a clip shows: the label the player reported for its element,
// else the tool's label, else its id, else its reference.
export function nombreClip(clip, etiquetas = {}) {
  return (clip.id && etiquetas[clip.id]) || clip.etiqueta || clip.id || clip.ref;
}

// The seconds the ruler spans: the whole composition, at least one second.
export function escalaLinea(linea) {
  return Math.max(1, linea ? linea.fin : 0);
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
