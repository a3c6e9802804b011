// The right panel: the design of the selection (an element, a mesa, or
// the design file's variables when nothing is selected), and duplicating
// or deleting the selection. Its methods are the panels' own (paneles.js).

import { NOMBRES, TIPOS, normalizarAnimacion } from "./animaciones.js";
import { ejecutar } from "./herramientas.js";
import { $, el, vaciar } from "./utiles.js";
import { OPCIONES_ALINEACION, OPCIONES_PESO, nombreElemento, valorVisto } from "./valores_panel.js";

export class DisenoPaneles {
  pintarDiseno() {
    const panel = $("panel-diseno");
    const sel = this.editor.seleccion;
    const elemento = this.editor.elementoSeleccionado();
    const clave = sel ? `${sel.mesa}/${sel.lid || ""}/${this.editor.zona ? "z" : ""}` : `-/${this.editor.zona ? "z" : ""}`;
    // Never rebuilt under the user's typing, unless the selection changed.
    if (clave === this.claveSeleccion && panel.contains(document.activeElement)) return;
    this.claveSeleccion = clave;
    this.textoPanel = null;
    vaciar(panel);
    if (this.editor.zona) panel.append(this.tarjetaZona());
    if (elemento) panel.append(...this.panelElemento(this.editor.mesa(sel.mesa), elemento));
    else if (sel && this.editor.mesa(sel.mesa)) panel.append(...this.panelMesa(this.editor.mesa(sel.mesa)));
    else panel.append(...this.panelArchivo());
  }

  tarjetaZona() {
    const z = this.editor.zona;
    const mesa = this.editor.mesa(z.mesa);
    return el("section", { class: "grupo-panel zona" },
      el("h3", { texto: "Zona marcada" }),
      el("p", { class: "ayuda", texto: `En «${mesa.nombre}»: ${Math.round(z.w)} × ${Math.round(z.h)} px. Tu IA la ve cuando mira el tarvel: dile qué hacer con ella.` }),
      el("button", { type: "button", onclick: () => { this.editor.zona = null; this.editor.actualizarMarcas(); this.editor.avisar(); } }, "Quitar la zona"));
  }

  campo(etiqueta, entrada) {
    return el("label", { class: "campo" }, el("span", { texto: etiqueta }), entrada);
  }

  entrada(valor, alCambiar, atributos = {}) {
    const e = el(atributos.multilinea ? "textarea" : "input", { ...atributos, multilinea: null });
    e.value = valor ?? "";
    e.addEventListener("change", () => alCambiar(e.value));
    return e;
  }

  panelElemento(mesa, elemento) {
    const editor = this.editor;
    const lid = elemento.getAttribute("data-lid");
    // Each change acts on the element as the mesa holds it when the change
    // runs: taking an AI preview away first puts the mesa's stored body back,
    // and the element this panel was built from is then no longer in it.
    const cambiarEl = (fn) => editor.cambiar(() => {
      const actual = editor.vista(mesa.id)?.elemento(lid);
      if (!actual) return;
      fn(actual);
      editor.tocar(mesa.id);
    });
    const partes = [el("div", { class: "cabeza-panel" },
      el("strong", { texto: nombreElemento(elemento.localName) }),
      el("span", { class: "donde", texto: `en «${mesa.nombre}»` }))];

    const soloTexto = [...elemento.childNodes].every((n) => n.nodeType === Node.TEXT_NODE) && !/^(img|video|svg|input|br|hr|iframe)$/.test(elemento.localName);
    if (soloTexto) {
      const texto = this.entrada(elemento.textContent, (v) => cambiarEl((e) => { e.textContent = v; }), { multilinea: true, rows: "3" });
      this.textoPanel = { mesa: mesa.id, lid, entrada: texto };
      partes.push(el("section", { class: "grupo-panel" }, el("h3", { texto: "Texto" }), texto));
    } else if (elemento.textContent.trim()) {
      partes.push(el("p", { class: "ayuda", texto: "Haz doble clic en el texto, en el tarvel, para cambiarlo ahí mismo." }));
    }
    if (elemento.localName === "img") {
      const src = elemento.getAttribute("data-tv-src") ?? elemento.getAttribute("src") ?? "";
      partes.push(el("section", { class: "grupo-panel" }, el("h3", { texto: "Imagen" }),
        this.campo("Dirección", this.entrada(src, (v) => cambiarEl((e) => { e.removeAttribute("data-tv-src"); e.setAttribute("src", v.trim()); }))),
        this.campo("Texto alternativo", this.entrada(elemento.getAttribute("alt") || "", (v) => cambiarEl((e) => e.setAttribute("alt", v)))),
        el("button", { type: "button", onclick: () => this.elegirImagen && this.elegirImagen(mesa.id, lid) }, "Elegir una imagen del ordenador…")));
    }
    if (elemento.localName === "a") {
      partes.push(el("section", { class: "grupo-panel" }, el("h3", { texto: "Enlace" }),
        this.campo("Va a", this.entrada(elemento.getAttribute("href") || "", (v) => cambiarEl((e) => e.setAttribute("href", v.trim()))))));
    }

    const calculado = elemento.ownerDocument.defaultView.getComputedStyle(elemento);
    const estilo = (propiedad, etiqueta, opciones) => {
      const actual = elemento.style.getPropertyValue(propiedad);
      const poner = (v) => cambiarEl((e) => {
        if (v.trim()) e.style.setProperty(propiedad, v.trim());
        else e.style.removeProperty(propiedad);
        if (e.getAttribute("style") === "") e.removeAttribute("style");
      });
      let control;
      if (opciones) {
        control = el("select", {}, el("option", { value: "" }, `${valorVisto(propiedad, calculado.getPropertyValue(propiedad))} (actual)`),
          ...opciones.map(([v, t]) => el("option", { value: v }, t)));
        control.value = opciones.some(([v]) => v === actual) ? actual : "";
        control.addEventListener("change", () => poner(control.value));
      } else {
        control = this.entrada(actual, poner, { placeholder: valorVisto(propiedad, calculado.getPropertyValue(propiedad)) });
      }
      const campo = this.campo(etiqueta, control);
      // A list's first choice names the current value: it gets the row.
      if (opciones) campo.classList.add("entero");
      return campo;
    };
    partes.push(el("section", { class: "grupo-panel rejilla" }, el("h3", { texto: "Estilo" }),
      estilo("color", "Color del texto"),
      estilo("background-color", "Fondo"),
      estilo("font-size", "Tamaño de letra"),
      estilo("font-weight", "Grosor", OPCIONES_PESO),
      estilo("text-align", "Alineación", OPCIONES_ALINEACION),
      estilo("padding", "Relleno"),
      estilo("margin", "Margen"),
      estilo("border-radius", "Esquinas"),
      estilo("width", "Ancho"),
      estilo("max-width", "Ancho máximo")));

    const actual = mesa.animaciones.find((a) => a.lid === lid);
    const tipo = el("select", {}, el("option", { value: "" }, "Sin animación"), ...TIPOS.map((t) => el("option", { value: t }, `${t} · ${NOMBRES[t]}`)));
    tipo.value = actual ? actual.tipo : "";
    const disparo = el("select", {}, el("option", { value: "carga" }, "Al abrirse la página"), el("option", { value: "scroll" }, "Al llegar con el scroll"));
    disparo.value = actual ? actual.disparo : "carga";
    const ponerAnimacion = () => editor.cambiar(() => {
      mesa.animaciones = mesa.animaciones.filter((a) => a.lid !== lid);
      if (tipo.value) mesa.animaciones.push(normalizarAnimacion({ ...(actual || {}), lid, tipo: tipo.value, disparo: disparo.value, duracion: actual && actual.tipo === tipo.value ? actual.duracion : undefined }));
    });
    tipo.addEventListener("change", ponerAnimacion);
    disparo.addEventListener("change", ponerAnimacion);
    partes.push(el("section", { class: "grupo-panel" }, el("h3", { texto: "Animación" }),
      this.campo("Efecto", tipo), this.campo("Empieza", disparo),
      el("button", { type: "button", onclick: () => this.reproducir() }, "Ver otra vez")));

    const padre = elemento.parentElement && elemento.parentElement.hasAttribute("data-lid") ? elemento.parentElement : null;
    partes.push(el("section", { class: "grupo-panel acciones" },
      el("button", { type: "button", disabled: !padre, onclick: () => editor.seleccionar({ mesa: mesa.id, lid: padre.getAttribute("data-lid") }) }, "Seleccionar el que lo contiene"),
      el("div", { class: "fila-botones" },
        el("button", { type: "button", disabled: !elemento.previousElementSibling, onclick: () => cambiarEl((e) => e.previousElementSibling?.before(e)) }, "Subir"),
        el("button", { type: "button", disabled: !elemento.nextElementSibling, onclick: () => cambiarEl((e) => e.nextElementSibling?.after(e)) }, "Bajar"),
        el("button", { type: "button", onclick: () => this.duplicarSeleccion() }, "Duplicar")),
      el("button", { type: "button", class: "peligro", onclick: () => this.borrarSeleccion() }, "Borrar")));
    return partes;
  }

  panelMesa(mesa) {
    const editor = this.editor;
    const pagina = editor.pagina();
    const cambiarMesa = (fn) => editor.cambiar(fn);
    const numeroDe = (v, min, max) => {
      const n = Math.round(Number(v));
      return Number.isFinite(n) ? Math.min(max, Math.max(min, n)) : null;
    };
    const auto = el("input", { type: "checkbox" });
    auto.checked = mesa.auto;
    auto.addEventListener("change", () => cambiarMesa(() => { mesa.auto = auto.checked; }));
    const hoja = this.entrada(mesa.css, (v) => cambiarMesa(() => { mesa.css = v; }), { multilinea: true, rows: "10", class: "codigo", spellcheck: "false" });
    const esPortada = pagina.mesas[0] === mesa;
    return [
      el("div", { class: "cabeza-panel" }, el("strong", { texto: mesa.nombre }),
        el("span", { class: "donde", texto: esPortada ? "portada" : "" })),
      el("section", { class: "grupo-panel rejilla" }, el("h3", { texto: "Mesa" }),
        this.campo("Nombre", this.entrada(mesa.nombre, (v) => v.trim() && cambiarMesa(() => { mesa.nombre = v.trim(); }))),
        this.campo("Ancho", this.entrada(String(mesa.ancho), (v) => { const n = numeroDe(v, 80, 6000); if (n) cambiarMesa(() => { mesa.ancho = n; }); }, { type: "number", min: "80", max: "6000" })),
        this.campo(mesa.auto ? "Alto mínimo" : "Alto", this.entrada(String(mesa.alto), (v) => { const n = numeroDe(v, 80, 12000); if (n) cambiarMesa(() => { mesa.alto = n; }); }, { type: "number", min: "80", max: "12000" })),
        el("label", { class: "campo casilla" }, auto, el("span", { texto: "Alto automático (crece con el contenido)" }))),
      el("section", { class: "grupo-panel acciones" },
        el("button", { type: "button", disabled: esPortada, onclick: () => ejecutar(editor, "mesas", { accion: "portada", id: mesa.id }) }, esPortada ? "Es la portada" : "Hacer portada"),
        el("div", { class: "fila-botones" },
          el("button", { type: "button", onclick: () => { editor.mesaTrabajo = mesa.id; ejecutar(editor, "animar", { id: "todo" }); } }, "Animar la página"),
          el("button", { type: "button", onclick: () => this.duplicarSeleccion() }, "Duplicar")),
        el("button", { type: "button", class: "peligro", onclick: () => this.borrarSeleccion() }, "Borrar la mesa")),
      el("section", { class: "grupo-panel" }, el("h3", { texto: "Hoja CSS de la mesa" }), hoja),
    ];
  }

  panelArchivo() {
    const editor = this.editor;
    const filas = el("div", { class: "variables" });
    const pintarFila = (v) => {
      const nombre = el("input", { value: v ? v.nombre : "", placeholder: "color-marca", maxlength: "80", "aria-label": "Nombre" });
      const valor = el("input", { value: v ? v.valor : "", placeholder: "#2f5bff", "aria-label": "Valor" });
      const oscuro = el("input", { value: v ? v.oscuro || "" : "", placeholder: "en oscuro", "aria-label": "Valor en modo oscuro" });
      const guardar = () => {
        const n = nombre.value.trim().replace(/^--/, "");
        if (!/^[A-Za-z_][\w-]*$/.test(n) || /[{};]/.test(valor.value + oscuro.value)) return;
        editor.cambiar(() => {
          const lista = editor.doc.variables;
          const i = v ? lista.indexOf(v) : -1;
          if (!valor.value.trim()) {
            if (i >= 0) lista.splice(i, 1);
            return;
          }
          const nueva = { nombre: n, valor: valor.value.trim(), ...(oscuro.value.trim() ? { oscuro: oscuro.value.trim() } : {}) };
          if (i >= 0) lista[i] = nueva;
          else lista.push(nueva);
        });
      };
      for (const e of [nombre, valor, oscuro]) e.addEventListener("change", guardar);
      filas.append(el("div", { class: "variable" }, nombre, valor, oscuro));
    };
    for (const v of editor.doc.variables) pintarFila(v);
    return [
      el("section", { class: "grupo-panel" }, el("h3", { texto: "Nada seleccionado" }),
        el("p", { class: "ayuda", texto: "Haz clic en un elemento de una mesa para seleccionarlo, o en el título de una mesa para elegirla entera. Con Mayús y arrastrando marcas una zona que tu IA verá." })),
      el("section", { class: "grupo-panel" }, el("h3", { texto: "Variables del archivo" }),
        el("p", { class: "ayuda" }, "Colores, tipografías y medidas que se usan como ",
          el("code", { class: "token", texto: "var(--nombre)" }), ". Deja el valor vacío para borrar una."),
        filas,
        el("button", { type: "button", onclick: () => pintarFila(null) }, "Añadir variable")),
    ];
  }

  // A text being edited in place on the canvas: the panel's text field of
  // that element follows it while the user types there.
  seguirTexto(mesaId, elemento) {
    const t = this.textoPanel;
    if (!t || t.mesa !== mesaId || t.lid !== elemento.getAttribute("data-lid") || document.activeElement === t.entrada) return;
    t.entrada.value = elemento.textContent;
  }

  duplicarSeleccion() {
    const sel = this.editor.seleccion;
    if (!sel) return;
    ejecutar(this.editor, "duplicar", { id: sel.lid || sel.mesa });
  }

  borrarSeleccion() {
    const sel = this.editor.seleccion;
    if (!sel) return;
    if (sel.lid) ejecutar(this.editor, "borrar", { id: sel.lid });
    else ejecutar(this.editor, "mesas", { accion: "borrar", id: sel.mesa });
    this.editor.seleccionar(null);
  }
}
