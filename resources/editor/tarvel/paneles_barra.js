// The editor's top bar: leaving, the design's name, the save state, the
// outside agent's indicator, the jobs menu, the canvas mode, playing the
// animations and the side panel's tabs. Its methods are the panels' own
// (paneles.js).

import { $, el, enviar, recortar, vaciar } from "./utiles.js";

export class BarraPaneles {
  salir() {
    this.lienzo.terminarEdicion();
    this.editor.vaciarCambio();
    this.chat.vaciarGuardado();
    enviar({ tipo: "salir" });
  }

  editarNombre() {
    const boton = $("nombre");
    const entrada = el("input", { class: "nombre-entrada", value: this.editor.nombre, maxlength: "80", "aria-label": "Nombre del diseño" });
    let hecho = false;
    const terminar = (guardar) => {
      if (hecho) return;
      hecho = true;
      const valor = entrada.value.trim();
      entrada.replaceWith(boton);
      if (guardar && valor && valor !== this.editor.nombre) this.editor.renombrar(valor, true);
    };
    entrada.addEventListener("keydown", (e) => {
      if (e.key === "Enter") terminar(true);
      if (e.key === "Escape") terminar(false);
    });
    entrada.addEventListener("blur", () => terminar(true));
    boton.replaceWith(entrada);
    entrada.focus();
    entrada.select();
  }

  estado(dato) {
    if (!dato || typeof dato !== "object") return;
    const caja = $("guardado");
    // A reason the service gave may be longer than the bar has room for:
    // the whole of it shows on hover.
    if (typeof dato.guardado === "string") {
      caja.textContent = dato.guardado;
      caja.title = dato.guardado;
    }
    caja.classList.toggle("error", dato.error === true);
    caja.classList.toggle("hecho", dato.guardado === "guardado");
    if (typeof dato.nombre === "string" && dato.nombre) {
      this.editor.nombre = dato.nombre;
      this.pintar();
    }
  }

  agenteExterno(dato) {
    this.externo.llamada(dato);
  }

  ponerTrabajos(lista) {
    this.trabajos = Array.isArray(lista) ? lista.filter((t) => t && typeof t === "object") : [];
    this.pintar();
    if (!$("trabajos-menu").hidden) this.llenarTrabajos(vaciar($("trabajos-menu")));
  }

  llenarTrabajos(caja) {
    if (!this.trabajos.length) {
      caja.append(el("p", { class: "nada", texto: "No hay ninguna IA trabajando." }));
      return;
    }
    const estados = { trabajando: "Trabajando", listo: "Terminado", pregunta: "Te pregunta algo", parado: "Parado", error: "Con error" };
    for (const t of this.trabajos) {
      const acciones = el("div", { class: "trabajo-acciones" });
      if (t.abrible && !t.aqui) acciones.append(el("button", { type: "button", onclick: () => enviar({ tipo: "abrirTrabajo", clave: t.clave }) }, "Abrir"));
      if (t.estado === "trabajando") acciones.append(el("button", { type: "button", onclick: () => enviar({ tipo: "pararTrabajo", clave: t.clave }) }, "Parar"));
      else acciones.append(el("button", { type: "button", onclick: () => enviar({ tipo: "quitarTrabajo", clave: t.clave }) }, "Quitar"));
      caja.append(el("div", { class: `trabajo estado-${t.estado}` },
        el("div", { class: "trabajo-cabeza" },
          el("strong", { texto: t.nombre || "Sin título" }),
          el("span", { class: "trabajo-estado", texto: `${estados[t.estado] || t.estado || ""}${t.ia ? " · " + t.ia : ""}${t.aqui ? " · aquí" : ""}` })),
        t.paso ? el("div", { class: "trabajo-paso", texto: t.paso }) : null,
        t.texto ? el("div", { class: "trabajo-texto", texto: recortar(t.texto, 160) }) : null,
        acciones));
    }
  }

  ponerModo(modo) {
    this.lienzo.modo = modo;
    for (const b of document.querySelectorAll("[data-modo]")) b.setAttribute("aria-pressed", String(b.dataset.modo === modo));
    $("lienzo").dataset.modo = modo;
  }

  reproducir() {
    for (const m of this.editor.pagina().mesas) {
      const v = this.editor.vista(m.id);
      if (v) v.repetir(m);
    }
    this.lienzo.programarRevelado();
  }

  pestana(nombre) {
    for (const b of document.querySelectorAll("[data-pestana]")) b.setAttribute("aria-selected", String(b.dataset.pestana === nombre));
    $("panel-chat").hidden = nombre !== "chat";
    $("panel-diseno").hidden = nombre !== "diseno";
  }
}
