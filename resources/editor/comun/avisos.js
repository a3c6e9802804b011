// The notices of every page, and the one place that manages their stack:
// lines at the bottom of the window, the newest last, each with a close
// button and at most one action ({texto, hacer}). The box is made on first
// use, so a page needs no markup for it; `avisar` gives the notice's
// element.
//
// The stack stays short: at most VISIBLES notices show, and a new one past
// that takes the oldest away. Every notice goes by itself after a while:
// errors and notices with an action stay longer, since the user has
// something to read or to do, and an action marked `enlace` (an address the
// user may still want to open, which the page also keeps elsewhere) stays a
// minute. The one exception is the link no browser opened (below), which
// waits for the user to copy it or close it: nowhere else shows that
// address.
//
// A notice given a `clave` replaces the one shown under the same key: the
// next step of the same work, or an address that replaced an older one
// (a preview published again answers at a new address, and the old one no
// longer exists). `quitarAviso(clave)` takes it away without a new one. The
// same sentence again also replaces the one shown: a notice repeated by a
// second click is one notice, not a stack of copies.
//
// The page places the stack with --avisos-izquierda, --avisos-derecha and
// --avisos-abajo (avisos.css), and reads its height in --avisos-alto (set
// on the root: the stack's height and a gap, 0px with no notice), so that
// what it puts under the stack can end above it.
//
// Native code calls window.sorveniaEnlaces.sinAbrir(url) on every page when
// no browser opened a link: the notice shows the link and a button that asks
// native code to copy it. It calls window.sorveniaEnlaces.rechazado(texto)
// when it would not open a link the page asked for, with the reason as a
// finished sentence.

import { el, enviar } from "./dom.js";

const VISIBLES = 3;
const BREVE = 7000;
const LARGO = 14000;
const ENLACE = 60000;
const HUECO = 12;

// Notices that wait for the user and are never taken away to make room.
const queda = new WeakSet();

function caja() {
  let avisos = document.getElementById("avisos");
  if (!avisos) {
    avisos = el("div", { id: "avisos", class: "avisos", "aria-live": "polite" });
    document.body.append(avisos);
    new ResizeObserver(() => medir(avisos)).observe(avisos);
  }
  return avisos;
}

function medir(avisos) {
  const alto = avisos.children.length ? Math.ceil(avisos.getBoundingClientRect().height) + HUECO : 0;
  document.documentElement.style.setProperty("--avisos-alto", `${alto}px`);
}

// Puts `aviso` last in the stack in place of the notice with its key or its
// sentence, and leaves at most VISIBLES: the oldest that may go goes first.
function apilar(aviso, { clave = "", texto = "" }) {
  const avisos = caja();
  for (const viejo of [...avisos.children]) {
    const mismo = viejo.firstElementChild && texto !== "" && viejo.firstElementChild.textContent === texto;
    if ((clave && viejo.dataset.clave === clave) || mismo) viejo.remove();
  }
  if (clave) aviso.dataset.clave = clave;
  avisos.append(aviso);
  for (const viejo of [...avisos.children]) {
    if (avisos.children.length <= VISIBLES) break;
    if (!queda.has(viejo) && viejo !== aviso) viejo.remove();
  }
  // At once, not at the next frame: what ends above the stack makes room
  // before the notice is first drawn.
  medir(avisos);
  return aviso;
}

export function avisar(texto, error = false, accion = null, clave = "") {
  const aviso = el("div", { class: `aviso${error ? " error" : ""}`, role: error ? "alert" : "status" }, el("span", { texto }));
  if (accion) aviso.append(el("button", { type: "button", onclick: () => { accion.hacer(); aviso.remove(); } }, accion.texto));
  aviso.append(el("button", { type: "button", class: "cerrar", "aria-label": "Cerrar aviso", onclick: () => aviso.remove() }, "×"));
  apilar(aviso, { clave, texto });
  const dura = accion && accion.enlace === true ? ENLACE : error || accion ? LARGO : BREVE;
  setTimeout(() => aviso.remove(), dura);
  return aviso;
}

export function quitarAviso(clave) {
  const avisos = document.getElementById("avisos");
  if (!avisos || !clave) return;
  for (const viejo of [...avisos.children]) if (viejo.dataset.clave === clave) viejo.remove();
}

export function avisarEnlaceSinAbrir(url) {
  if (typeof url !== "string" || url === "") return null;
  const aviso = el("div", { class: "aviso error sin-navegador", role: "alert" },
    el("div", { class: "textos" },
      el("span", { texto: "No se ha podido abrir el navegador. Copia el enlace y ábrelo en un navegador:" }),
      el("code", { class: "enlace", texto: url })),
    el("button", { type: "button", class: "copiar", onclick: () => { enviar({ tipo: "copiarEnlace" }); aviso.remove(); avisar("Enlace copiado."); } }, "Copiar enlace"),
    el("button", { type: "button", class: "cerrar", "aria-label": "Cerrar aviso", onclick: () => aviso.remove() }, "×"));
  queda.add(aviso);
  return apilar(aviso, { clave: "sin-navegador" });
}

if (typeof window !== "undefined") window.sorveniaEnlaces = {
  sinAbrir: avisarEnlaceSinAbrir,
  rechazado: (texto) => (typeof texto === "string" && texto !== "" ? avisar(texto, true) : null),
};
