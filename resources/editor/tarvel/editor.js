// The editor's state: the design document, the mesas on the canvas, the
// user's selection and marked zone, undo and redo, and the "cambio"
// messages that hand every change to native code.

import { cssAnimaciones, decorar } from "./animaciones.js";
import { separarImports } from "./css.js";
import { aplicarPaso, diferencia, documentoNuevo, estadoDeshacible, fijarPortada, nuevoId, normalizarDocumento, textoDeMesa } from "./documento.js";
import { Historial } from "./historial.js";
import { IndiceLids, lidsEnUso } from "./indice_lids.js";
import { marcar } from "./marcas.js";
import { el, enviar, recortar } from "./utiles.js";
import { rotuloElemento } from "./valores_panel.js";
import { VistaMesa, quitarPeligrosos } from "./vista_mesa.js";

// Changes are handed over at most this long after they happen.
export const ESPERA_CAMBIO = 250;

// An element of a mesa as the user reads it: what it is and the start of
// its visible text (an image's description).
function rotuloDe(elemento) {
  const texto = elemento.localName === "img" ? elemento.getAttribute("alt")
    : typeof elemento.innerText === "string" ? elemento.innerText : elemento.textContent;
  return rotuloElemento(elemento.localName, texto);
}

export class Editor {
  constructor({ mundo, taller }) {
    this.mundo = mundo;
    this.taller = taller;
    this.doc = null;
    this.nombre = "Sin título";
    this.vistas = new Map();
    this.capas = new Map();
    // Every mesa by id with its place (lugarDe), and the pages' shape when
    // that map was made.
    this.lugares = new Map();
    this.forma = null;
    // The undo state the last change left, while nothing has changed the
    // document outside a change since (see estadoActual).
    this.estado = null;
    this.indice = new IndiceLids();
    // Mesas whose marks (selection, zone, focus) are drawn, so that a change
    // redraws only those and the ones that get marks.
    this.conMarcas = new Set();
    this.historial = new Historial();
    this.sucias = new Set();
    this.profundidad = 0;
    this.seleccion = null;
    this.zona = null;
    this.foco = null;
    this.mesaTrabajo = null;
    this.fuentes = [];
    this.oscuro = false;
    this.oyentes = new Set();
    this.temporizadorCambio = 0;
    this.agenteExterno = null;
    this.agenteChat = "";
    this.ganchos = {};
    // Mesas whose height follows their content grow as their pictures and
    // fonts arrive. The engine reports each change of a mesa's page size,
    // so nothing is polled while the canvas is at rest.
    this.observador = new ResizeObserver(() => {
      if (!this.doc) return;
      marcar("página: medida de las mesas");
      if (this.medirTodas()) marcar("página: mesas con su alto medido");
    });
  }

  // ---- the document ----

  cargar(crudo, nombre, plantilla) {
    for (const v of this.vistas.values()) v.destruir();
    this.vistas.clear();
    for (const capa of this.capas.values()) capa.remove();
    this.capas.clear();
    this.indice.vaciar();
    this.conMarcas.clear();
    clearTimeout(this.temporizadorCambio);
    this.temporizadorCambio = 0;
    this.nombre = typeof nombre === "string" && nombre ? nombre : "Sin título";
    let ilegible = false;
    let doc = crudo === null || crudo === undefined ? null : normalizarDocumento(crudo);
    if (!doc) {
      ilegible = crudo !== null && crudo !== undefined;
      doc = documentoNuevo(plantilla);
      // What could not be read is kept inside the new document, so that a
      // save never throws it away.
      if (ilegible) doc.copiaIlegible = crudo;
    }
    this.doc = doc;
    marcar("página: documento leído");
    this.olvidarEstado();
    this.seleccion = this.zona = this.foco = null;
    this.mesaTrabajo = null;
    this.historial.vaciar();
    this.renderizar();
    marcar("página: mesas escritas");
    this.avisar();
    marcar("página: oyentes avisados");
    return { ilegible };
  }

  pagina() {
    return this.doc.paginas[this.doc.pagina];
  }

  // Every mesa of the file with its page.
  *todas() {
    for (const [indice, pagina] of this.doc.paginas.entries())
      for (const mesa of pagina.mesas) yield { mesa, pagina, indice };
  }

  mesa(id) {
    const lugar = this.lugarDe(id);
    return lugar ? lugar.mesa : null;
  }

  paginaDe(mesaId) {
    const lugar = this.lugarDe(mesaId);
    return lugar ? { pagina: lugar.pagina, indice: lugar.indice } : null;
  }

  // Where mesa `id` is: { mesa, pagina, indice (the page's), orden (the
  // mesa's in its page) }, or null. Looked up in a map of every mesa by id,
  // so that finding a mesa does not walk the pages. An entry is used only
  // when the mesa is still at that place. An id not in the map is missing
  // only while every page holds the same mesa objects as when the map was
  // made, compared by identity (a few comparisons per mesa, no walk that
  // builds anything); otherwise the map is made again.
  lugarDe(id) {
    const lugar = this.lugares.get(id);
    if (lugar && this.doc.paginas[lugar.indice] === lugar.pagina && lugar.pagina.mesas[lugar.orden] === lugar.mesa &&
        lugar.mesa.id === id) return lugar;
    if (!lugar && this.mismaForma()) return null;
    this.rehacerLugares();
    return this.lugares.get(id) || null;
  }

  rehacerLugares() {
    this.lugares = new Map();
    const forma = [this.doc, this.doc.paginas];
    this.doc.paginas.forEach((pagina, indice) => {
      forma.push(pagina, pagina.mesas.length, ...pagina.mesas);
      pagina.mesas.forEach((mesa, orden) => {
        if (!this.lugares.has(mesa.id)) this.lugares.set(mesa.id, { mesa, pagina, indice, orden, id: mesa.id });
      });
    });
    this.forma = forma;
  }

  // Whether the pages hold the same mesas, in the same places, with the
  // same ids, as when the map was made.
  mismaForma() {
    const f = this.forma;
    if (!f || f[0] !== this.doc || f[1] !== this.doc.paginas) return false;
    let i = 2;
    for (const pagina of this.doc.paginas) {
      const mesas = pagina.mesas;
      if (f[i++] !== pagina || f[i++] !== mesas.length) return false;
      for (let j = 0; j < mesas.length; j++) if (f[i++] !== mesas[j]) return false;
    }
    if (i !== f.length) return false;
    for (const lugar of this.lugares.values()) if (lugar.mesa.id !== lugar.id) return false;
    return true;
  }

  // By id, else by name (exact, then ignoring case), on the open page first.
  mesaPorIdONombre(texto) {
    const porId = this.mesa(texto);
    if (porId) return porId;
    const t = String(texto).trim().toLowerCase();
    const candidatas = [...this.pagina().mesas, ...[...this.todas()].map((x) => x.mesa)];
    return candidatas.find((m) => m.nombre === texto) || candidatas.find((m) => m.nombre.toLowerCase() === t) || null;
  }

  vista(mesaId) {
    return this.vistas.get(mesaId) || null;
  }

  // A data-lid anywhere in the file, or a mesa id.
  // The mesas being changed are asked directly (their documents may differ
  // from what the index last read); every other mesa through the index.
  buscar(id) {
    const mesa = this.mesa(id);
    if (mesa) return { mesa, vista: this.vista(mesa.id), elemento: null };
    // The candidates in page order, so that a lid two mesas hold for a
    // moment is found in the first; normally there is one.
    const candidatas = [...this.sucias, ...this.indice.mesasDe(id).filter((m) => !this.sucias.has(m))]
      .map((m) => this.lugarDe(m)).filter(Boolean)
      .sort((a, b) => a.indice - b.indice || a.orden - b.orden);
    for (const { mesa: m } of candidatas) {
      const v = this.vista(m.id);
      const e = v && v.elemento(id);
      if (e) return { mesa: m, vista: v, elemento: e };
    }
    return null;
  }

  // What the user calls the mesa or element an agent names by its internal
  // id (a mesa's name, «Título 1 · Bienvenidos» for an element); "" when
  // the id names nothing in the design.
  nombreVisible(id) {
    const r = typeof id === "string" && id ? this.buscar(id) : null;
    if (!r) return "";
    return r.elemento ? rotuloDe(r.elemento) : r.mesa.nombre;
  }

  // The data-lids in use in every mesa but `excepto`, as a set that can be
  // added to and taken from without copying the mesas' own sets. A mesa
  // being changed is read from its document; the rest come from the index,
  // so an edit of one mesa does not walk all the others.
  lidsEnUso(excepto = null) {
    const fuera = new Set(this.sucias);
    if (excepto !== null) fuera.add(excepto);
    const leidos = [];
    for (const id of this.sucias) {
      const v = this.vistas.get(id);
      if (id !== excepto && v) leidos.push(lidsDelDocumento(v));
    }
    return lidsEnUso(this.indice, fuera, leidos);
  }

  // Gives a data-lid to every element under `raiz` that has none or one
  // already in `usados`. Returns the elements that got a new one.
  asignarLids(raiz, usados) {
    const nuevos = [];
    const elementos = raiz.nodeType === Node.ELEMENT_NODE && raiz.localName !== "body"
      ? [raiz, ...raiz.querySelectorAll("*")] : [...raiz.querySelectorAll("*")];
    for (const e of elementos) {
      if (e.hasAttribute("data-tv-envoltura") || e.localName === "style" || e.localName === "template") continue;
      const lid = e.getAttribute("data-lid");
      if (lid && !usados.has(lid)) {
        usados.add(lid);
        continue;
      }
      const nuevo = nuevoId(this.doc, "e");
      e.setAttribute("data-lid", nuevo);
      usados.add(nuevo);
      nuevos.push(e);
    }
    return nuevos;
  }

  // ---- changes ----

  tocar(mesaId) {
    this.sucias.add(mesaId);
  }

  cambiar(fn) {
    if (this.profundidad > 0) return fn();
    return this.cambiarDesde(this.estadoActual(), fn);
  }

  // The undo state of the document as it is now. A change leaves the state
  // it ends with, which is the next change's state before: so an edit takes
  // the state once, not twice. Whatever changes the document outside a
  // change (loading, undo, a full drawing, a mesa dragged by hand) drops it
  // with olvidarEstado, and it is taken anew.
  estadoActual() {
    return this.estado || estadoDeshacible(this.doc);
  }

  olvidarEstado() {
    this.estado = null;
  }

  // Runs `fn`, which changes the document or a mesa's DOM (marking the mesa
  // with tocar), then stores what changed, enters one undo step and
  // schedules "cambio". `antes` is the state before the change.
  cambiarDesde(antes, fn) {
    if (this.profundidad === 0 && this.ganchos && this.ganchos.antesDeCambiar) this.ganchos.antesDeCambiar();
    this.profundidad++;
    let resultado;
    try {
      resultado = fn();
    } finally {
      this.profundidad--;
      for (const id of this.sucias) this.guardarMesa(id);
      this.sucias.clear();
      const { estado, paso } = this.redibujarCambio(antes);
      this.estado = estado;
      if (paso) {
        this.historial.registrar(paso);
        this.programarCambio();
      }
      this.avisar();
      if (this.profundidad === 0 && this.ganchos && this.ganchos.despuesDeCambiar) this.ganchos.despuesDeCambiar();
    }
    return resultado;
  }

  // Draws what a change left different from state `antes`; gives the
  // state after it and the undo step from `antes` to it (null when nothing
  // changed). When only mesas changed (not the pages, their order or the
  // variables) and nothing every mesa shares did, only those mesas are
  // brought in line; the others were not touched and are not visited.
  redibujarCambio(antes) {
    const medio = estadoDeshacible(this.doc);
    const cambio = diferencia(antes, medio);
    const completo = () => {
      this.renderizar();
      const despues = estadoDeshacible(this.doc);
      return { estado: despues, paso: diferencia(antes, despues) };
    };
    if ((cambio && cambio.marco) || !this.mismoContexto(this.contexto())) return completo();
    const cambiadas = cambio ? cambio.mesas : [];
    if (!this.renderizarMesas(cambiadas.map((c) => c[0]))) return completo();
    // Drawing may have changed those mesas again (new data-lids), and only
    // those: their texts are taken anew, and a mesa back to its text before
    // leaves the step.
    const mesas = [];
    for (const [id, textoAntes] of cambiadas) {
      const mesa = this.mesa(id);
      if (mesa) medio.mesas.set(id, textoDeMesa(mesa));
      const textoDespues = medio.mesas.get(id);
      if (textoDespues !== textoAntes) mesas.push([id, textoAntes, textoDespues]);
    }
    return { estado: medio, paso: mesas.length ? { marco: null, mesas } : null };
  }

  // A change outside the undo history (resources, the name).
  cambiarSinDeshacer(fn) {
    this.olvidarEstado();
    const r = fn();
    this.renderizar();
    this.programarCambio();
    this.avisar();
    return r;
  }

  // The mesa's DOM becomes its stored HTML again.
  guardarMesa(id) {
    const mesa = this.mesa(id);
    const vista = this.vista(id);
    if (!mesa || !vista) return;
    this.asignarLids(vista.body, this.lidsEnUso(id));
    mesa.html = vista.serializar();
    vista.html = mesa.html;
    const presentes = lidsDelDocumento(vista);
    this.indice.fijar(id, presentes);
    mesa.animaciones = mesa.animaciones.filter((a) => presentes.has(a.lid));
    vista.presentar(vista.body, this.doc.recursos);
    vista.animar(mesa);
    // Its new height, if any, comes through the ResizeObserver (or altoDe).
  }

  deshacer() {
    return this.irA(this.historial.deshacer(), 0);
  }

  rehacer() {
    return this.irA(this.historial.rehacer(), 1);
  }

  irA(paso, lado) {
    if (!paso) return false;
    this.olvidarEstado();
    aplicarPaso(this.doc, paso, lado);
    this.doc.pagina = Math.min(this.doc.pagina, this.doc.paginas.length - 1);
    // A step that kept the pages as they were redraws only its mesas.
    const soloMesas = !paso.marco && this.mismoContexto(this.contexto());
    if (!soloMesas || !this.renderizarMesas(paso.mesas.map((c) => c[0]))) this.renderizar();
    this.programarCambio();
    this.avisar();
    return true;
  }

  programarCambio() {
    if (this.temporizadorCambio) return;
    this.temporizadorCambio = setTimeout(() => this.enviarCambio(), ESPERA_CAMBIO);
  }

  enviarCambio() {
    clearTimeout(this.temporizadorCambio);
    this.temporizadorCambio = 0;
    enviar({ tipo: "cambio", doc: this.doc, nombre: this.nombre, primera: this.primera() });
  }

  // Before leaving, exporting or publishing: what is pending goes now.
  vaciarCambio() {
    if (this.temporizadorCambio) this.enviarCambio();
  }

  // The held change handed straight to native code, which asks for it
  // before quitting or closing: the "cambio" message itself, or null.
  tomarCambio() {
    if (!this.temporizadorCambio) return null;
    return this.tomarDocumento();
  }

  // The whole document handed straight to native code, held change or
  // not, in the "cambio" message's form: a design never saved is uploaded
  // with it before it is published or made into an app.
  tomarDocumento() {
    clearTimeout(this.temporizadorCambio);
    this.temporizadorCambio = 0;
    return { tipo: "cambio", doc: this.doc, nombre: this.nombre, primera: this.primera() };
  }

  // ---- drawing the document ----

  contexto() {
    return {
      recursos: this.doc.recursos,
      fuentesCss: cssFuentes(this.fuentes),
      variablesCss: this.cssVariables("editor"),
    };
  }

  // Whether what every mesa's document shares (fonts, variables, the
  // resources) is what the last drawing used. Strings are compared by
  // identity first, so this costs a few comparisons per resource.
  mismoContexto(contexto) {
    const ahora = [contexto.fuentesCss, contexto.variablesCss, ...contexto.recursos.flatMap((r) => [r.nombre, r.src])];
    const antes = this.ultimoContexto;
    return Boolean(antes) && antes.length === ahora.length && antes.every((v, i) => v === ahora[i]);
  }

  recordarContexto(contexto) {
    this.ultimoContexto = [contexto.fuentesCss, contexto.variablesCss, ...contexto.recursos.flatMap((r) => [r.nombre, r.src])];
  }

  // Brings the views of these mesas (ids) in line with them. False when one
  // cannot be done alone (it has no view yet, or its view sits in another
  // page's layer): the caller then draws everything.
  renderizarMesas(ids) {
    const contexto = this.contexto();
    const trabajo = [];
    for (const id of ids) {
      const donde = this.paginaDe(id);
      if (!donde) return false;
      const vista = this.vistas.get(id);
      if (!vista || vista.raiz.parentNode !== this.capas.get(donde.pagina.id)) return false;
      const mesa = donde.pagina.mesas.find((m) => m.id === id);
      trabajo.push({ mesa, vista, portada: donde.pagina.mesas[0] === mesa });
    }
    for (const { mesa, vista, portada } of trabajo) this.ponerAlDia(mesa, vista, { ...contexto, portada });
    this.comprobarSeleccion();
    this.actualizarMarcas();
    return true;
  }

  ponerAlDia(mesa, vista, contexto) {
    if (!vista.actualizar(mesa, contexto)) return;
    const nuevos = this.asignarLids(vista.body, this.lidsEnUso(mesa.id));
    if (nuevos.length || vista.serializar() !== mesa.html) {
      mesa.html = vista.serializar();
      vista.html = mesa.html;
    }
    this.indice.fijar(mesa.id, lidsDelDocumento(vista));
    vista.animar(mesa);
  }

  renderizar() {
    // Drawing may give elements new data-lids, outside any change.
    this.olvidarEstado();
    const contexto = this.contexto();
    this.recordarContexto(contexto);
    const vivas = new Set();
    const paginasVivas = new Set();
    this.doc.paginas.forEach((pagina, indice) => {
      paginasVivas.add(pagina.id);
      let capa = this.capas.get(pagina.id);
      if (!capa) {
        capa = el("div", { class: "capa-pagina", dataset: { pagina: pagina.id } });
        this.mundo.append(capa);
        this.capas.set(pagina.id, capa);
      }
      // Other pages stay laid out (only unseen), so that tools can measure
      // and photograph their mesas too.
      capa.classList.toggle("oculta", indice !== this.doc.pagina);
      fijarPortada(pagina);
      this.dibujarRotulos(capa, pagina);
      pagina.mesas.forEach((mesa, orden) => {
        vivas.add(mesa.id);
        let vista = this.vistas.get(mesa.id);
        // A frame that changes parent loses its document: make it anew.
        if (vista && vista.raiz.parentNode !== capa) {
          vista.destruir();
          vista = null;
        }
        if (!vista) {
          vista = new VistaMesa(mesa, capa, this.observador);
          this.vistas.set(mesa.id, vista);
        }
        this.ponerAlDia(mesa, vista, { ...contexto, portada: orden === 0 });
      });
    });
    for (const [id, vista] of this.vistas) {
      if (!vivas.has(id)) {
        vista.destruir();
        this.vistas.delete(id);
        this.indice.quitar(id);
        this.conMarcas.delete(id);
      }
    }
    for (const [id, capa] of this.capas) {
      if (!paginasVivas.has(id)) {
        capa.remove();
        this.capas.delete(id);
      }
    }
    this.comprobarSeleccion();
    this.actualizarMarcas();
  }

  dibujarRotulos(capa, pagina) {
    for (const r of [...capa.querySelectorAll(":scope > .rotulo")]) r.remove();
    for (const r of pagina.rotulos || []) {
      capa.prepend(el("div", { class: "rotulo", style: { left: `${r.x}px`, top: `${r.y}px` }, texto: r.texto }));
    }
  }

  // Measures the mesas whose height follows their content (images and
  // fonts arrive late); true when one changed.
  // Measures these mesas' heights; when one changed, the marks follow it and
  // the canvas is told, however the change was noticed. Every height is read
  // before any is written: a write between two reads would make the engine
  // lay the page out again for the next read.
  medir(mesas) {
    const medidas = [];
    for (const mesa of mesas) {
      const vista = this.vista(mesa.id);
      if (vista && mesa.auto) medidas.push([vista, mesa, vista.altoContenido(mesa)]);
    }
    let cambio = false;
    for (const [vista, mesa, alto] of medidas) if (vista.ponerAlto(mesa, alto)) cambio = true;
    if (cambio) {
      this.actualizarMarcas();
      if (this.ganchos.alMedir) this.ganchos.alMedir();
    }
    return cambio;
  }

  medirTodas() {
    return this.medir([...this.todas()].map(({ mesa }) => mesa));
  }

  // The height a mesa shows with now, without a layout read: its last
  // measure, or its least height before the first.
  altoMostrado(mesa) {
    const vista = this.vista(mesa.id);
    return (vista && vista.alto) || mesa.alto;
  }

  // Measured when asked: while the view is hidden the engine reports no
  // size changes, and tools read heights then too.
  altoDe(mesa) {
    const vista = this.vista(mesa.id);
    if (!vista) return mesa.alto;
    this.medir([mesa]);
    return vista.alto || mesa.alto;
  }

  cssVariables(modo) {
    const vars = this.doc.variables;
    if (!vars.length) return "";
    const claros = vars.map((v) => `--${v.nombre}:${v.valor};`).join("");
    const oscuras = vars.filter((v) => v.oscuro).map((v) => `--${v.nombre}:${v.oscuro};`).join("");
    if (modo === "editor") return `:root{${claros}}` + (this.oscuro && oscuras ? `:root{${oscuras}}` : "");
    return `:root{${claros}}` + (oscuras ? `@media (prefers-color-scheme: dark){:root{${oscuras}}}` : "");
  }

  // One mesa as a body fragment that carries everything it needs: its
  // <style> (the user's fonts it uses, variables, its sheet, its effects)
  // and its HTML. "captura" leaves the effects out, so that a picture shows
  // the page at rest.
  fragmento(mesa, modo = "web") {
    const plantilla = this.taller.createElement("template");
    plantilla.innerHTML = mesa.html;
    quitarPeligrosos(plantilla.content);
    const { imports, resto } = separarImports(mesa.css);
    const partes = [imports, cssFuentes(fuentesUsadas(this.fuentes, mesa)), this.cssVariables("web"), resto];
    if (modo !== "captura" && mesa.animaciones.length) {
      decorar(plantilla.content, mesa.animaciones);
      partes.push(cssAnimaciones(mesa.animaciones, modo, plantilla.content));
    }
    const css = partes.filter((p) => p && p.trim()).join("\n");
    return (css ? `<style>\n${css}\n</style>\n` : "") + plantilla.innerHTML;
  }

  primera() {
    const mesa = this.doc.paginas[0] && this.doc.paginas[0].mesas[0];
    if (!mesa) return { html: "", w: 1440, h: 900 };
    return { html: this.fragmento(mesa, "captura"), w: mesa.ancho, h: this.altoDe(mesa) };
  }

  // The open page's mesas as the pages of a website, the cover first.
  paginasWeb() {
    return this.pagina().mesas.map((mesa, i) => ({ html: this.fragmento(mesa, "web"), nombre: mesa.nombre, inicio: i === 0 }));
  }

  // ---- name, pages and the working agent ----

  // `aMano`: the user named it, and agents no longer rename it.
  renombrar(nombre, aMano) {
    this.nombre = nombre;
    if (aMano) this.doc.nombreAMano = true;
    this.programarCambio();
    this.avisar();
  }

  abrirPagina(indice) {
    if (indice === this.doc.pagina) return;
    this.doc.pagina = indice;
    this.seleccion = null;
    this.zona = null;
    this.renderizar();
    this.programarCambio();
    if (this.ganchos && this.ganchos.alAbrirPagina) this.ganchos.alAbrirPagina();
    this.avisar();
  }

  nombreAgente() {
    return (this.agenteExterno && this.agenteExterno.nombre) || this.agenteChat || "IA";
  }

  enfocar({ mesa, lid, nota }) {
    const pagina = this.paginaDe(mesa);
    if (pagina && pagina.indice !== this.doc.pagina) this.abrirPagina(pagina.indice);
    this.foco = { mesa, lid, nota, nombre: this.nombreAgente() };
    this.actualizarMarcas();
    if (this.ganchos && this.ganchos.alEnfocar) this.ganchos.alEnfocar(this.foco);
    this.avisar();
  }

  terminarAgente() {
    this.foco = null;
    this.agenteExterno = null;
    this.actualizarMarcas();
    this.avisar();
  }

  // Brings a mesa, with its title, into the canvas's view.
  mostrarMesa(mesa) {
    if (this.ganchos && this.ganchos.alMostrarMesa) this.ganchos.alMostrarMesa(mesa);
  }

  mesaVisible() {
    if (this.ganchos && this.ganchos.mesaVisible) return this.ganchos.mesaVisible();
    return this.pagina().mesas[0] || null;
  }

  // ---- selection, zone and the agent's focus ----

  seleccionar(seleccion) {
    this.seleccion = seleccion;
    if (seleccion) this.mesaTrabajo = seleccion.mesa;
    this.actualizarMarcas();
    this.avisar();
  }

  elementoSeleccionado() {
    if (!this.seleccion || !this.seleccion.lid) return null;
    const v = this.vista(this.seleccion.mesa);
    return v ? v.elemento(this.seleccion.lid) : null;
  }

  comprobarSeleccion() {
    if (this.seleccion) {
      if (!this.mesa(this.seleccion.mesa)) this.seleccion = null;
      else if (this.seleccion.lid && !this.elementoSeleccionado()) this.seleccion = { mesa: this.seleccion.mesa, lid: null };
    }
    if (this.zona && !this.mesa(this.zona.mesa)) this.zona = null;
    if (this.foco && !this.buscar(this.foco.lid)) this.foco = null;
    if (this.mesaTrabajo && !this.mesa(this.mesaTrabajo)) this.mesaTrabajo = null;
  }

  // Elements the zone covers: the outermost ones wholly inside it.
  elementosEnZona(limite = 20) {
    if (!this.zona) return [];
    const v = this.vista(this.zona.mesa);
    if (!v) return [];
    const z = this.zona;
    const dentro = [];
    for (const e of v.body.querySelectorAll("[data-lid]")) {
      const r = v.rect(e);
      if (r.w < 1 || r.h < 1) continue;
      if (r.x >= z.x - 1 && r.y >= z.y - 1 && r.x + r.w <= z.x + z.w + 1 && r.y + r.h <= z.y + z.h + 1 &&
          !dentro.some((d) => d.contains(e))) dentro.push(e);
      if (dentro.length >= limite) break;
    }
    return dentro;
  }

  // The innermost element that holds the whole zone, for a zone drawn
  // inside one element.
  elementoQueContieneZona() {
    if (!this.zona) return null;
    const v = this.vista(this.zona.mesa);
    if (!v) return null;
    const z = this.zona;
    let mejor = null;
    for (const e of v.body.querySelectorAll("[data-lid]")) {
      const r = v.rect(e);
      if (r.x <= z.x + 1 && r.y <= z.y + 1 && r.x + r.w >= z.x + z.w - 1 && r.y + r.h >= z.y + z.h - 1) mejor = e;
    }
    return mejor;
  }

  // Draws the marks on the mesas that have them now and clears those that
  // had them; the other mesas are not touched.
  actualizarMarcas() {
    const ids = new Set(this.conMarcas);
    for (const x of [this.seleccion, this.zona, this.foco]) if (x) ids.add(x.mesa);
    this.conMarcas.clear();
    for (const id of ids) {
      const v = this.vistas.get(id);
      if (!v) continue;
      const sel = this.seleccion && this.seleccion.mesa === id ? this.seleccion : null;
      const elemento = sel && sel.lid ? v.elemento(sel.lid) : null;
      v.marcar("marca-seleccion", elemento ? v.rect(elemento) : null, elemento ? rotuloDe(elemento) : "");
      v.raiz.classList.toggle("seleccionada", Boolean(sel && !sel.lid));
      const z = this.zona && this.zona.mesa === id ? this.zona : null;
      v.marcar("marca-zona", z, z ? "Zona marcada" : "");
      const foco = this.foco && this.foco.mesa === id ? v.elemento(this.foco.lid) : null;
      v.marcar("marca-foco", foco ? v.rect(foco) : null,
        foco ? recortar(`${this.foco.nombre}${this.foco.nota ? " · " + this.foco.nota : ""}`, 80) : "");
      if (sel || z || foco) this.conMarcas.add(id);
    }
  }

  alCambiar(fn) {
    this.oyentes.add(fn);
  }

  avisar() {
    for (const fn of this.oyentes) fn();
  }
}

function lidsDelDocumento(vista) {
  return new Set([...vista.body.querySelectorAll("[data-lid]")].map((e) => e.getAttribute("data-lid")));
}

function limpiarFamilia(texto) {
  return String(texto).replace(/["\\\n<>{}]/g, "");
}

export function cssFuentes(fuentes) {
  return (fuentes || []).filter((f) => f && typeof f.familia === "string" && typeof f.archivo === "string").map((f) => {
    const peso = /^\d{3}$/.test(String(f.peso)) ? f.peso : "400";
    const estilo = f.estilo === "italic" ? "italic" : "normal";
    const formato = ["woff2", "woff", "opentype", "truetype"].includes(f.formato) ? f.formato : "woff2";
    return `@font-face{font-family:"${limpiarFamilia(f.familia)}";src:url("fuente://local/${encodeURIComponent(f.archivo)}") ` +
      `format("${formato}");font-weight:${peso};font-style:${estilo}}`;
  }).join("\n");
}

function fuentesUsadas(fuentes, mesa) {
  const texto = (mesa.css + mesa.html).toLowerCase();
  return (fuentes || []).filter((f) => f && typeof f.familia === "string" && texto.includes(f.familia.toLowerCase()));
}
