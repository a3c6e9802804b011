// How the design panel shows a value the browser computed: the user reads
// colours as hex, weights and alignments by name, and an element by what it
// is, never the engine's raw text ("rgb(255, 255, 255)", "700", "start").
// Pure: no DOM.

import { recortar } from "./utiles.js";

const PESOS = new Map([
  [100, "Finísima"], [200, "Extrafina"], [300, "Fina"], [400, "Normal"], [500, "Media"],
  [600, "Seminegrita"], [700, "Negrita"], [800, "Extranegrita"], [900, "Negra"],
]);

// The weights the panel offers, as [value, name].
export const OPCIONES_PESO = [300, 400, 500, 600, 700, 800].map((p) => [String(p), PESOS.get(p)]);

export const OPCIONES_ALINEACION = [["left", "Izquierda"], ["center", "Centro"], ["right", "Derecha"], ["justify", "Justificado"]];

const ALINEACIONES = new Map([...OPCIONES_ALINEACION, ["start", "Izquierda"], ["end", "Derecha"], ["-webkit-left", "Izquierda"],
  ["-webkit-right", "Derecha"], ["-webkit-center", "Centro"], ["match-parent", "Como el contenedor"]]);

const hex2 = (n) => Math.round(Math.min(255, Math.max(0, n))).toString(16).padStart(2, "0").toUpperCase();

// "rgb(255, 255, 255)" → "#FFFFFF"; with an alpha below 1 its two digits
// follow ("#0000FF80"); a fully transparent colour reads "Transparente".
// Anything else comes back as it was.
export function colorHex(texto) {
  const t = String(texto ?? "").trim();
  const m = /^rgba?\(\s*([\d.]+)[\s,]+([\d.]+)[\s,]+([\d.]+)(?:\s*[,/]\s*([\d.]+%?))?\s*\)$/i.exec(t);
  if (!m) return t;
  let alfa = m[4] === undefined ? 1 : m[4].endsWith("%") ? Number(m[4].slice(0, -1)) / 100 : Number(m[4]);
  if (!Number.isFinite(alfa)) alfa = 1;
  if (alfa <= 0) return "Transparente";
  const base = `#${hex2(Number(m[1]))}${hex2(Number(m[2]))}${hex2(Number(m[3]))}`;
  return alfa >= 1 ? base : base + hex2(alfa * 255);
}

// "700" → "Negrita"; "bold" and "normal" as well; another number is rounded
// to the nearest named weight.
export function nombrePeso(texto) {
  const t = String(texto ?? "").trim().toLowerCase();
  if (t === "bold") return PESOS.get(700);
  if (t === "normal") return PESOS.get(400);
  const n = Number(t);
  if (!t || !Number.isFinite(n)) return t;
  const cercano = Math.min(900, Math.max(100, Math.round(n / 100) * 100));
  return PESOS.get(cercano);
}

export function nombreAlineacion(texto) {
  const t = String(texto ?? "").trim().toLowerCase();
  return ALINEACIONES.get(t) || t;
}

// The computed value of `propiedad` as the panel shows it: colours in hex,
// lengths rounded to whole pixels.
export function valorVisto(propiedad, texto) {
  const t = String(texto ?? "");
  if (propiedad === "font-weight") return nombrePeso(t);
  if (propiedad === "text-align") return nombreAlineacion(t);
  return t
    .replace(/rgba?\([^()]*\)/gi, (c) => colorHex(c))
    .replace(/(\d+\.\d+)px/g, (_, n) => `${Math.round(Number(n))}px`);
}

const TIPOS = new Map([
  ["h1", "Título"], ["h2", "Título"], ["h3", "Título"], ["h4", "Título"], ["h5", "Título"], ["h6", "Título"],
  ["p", "Párrafo"], ["a", "Enlace"], ["img", "Imagen"], ["button", "Botón"], ["section", "Sección"],
  ["header", "Cabecera"], ["footer", "Pie"], ["nav", "Menú"], ["ul", "Lista"], ["ol", "Lista"], ["li", "Elemento de lista"],
  ["span", "Texto"], ["strong", "Texto en negrita"], ["em", "Texto en cursiva"], ["div", "Bloque"], ["article", "Artículo"],
  ["aside", "Lateral"], ["main", "Contenido"], ["form", "Formulario"], ["input", "Campo"], ["label", "Etiqueta"],
  ["video", "Vídeo"], ["svg", "Dibujo"], ["figure", "Figura"], ["figcaption", "Pie de figura"], ["blockquote", "Cita"],
  ["table", "Tabla"], ["picture", "Imagen"],
]);

// What an element is, by its tag: "h2" → "Título 2", "p" → "Párrafo".
export function nombreElemento(etiqueta) {
  const t = String(etiqueta ?? "").toLowerCase();
  const nombre = TIPOS.get(t);
  if (!nombre) return "Elemento";
  return /^h[1-6]$/.test(t) ? `${nombre} ${t[1]}` : nombre;
}

// How the canvas and the chat name an element for the user: what it is and
// the start of its text, «Título 1 · Cortes con oficio en…», never its
// internal data-lid. `texto` is the element's visible text (an image's
// description).
export function rotuloElemento(etiqueta, texto) {
  const tipo = nombreElemento(etiqueta);
  const t = recortar(texto, 200);
  if (!t) return tipo;
  if (t.length <= LARGO_ROTULO) return `${tipo} · ${t}`;
  // Cut after a whole word when one ends far enough in.
  const espacio = t.lastIndexOf(" ", LARGO_ROTULO - 1);
  const corte = espacio >= LARGO_ROTULO / 2 ? espacio : LARGO_ROTULO - 1;
  return `${tipo} · ${t.slice(0, corte).trimEnd()}…`;
}

const LARGO_ROTULO = 28;
