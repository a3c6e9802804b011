// The side column: the local AI tools (sign in, install), the agents' jobs
// (open, stop, remove) and the integration cards.

import { insignia } from "../comun/insignia.js";
import {
  $, el, enviar, enviarUnaVez, duracion, fechaLarga, haceCuanto, icono, ICONOS, recortar, vaciar,
} from "./utiles.js";

// The colour of each state's dot.
const TONO_ESTADO = { conectada: "conectada", instalada: "conectada", noInstalada: "no-instalada", noDisponible: "no-instalada" };

// The AI tools as native code gives them, each with its one state and the
// words for it (the same as in Ajustes → Agentes), a sign-in button for a
// found tool without a session, and for a tool not found an «Instalar»
// that unfolds how to install it from a terminal.
export class IAs {
  constructor() {
    this.pedidas = new Set(); // tools whose login was asked for
    this.abiertas = new Set(); // tools whose install help is unfolded
  }

  poner(herramientas, listas) {
    this.pedidas.clear();
    const caja = vaciar($("lista-ias"));
    const filas = listas && Array.isArray(herramientas) ? herramientas.filter((h) => h && typeof h.id === "string") : [];
    $("ias-buscando").hidden = filas.length > 0;
    for (const f of filas) caja.append(this.fila(f));
  }

  fila(f) {
    const nombre = typeof f.nombre === "string" && f.nombre ? f.nombre : f.id;
    const encontrada = f.estado === "instalada" || f.estado === "conectada";
    const tono = encontrada && !f.sesion ? "sin-sesion" : TONO_ESTADO[f.estado] || "";
    const estado = el("span", { class: `estado-ia ${tono}`, dataset: { estado: String(f.estado || "") }, texto: String(f.texto || "") });
    let boton = null;
    let ayuda = null;
    if (encontrada && !f.sesion) {
      boton = el("button", { type: "button", class: "boton-ia", dataset: { conectar: f.id }, onclick: (e) => this.pedir(e.currentTarget, "conectarIA", f.id, "Abriendo…") }, "Iniciar sesión");
    } else if (f.estado === "noInstalada" && f.instalar && typeof f.instalar.orden === "string") {
      ayuda = this.ayuda(f.id, f.instalar);
      boton = el("button", {
        type: "button", class: "boton-ia", dataset: { instalar: f.id }, "aria-expanded": String(this.abiertas.has(f.id)),
        onclick: (e) => {
          const abierta = !this.abiertas.has(f.id);
          if (abierta) this.abiertas.add(f.id); else this.abiertas.delete(f.id);
          ayuda.hidden = !abierta;
          e.currentTarget.setAttribute("aria-expanded", String(abierta));
        },
      }, "Instalar");
    }
    return el("li", { class: `ia${encontrada ? "" : " ausente"}`, dataset: { ia: f.id } },
      el("div", { class: "ia-linea" },
        insignia(nombre, "", "marca-ia"),
        el("div", { class: "ia-textos" },
          el("strong", { texto: nombre }),
          estado),
        boton),
      ayuda);
  }

  // How to install a tool: one sentence, the command with «Copiar», and
  // «Buscar de nuevo» for when it is done.
  ayuda(id, instalar) {
    const caja = el("div", { class: "ia-instalar", dataset: { instalarAyuda: id } },
      el("p", { texto: String(instalar.nota || "") }),
      el("code", { class: "ia-orden", texto: instalar.orden }),
      el("div", { class: "ia-instalar-botones" },
        el("button", { type: "button", class: "boton-ia", dataset: { copiar: id }, onclick: (e) => {
          enviar({ tipo: "copiar", texto: instalar.orden });
          e.currentTarget.textContent = "Copiada";
        } }, "Copiar"),
        el("button", { type: "button", class: "boton-ia", dataset: { buscar: id }, onclick: (e) => {
          enviar({ tipo: "buscarIAs" });
          e.currentTarget.disabled = true;
          e.currentTarget.textContent = "Buscando…";
        } }, "Buscar de nuevo")));
    caja.hidden = !this.abiertas.has(id);
    return caja;
  }

  pedir(boton, tipo, id, hecho) {
    if (this.pedidas.has(`${tipo}:${id}`)) return;
    this.pedidas.add(`${tipo}:${id}`);
    enviar({ tipo, id });
    boton.disabled = true;
    boton.textContent = hecho;
  }
}

const ESTADOS = {
  trabajando: "Trabajando",
  listo: "Terminado",
  pregunta: "Te pregunta algo",
  parado: "Parado",
  error: "Con error",
};

export class Trabajos {
  constructor() {
    this.lista = [];
    this.parando = new Set();
  }

  poner(lista) {
    this.lista = lista;
    for (const clave of this.parando) {
      const t = lista.find((x) => x.clave === clave);
      if (!t || t.estado !== "trabajando") this.parando.delete(clave);
    }
    this.pintar();
  }

  pintar() {
    const caja = $("lista-trabajos");
    const activos = this.lista.filter((t) => t.estado === "trabajando").length;
    $("trabajos-cuenta").textContent = activos ? String(activos) : "";
    $("trabajos-vacio").hidden = this.lista.length > 0;
    const ahora = new Date();
    // Running first, then questions, then the rest, newest first.
    const orden = { trabajando: 0, pregunta: 1, error: 2, parado: 3, listo: 4 };
    const lista = [...this.lista].sort((a, b) => (orden[a.estado] - orden[b.estado]) || ((b.desde?.getTime() || 0) - (a.desde?.getTime() || 0)));
    // A row that did not change stays the same node: a click on its
    // buttons is never lost to a repaint.
    const antes = this.filas || new Map();
    this.filas = new Map();
    const nodos = lista.map((t) => {
      const firma = JSON.stringify([t, this.parando.has(t.clave), this.cuando(t, ahora)]);
      const guardada = antes.get(t.clave);
      const nodo = guardada && guardada.firma === firma ? guardada.nodo : this.fila(t, ahora);
      this.filas.set(t.clave, { firma, nodo });
      return nodo;
    });
    if (nodos.length !== caja.children.length || nodos.some((nodo, i) => caja.children[i] !== nodo)) {
      const foco = document.activeElement;
      caja.replaceChildren(...nodos);
      if (foco && caja.contains(foco) && document.activeElement !== foco) foco.focus();
    }
  }

  cuando(t, ahora) {
    if (t.estado === "trabajando") return t.desde ? `empezó ${haceCuanto(t.desde, ahora)}` : "";
    if (t.hasta) return `${haceCuanto(t.hasta, ahora)}${t.desde ? ` · tardó ${duracion(t.desde, t.hasta)}` : ""}`;
    return "";
  }

  fila(t, ahora) {
    const trabajando = t.estado === "trabajando";
    const parando = this.parando.has(t.clave);
    const cuando = this.cuando(t, ahora);
    const cabeza = [ESTADOS[t.estado], t.ia, t.modo === "app" ? "app" : "", t.aqui ? "abierto" : ""].filter(Boolean).join(" · ");
    const botones = el("div", { class: "trabajo-botones" });
    if (t.abrible) botones.append(el("button", { type: "button", class: `trabajo-abrir${t.estado === "pregunta" ? " principal" : ""}`, onclick: () => enviarUnaVez({ tipo: "abrirTrabajo", clave: t.clave }) }, t.estado === "pregunta" ? "Responder" : "Abrir"));
    if (trabajando) {
      botones.append(el("button", {
        type: "button",
        class: "trabajo-parar",
        disabled: parando,
        onclick: (e) => {
          this.parando.add(t.clave);
          enviar({ tipo: "pararTrabajo", clave: t.clave });
          e.currentTarget.disabled = true;
          e.currentTarget.textContent = "Parando…";
        },
      }, icono(ICONOS.parar), parando ? "Parando…" : "Parar"));
    } else {
      botones.append(el("button", { type: "button", class: "icono trabajo-quitar", title: "Quitar de la lista", "aria-label": "Quitar de la lista", onclick: () => enviar({ tipo: "quitarTrabajo", clave: t.clave }) }, icono(ICONOS.cerrar)));
    }
    return el("li", { class: `trabajo estado-${t.estado}`, dataset: { clave: t.clave } },
      el("div", { class: "trabajo-cabeza" },
        el("span", { class: "trabajo-luz", "aria-hidden": "true" }),
        el("strong", { class: "trabajo-nombre", title: t.nombre || "Sin título", texto: t.nombre || "Sin título" })),
      el("div", { class: "trabajo-estado", texto: cabeza }),
      t.paso ? el("div", { class: "trabajo-paso", title: t.paso, texto: t.paso }) : null,
      t.texto ? el("div", { class: "trabajo-texto", title: t.texto, texto: recortar(t.texto, 180) }) : null,
      el("div", { class: "trabajo-pie" },
        el("span", { class: "trabajo-cuando", title: t.desde ? `Desde ${fechaLarga(t.desde)}` : null, texto: cuando }),
        botones));
  }
}

export function pintarIntegraciones(lista) {
  const caja = vaciar($("lista-integraciones"));
  $("integraciones-vacio").hidden = lista.length > 0;
  const grupos = new Map();
  for (const c of lista) {
    if (!grupos.has(c.grupo)) grupos.set(c.grupo, []);
    grupos.get(c.grupo).push(c);
  }
  for (const [grupo, tarjetas] of grupos) {
    const ul = el("ul", { class: "integraciones" });
    for (const c of tarjetas) {
      ul.append(el("li", { class: `integracion${c.activa ? " activa" : ""}`, dataset: { integracion: c.id } },
        insignia(c.nombre, c.logo, "marca-integracion"),
        el("div", { class: "integracion-textos" },
          el("strong", { texto: c.nombre }),
          el("span", { texto: c.para })),
        c.activa
          ? el("span", { class: "estado-ia conectada", texto: "Activa" })
          : el("button", { type: "button", class: "boton-ia", dataset: { conectarIntegracion: c.id }, onclick: () => enviarUnaVez({ tipo: "menu", accion: "ajustes" }) }, "Conectar")));
    }
    caja.append(el("div", { class: "grupo-integraciones" }, el("h3", { texto: grupo }), ul));
  }
}
