// The editor's panels around the canvas: the top bar (name, save state,
// undo, jobs, export and publish), the pages and mesas on the left, the
// design panel of the selection on the right.
//
// The panels are one object; its methods are grouped by the part of the
// window they serve: paneles_barra.js (the top bar), paneles_publicar.js
// (export and publish), paneles_mesas.js (pages and mesas),
// paneles_diseno.js (the design panel), with the drop-down menus in
// menus_paneles.js.

import { avisar, quitarAviso } from "../comun/avisos.js";
import { AgenteExterno } from "./agente_externo.js";
import { menu } from "./menus_paneles.js";
import { BarraPaneles } from "./paneles_barra.js";
import { DisenoPaneles } from "./paneles_diseno.js";
import { MesasPaneles } from "./paneles_mesas.js";
import { PublicarPaneles } from "./paneles_publicar.js";
import { $, enviar } from "./utiles.js";
import { nombreHerramienta } from "./verbos_chat.js";

// The page's notices are the shared ones; principal.js takes them from here.
export { avisar, quitarAviso };
// The menus, for the other panels of the editor.
export { menu, opcion } from "./menus_paneles.js";

export class Paneles {
  constructor(editor, lienzo, chat) {
    this.editor = editor;
    this.lienzo = lienzo;
    this.chat = chat;
    this.ocupado = {};
    this.destinos = null;
    this.previa = null;
    this.trabajos = [];
    this.claveSeleccion = "";
    this.externo = new AgenteExterno(editor, () => this.pintar());

    $("volver").addEventListener("click", () => this.salir());
    $("nombre").addEventListener("click", () => this.editarNombre());
    $("deshacer").addEventListener("click", () => editor.deshacer());
    $("rehacer").addEventListener("click", () => editor.rehacer());
    $("zoom-menos").addEventListener("click", () => lienzo.zoomEn(1 / 1.25));
    $("zoom-mas").addEventListener("click", () => lienzo.zoomEn(1.25));
    $("zoom-valor").addEventListener("click", () => lienzo.zoomA(1));
    $("zoom-ajustar").addEventListener("click", () => { lienzo.tocada = false; lienzo.ajustar(); });
    for (const boton of document.querySelectorAll("[data-modo]")) {
      boton.addEventListener("click", () => this.ponerModo(boton.dataset.modo));
    }
    $("reproducir").addEventListener("click", () => this.reproducir());
    $("oscuro").addEventListener("click", () => {
      editor.oscuro = !editor.oscuro;
      $("oscuro").setAttribute("aria-pressed", String(editor.oscuro));
      editor.renderizar();
    });
    $("pagina-nueva").addEventListener("click", () => this.nuevaPagina());
    for (const boton of document.querySelectorAll("[data-pestana]")) {
      boton.addEventListener("click", () => this.pestana(boton.dataset.pestana));
    }
    $("agentes-conectar").addEventListener("click", () => { $("tarjeta-agentes").hidden = true; enviar({ tipo: "conectarAgentes" }); });
    $("agentes-luego").addEventListener("click", () => { $("tarjeta-agentes").hidden = true; enviar({ tipo: "agentesVisto" }); });

    menu($("mesa-nueva"), $("mesa-nueva-menu"), (caja) => this.llenarMesasNuevas(caja));
    menu($("exportar-boton"), $("exportar-menu"), (caja) => this.llenarExportar(caja));
    menu($("publicar-boton"), $("publicar-menu"), (caja) => this.llenarPublicar(caja));
    menu($("trabajos-boton"), $("trabajos-menu"), (caja) => this.llenarTrabajos(caja));

    editor.alCambiar(() => this.pintar());
    this.pintar();
  }

  pintar() {
    const editor = this.editor;
    if (!editor.doc) return;
    $("nombre").textContent = editor.nombre;
    $("nombre").title = editor.doc.nombreAMano ? "Nombre puesto a mano. Haz clic para cambiarlo." : "Haz clic para cambiar el nombre";
    $("deshacer").disabled = !editor.historial.puedeDeshacer;
    $("rehacer").disabled = !editor.historial.puedeRehacer;
    const externo = editor.agenteExterno;
    const indicador = $("agente-externo");
    indicador.hidden = !externo && !editor.agenteChat;
    indicador.textContent = externo
      ? `${externo.nombre} está trabajando${externo.herramienta ? " · " + nombreHerramienta(externo.herramienta) : ""}`
      : editor.agenteChat ? `${editor.agenteChat} está trabajando` : "";
    const activos = this.trabajos.filter((t) => t.estado === "trabajando").length;
    $("trabajos-contador").textContent = this.trabajos.length ? String(activos || this.trabajos.length) : "";
    $("trabajos-boton").classList.toggle("activo", activos > 0);
    $("exportar-boton").disabled = Boolean(this.ocupado.exportar);
    $("publicar-boton").disabled = Boolean(this.ocupado.publicar);
    $("publicar-boton").textContent = this.ocupado.publicar ? "Publicando…" : "Publicar";
    this.pintarListas();
    this.pintarDiseno();
  }
}

// Each part's methods become the panels' own, so they all share one state
// (this.editor, this.ocupado...) and call one another through this.
for (const parte of [BarraPaneles, PublicarPaneles, MesasPaneles, DisenoPaneles]) {
  for (const nombre of Object.getOwnPropertyNames(parte.prototype)) {
    if (nombre !== "constructor") Object.defineProperty(Paneles.prototype, nombre, Object.getOwnPropertyDescriptor(parte.prototype, nombre));
  }
}
