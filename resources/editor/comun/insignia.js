// The badge of an AI tool, an agent, a service or an integration: a rounded
// square in a colour of its own with the initials of its name. We ship no
// other company's logo, so every card draws one of these, the same way on
// every page; the only picture a badge may hold is our own mark, or the
// logo the user's own connection brought (a data URL fetched on this
// computer), laid over the initials so a picture that fails leaves them.

import { el } from "./dom.js";

// The picture files we ship; any other path a card names is not there.
const PROPIAS = new Set(["logos/sorvenia.svg"]);

// A stable number from a text.
export function huella(valor) {
  let h = 2166136261;
  for (const c of String(valor)) {
    h ^= c.codePointAt(0);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return h;
}

// The part of a name that names the thing: "Codex · ChatGPT" is Codex,
// "Claude (app)" is Claude; the rest only qualifies it.
function nucleo(nombre) {
  const texto = String(nombre ?? "").trim();
  return texto.split(/\s+·\s+|\s*\(/u)[0].trim() || texto;
}

// "Claude Code" → "CC", "HyperFrames" → "HF", "Codex" → "Co", "fal.ai" →
// "FA"; "?" when the name has no letter or digit.
export function iniciales(nombre) {
  const palabras = nucleo(nombre).split(/[^\p{L}\p{N}]+/u).filter(Boolean).map((p) => Array.from(p));
  if (!palabras.length) return "?";
  const mayuscula = (c) => c.toLocaleUpperCase("es");
  if (palabras.length > 1) return mayuscula(palabras[0][0]) + mayuscula(palabras[1][0]);
  const [palabra] = palabras;
  const jorobas = palabra.filter((c) => c !== c.toLocaleLowerCase("es"));
  if (jorobas.length > 1) return jorobas[0] + jorobas[1];
  return mayuscula(palabra[0]) + (palabra[1] ?? "").toLocaleLowerCase("es");
}

// The badge's hue, from the name as a person reads it, so the same tool has
// the same colour on every page.
export function tono(nombre) {
  return huella(nucleo(nombre).toLocaleLowerCase("es")) % 360;
}

// The picture a badge may hold: our own file as seen from a page one folder
// below the editor folder, or an image data URL; "" for anything else.
export function dibujoDeInsignia(ruta) {
  if (typeof ruta !== "string") return "";
  if (PROPIAS.has(ruta)) return "../" + ruta;
  return /^data:image\/[a-z0-9.+-]+;base64,[a-z0-9+/=]+$/i.test(ruta) ? ruta : "";
}

export function insignia(nombre, ruta = "", clase = "") {
  const caja = el("span", { class: clase ? `insignia ${clase}` : "insignia", "aria-hidden": "true" });
  caja.style.setProperty("--tono", String(tono(nombre)));
  caja.append(el("span", { class: "insignia-letras", texto: iniciales(nombre) }));
  const src = dibujoDeInsignia(ruta);
  if (!src) return caja;
  // Our mark is a badge of its own shape; a connection's logo sits on the
  // card's colour with room around it.
  const propia = PROPIAS.has(ruta);
  caja.classList.toggle("propia", propia);
  const img = el("img", { alt: "", draggable: "false", class: propia ? "propia" : "ajena" });
  img.addEventListener("error", () => { img.remove(); caja.classList.remove("propia"); });
  img.src = src;
  caja.append(img);
  return caja;
}
