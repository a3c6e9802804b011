// The one notice of every page: a line at the bottom of the window that
// goes away by itself, with a close button and at most one action
// ({texto, hacer}). Errors and notices with an action stay longer, since
// the user has something to read or to do; an action marked `fijo` (an
// address the user may still want to open or copy) stays until closed. The box is made on first use,
// so a page needs no markup for it. Gives the notice's element.
//
// Native code calls window.sorveniaEnlaces.sinAbrir(url) on every page when
// no browser opened a link: the notice shows the link and a button that asks
// native code to copy it, and stays until the user closes it. It calls
// window.sorveniaEnlaces.rechazado(texto) when it would not open a link the
// page asked for, with the reason as a finished sentence.

import { el, enviar } from "./dom.js";

const MAXIMO = 4;
const BREVE = 7000;
const LARGO = 14000;

function caja() {
  let avisos = document.getElementById("avisos");
  if (!avisos) {
    avisos = el("div", { id: "avisos", class: "avisos", "aria-live": "polite" });
    document.body.append(avisos);
  }
  return avisos;
}

export function avisar(texto, error = false, accion = null) {
  const avisos = caja();
  // The same sentence again replaces the one shown: a notice repeated by a
  // second click is one notice, not a stack of copies.
  for (const viejo of [...avisos.children]) if (viejo.firstElementChild && viejo.firstElementChild.textContent === texto) viejo.remove();
  const aviso = el("div", { class: `aviso${error ? " error" : ""}`, role: error ? "alert" : "status" }, el("span", { texto }));
  if (accion) aviso.append(el("button", { type: "button", onclick: () => { accion.hacer(); aviso.remove(); } }, accion.texto));
  aviso.append(el("button", { type: "button", class: "cerrar", "aria-label": "Cerrar aviso", onclick: () => aviso.remove() }, "×"));
  avisos.append(aviso);
  while (avisos.children.length > MAXIMO) avisos.firstElementChild.remove();
  if (!(accion && accion.fijo === true)) setTimeout(() => aviso.remove(), error || accion ? LARGO : BREVE);
  return aviso;
}

export function avisarEnlaceSinAbrir(url) {
  if (typeof url !== "string" || url === "") return null;
  const avisos = caja();
  for (const anterior of avisos.querySelectorAll(".aviso.sin-navegador")) anterior.remove();
  const aviso = el("div", { class: "aviso error sin-navegador", role: "alert" },
    el("div", { class: "textos" },
      el("span", { texto: "No se ha podido abrir el navegador. Copia el enlace y ábrelo en un navegador:" }),
      el("code", { class: "enlace", texto: url })),
    el("button", { type: "button", class: "copiar", onclick: () => { enviar({ tipo: "copiarEnlace" }); aviso.remove(); avisar("Enlace copiado."); } }, "Copiar enlace"),
    el("button", { type: "button", class: "cerrar", "aria-label": "Cerrar aviso", onclick: () => aviso.remove() }, "×"));
  avisos.append(aviso);
  while (avisos.children.length > MAXIMO) avisos.firstElementChild.remove();
  return aviso;
}

if (typeof window !== "undefined") window.sorveniaEnlaces = {
  sinAbrir: avisarEnlaceSinAbrir,
  rechazado: (texto) => (typeof texto === "string" && texto !== "" ? avisar(texto, true) : null),
};
