// The drop-down menus of the editor's panels: a menu under a button and
// one option in it.

import { el, vaciar } from "./utiles.js";

// A small menu under a button; closes on any outside press.
export function menu(boton, caja, llenar) {
  boton.addEventListener("click", (e) => {
    e.stopPropagation();
    const abrir = caja.hidden;
    for (const otro of document.querySelectorAll(".desplegable")) otro.hidden = true;
    if (abrir) {
      llenar(vaciar(caja));
      caja.hidden = false;
    }
  });
  document.addEventListener("pointerdown", (e) => {
    if (!caja.hidden && !caja.contains(e.target) && e.target !== boton && !boton.contains(e.target)) caja.hidden = true;
  });
}

export function opcion(texto, detalle, hacer, desactivada = false) {
  return el("button", { type: "button", class: "opcion", disabled: desactivada, onclick: (e) => {
    e.currentTarget.closest(".desplegable").hidden = true;
    hacer();
  } }, el("span", { texto }), detalle ? el("small", { texto: detalle }) : null);
}
