// The left panel: the design's pages and the mesas of the page, a new page
// or mesa, and importing from Figma. Its methods are the panels' own
// (paneles.js).

import { abrirDialogo } from "../comun/dialogo.js";
import { crearMesa, crearPagina, fijarPortada } from "./documento.js";
import { opcion } from "./menus_paneles.js";
import { $, el, enviar, vaciar } from "./utiles.js";

export class MesasPaneles {
  nuevaPagina() {
    const doc = this.editor.doc;
    this.editor.cambiar(() => {
      doc.paginas.push(crearPagina(doc, `Página ${doc.paginas.length + 1}`));
      this.editor.abrirPagina(doc.paginas.length - 1);
    });
  }

  llenarMesasNuevas(caja) {
    const tamanos = [
      ["Página web", "1440 de ancho, alto automático", 1440, 900, true],
      ["Móvil", "390 × 844", 390, 844, false],
      ["Tableta", "834 × 1194", 834, 1194, false],
      ["Publicación cuadrada", "1080 × 1080", 1080, 1080, false],
      ["Historia vertical", "1080 × 1920", 1080, 1920, false],
    ];
    for (const [nombre, detalle, ancho, alto, auto] of tamanos) {
      caja.append(opcion(nombre, detalle, () => this.nuevaMesa(nombre, ancho, alto, auto)));
    }
    caja.append(opcion("Importar de Figma", "Una mesa por marco del enlace", () => this.importarFigma()));
  }

  // Asks for a Figma link and hands it to native code, which answers
  // through window.tarvel.figma.
  async importarFigma() {
    const campo = el("input", { id: "enlace-figma", type: "url", placeholder: "https://www.figma.com/design/…", spellcheck: "false", style: { width: "100%" } });
    campo.addEventListener("keydown", (e) => {
      if (e.key === "Enter") $("dialogo-aceptar").click();
    });
    const pedido = abrirDialogo({ tipo: "figma", titulo: "Importar de Figma", texto: "Pega el enlace de un archivo, una página o un marco de Figma.", aceptar: "Importar", cuerpo: campo });
    campo.focus();
    if (!(await pedido)) return;
    const enlace = campo.value.trim();
    if (enlace) enviar({ tipo: "importarFigma", enlace });
  }

  nuevaMesa(nombre, ancho, alto, auto) {
    const pagina = this.editor.pagina();
    let x = 0;
    let y = null;
    for (const m of pagina.mesas) {
      x = Math.max(x, m.x + m.ancho + 120);
      y = y === null ? m.y : Math.min(y, m.y);
    }
    const mesa = this.editor.cambiar(() => {
      const nueva = crearMesa(this.editor.doc, { nombre, ancho, alto, auto, x, y: y ?? 0 });
      pagina.mesas.push(nueva);
      fijarPortada(pagina);
      return nueva;
    });
    this.editor.seleccionar({ mesa: mesa.id, lid: null });
    this.lienzo.mostrar({ x: mesa.x, y: mesa.y, w: mesa.ancho, h: this.editor.altoDe(mesa) });
  }

  pintarListas() {
    const doc = this.editor.doc;
    const sel = this.editor.seleccion;
    // Rebuilt only when what they show changed: the panels are painted after
    // every edit, and a design of many mesas would rebuild its whole list.
    // Their buttons look the page and mesa up when pressed, so an undo that
    // replaces those objects leaves them working.
    // What they show is compared value by value, without building a text
    // of every mesa's fields.
    const clave = [doc.pagina, sel ? sel.mesa : null, doc.paginas.length];
    for (const p of doc.paginas) clave.push(p.id, p.nombre, p.mesas.length);
    for (const m of this.editor.pagina().mesas) clave.push(m.id, m.nombre, m.ancho);
    const antes = this.claveListas;
    if (antes && antes.length === clave.length && antes.every((v, i) => v === clave[i])) return;
    this.claveListas = clave;
    const paginas = vaciar($("lista-paginas"));
    doc.paginas.forEach((p, i) => {
      const item = el("li", { class: i === doc.pagina ? "activa" : "" },
        el("button", { type: "button", class: "fila", onclick: () => this.editor.abrirPagina(i) },
          el("span", { texto: p.nombre }), el("small", { texto: String(p.mesas.length) })));
      item.addEventListener("dblclick", () => {
        const pagina = this.editor.doc.paginas[i];
        if (pagina) this.renombrarPagina(item, pagina);
      });
      paginas.append(item);
    });
    const lista = vaciar($("lista-mesas"));
    this.editor.pagina().mesas.forEach((m, i) => {
      lista.append(el("li", { class: sel && sel.mesa === m.id ? "activa" : "" },
        el("button", { type: "button", class: "fila", onclick: () => {
          const mesa = this.editor.mesa(m.id);
          if (!mesa) return;
          this.editor.seleccionar({ mesa: mesa.id, lid: null });
          this.lienzo.mostrar({ x: mesa.x, y: mesa.y, w: mesa.ancho, h: this.editor.altoDe(mesa) });
        } }, el("span", { texto: m.nombre }), el("small", { texto: i === 0 ? "portada" : `${m.ancho}` }))));
    });
    $("vacio").hidden = this.editor.pagina().mesas.length > 0;
  }

  renombrarPagina(item, pagina) {
    const entrada = el("input", { value: pagina.nombre, maxlength: "60", "aria-label": "Nombre de la página" });
    const terminar = () => {
      this.claveListas = null;  // the list holds the field now: rebuild it
      const valor = entrada.value.trim();
      if (valor && valor !== pagina.nombre) this.editor.cambiar(() => { pagina.nombre = valor; });
      else this.pintar();
    };
    entrada.addEventListener("keydown", (e) => { if (e.key === "Enter") entrada.blur(); if (e.key === "Escape") { entrada.value = pagina.nombre; entrada.blur(); } });
    entrada.addEventListener("blur", terminar);
    vaciar(item).append(entrada);
    entrada.focus();
    entrada.select();
  }
}
