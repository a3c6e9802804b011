// The player frame's side of the video studio, without the DOM: which
// addresses the frame may load, which window messages come from it, and the
// commands the page sends it. The frame runs the preview server's page (the
// design's video, untrusted) in another origin; the page talks to it only
// with postMessage and believes only messages from that very frame.

import { esObjeto } from "./utiles.js";

// The one form of address the studio loads: the player's door on this
// machine's loopback, plain HTTP, a port, the root path or the session's
// secret folder under it ("/<32 hex digits>/"), and nothing else (no user,
// no query, no fragment, no other host that merely starts the same). Gives
// the frame's origin, or null to refuse it.
export function origenReproductor(url) {
  if (typeof url !== "string") return null;
  const m = /^http:\/\/127\.0\.0\.1:([1-9][0-9]{0,4})\/(?:[0-9a-f]{32}\/)?$/.exec(url);
  if (!m || Number(m[1]) > 65535) return null;
  return `http://127.0.0.1:${m[1]}`;
}

// The data of a window message when it comes from the player frame now
// shown (its window and its origin) and has the player's form; null for any
// other message, which the page ignores.
export function mensajeDelReproductor(evento, ventana, origen) {
  if (!evento || !ventana || !origen) return null;
  if (evento.source !== ventana || evento.origin !== origen) return null;
  const dato = evento.data;
  if (!esObjeto(dato) || dato.hf !== 1 || typeof dato.k !== "string") return null;
  return dato;
}

const finito = (n, porDefecto = 0) => (typeof n === "number" && Number.isFinite(n) ? n : porDefecto);

// The player's state out of one of its messages, every number checked.
export function estadoReproductor(dato) {
  const d = Math.max(0, finito(dato.d));
  return {
    t: Math.min(Math.max(0, finito(dato.t)), d || Infinity),
    d,
    pausado: dato.paused !== false,
    w: Math.max(0, finito(dato.w)),
    h: Math.max(0, finito(dato.h)),
  };
}

// The labels the player reports with "ready": element id to its label,
// texts only, each cut to a sensible length.
export function etiquetasReproductor(dato) {
  const etiquetas = {};
  if (!esObjeto(dato.labels)) return etiquetas;
  for (const [id, etiqueta] of Object.entries(dato.labels)) {
    if (typeof etiqueta === "string" && etiqueta.trim()) etiquetas[id] = etiqueta.trim().slice(0, 80);
  }
  return etiquetas;
}

// "0:03.2": minutes, seconds and tenths, to the nearest tenth. The clock
// and the timeline's clips share it, so a clip that starts at 1.88 s reads
// 0:01.9 on its bar and on the clock when the playhead stands on it. The
// small margin rounds a half stored just below it (1.45 s) up, as written.
export function formatoTiempo(segundos) {
  const s = Math.max(0, finito(segundos));
  const decimas = Math.round(s * 10 + 1e-6);
  const min = Math.floor(decimas / 600);
  const resto = (decimas % 600) / 10;
  return `${min}:${resto < 10 ? "0" : ""}${resto.toFixed(1)}`;
}

// The commands of the player bridge.
export const orden = {
  play: () => ({ hfOrden: "play" }),
  pausa: () => ({ hfOrden: "pause" }),
  alternar: () => ({ hfOrden: "alternar" }),
  ir: (t) => ({ hfOrden: "ir", t: Math.max(0, finito(t)) }),
  bucle: (v) => ({ hfOrden: "bucle", v: Boolean(v) }),
};
