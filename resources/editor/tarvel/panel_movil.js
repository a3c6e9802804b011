// The mobile panel of a mobile app project: what this computer has for the
// Android build and what is missing, the build with its streaming lines and
// its result, Android Studio, and the mirror of the device's screen, which
// shows beside the chat (also with the panel closed). The state and every
// rule are in movil_estado.js; this file only draws them.

import { EstadoMovil, FRASE_IPHONE } from "./movil_estado.js";
import { $, aLaVista, el, enviar, esObjeto, vaciar } from "./utiles.js";

// How long a press of «Compilar y abrir» waits for the build to start.
const ESPERA_ARRANQUE_MS = 20000;
// The narrowest the panel is beside the pages column; with less room there
// (a narrow window with the mirror's card) it covers the column instead.
const ANCHO_MINIMO = 420;
// Its gap to the pages column (panel_movil.css).
const HUECO_COLUMNA = 16;

export class PanelMovil {
  constructor({ avisar, alAbrir }) {
    this.alAbrir = alAbrir;  // the other panels over the canvas close
    this.abierto = false;
    this.proyecto = null;
    this.temporizador = 0;
    this.pintadas = 0;  // log lines drawn (the state's count)
    this.vaciados = 0;  // the state's emptying the log shows
    this.entornoPintado = null;
    this.resultadoVisto = null;  // the build's result last brought into sight
    this.estado = new EstadoMovil({ enviar, avisar: (texto) => avisar(texto) });
    this.caja = $("panel-movil");
    this.construir();
    this.construirEspejo();
  }

  construir() {
    this.nombre = el("span", { class: "app-fase tenue" });
    this.lista = el("ul", { id: "movil-entorno", class: "movil-entorno", "aria-label": "Lo que hay en este ordenador" });
    this.mirar = el("button", { id: "movil-mirar", type: "button", onclick: () => this.hacer(() => this.estado.mirar()) }, "Volver a mirar");
    this.botones = {
      compilar: el("button", { id: "movil-compilar", type: "button", class: "principal", onclick: () => this.compilar() }, "Compilar y abrir"),
      studio: el("button", { id: "movil-studio", type: "button", onclick: () => this.hacer(() => this.estado.abrirStudio()) },
        "Abrir en Android Studio"),
      espejo: el("button", { id: "movil-espejo-boton", type: "button", onclick: () => this.alternarEspejo() }, "Ver pantalla"),
    };
    this.resultado = el("p", { id: "movil-resultado", class: "movil-resultado", role: "status" });
    this.enlace = el("p", { id: "movil-enlace", class: "tenue movil-enlace", hidden: true });
    this.registro = el("pre", { id: "movil-registro", class: "app-registro movil-registro", "aria-label": "Lo que dice la compilación" });
    this.caja.append(
      el("div", { class: "app-cabecera" }, el("strong", { class: "app-titulo", texto: "App móvil · Android" }), this.nombre,
        el("span", { class: "hueco" }),
        el("button", { type: "button", class: "icono", title: "Cerrar", "aria-label": "Cerrar", onclick: () => this.alternar(false) }, "×")),
      el("div", { class: "movil-titulo" }, el("h3", { texto: "En este ordenador" }), this.mirar),
      this.lista,
      el("p", { id: "movil-iphone", class: "tenue movil-iphone", texto: FRASE_IPHONE }),
      el("div", { class: "fila-botones" }, this.botones.compilar, this.botones.studio, this.botones.espejo),
      this.resultado,
      this.enlace,
      this.registro);
  }

  // The mirror: a card of its own beside the chat.
  construirEspejo() {
    this.espejo = $("movil-espejo");
    this.pantalla = el("img", { id: "movil-pantalla", class: "movil-pantalla", alt: "Pantalla del móvil", hidden: true });
    this.esperaEspejo = el("p", { id: "movil-espejo-espera", class: "tenue movil-espejo-espera", role: "status" });
    this.detalleEspejo = el("p", { id: "movil-espejo-detalle", class: "tenue movil-espejo-detalle", hidden: true });
    this.vacioEspejo = el("div", { class: "movil-espejo-vacio" }, this.esperaEspejo, this.detalleEspejo);
    this.espejo.append(
      el("div", { class: "movil-espejo-cabecera" }, el("span", { class: "tenue", texto: "Android" }), el("span", { class: "hueco" }),
        el("button", { id: "movil-espejo-parar", type: "button", onclick: () => this.hacer(() => this.estado.dejarDeVer()) }, "Dejar de ver")),
      this.pantalla, this.vacioEspejo);
    // The mobile panel keeps clear of the card, whatever size it takes, and
    // of the pages column at any window size.
    new ResizeObserver(() => this.colocar()).observe(this.espejo);
    addEventListener("resize", () => this.colocar());
  }

  alternar(abrir = !this.abierto) {
    this.abierto = abrir;
    this.caja.hidden = !abrir;
    if (!abrir) return;
    this.alAbrir();
    this.estado.mirar();
    this.pintar();
  }

  hacer(accion) {
    accion();
    this.pintar();
  }

  compilar() {
    if (!this.estado.compilar()) return;
    clearTimeout(this.temporizador);
    this.temporizador = setTimeout(() => { if (this.estado.caducarEspera()) this.pintar(); }, ESPERA_ARRANQUE_MS);
    this.pintar();
  }

  alternarEspejo() {
    this.hacer(() => (this.estado.espejo ? this.estado.dejarDeVer() : this.estado.verPantalla()));
  }

  // Each "app" message of native code; the mobile ones are picked here.
  recibir(dato) {
    if (!esObjeto(dato)) return;
    if (esObjeto(dato.proyecto)) this.proyecto = dato.proyecto;
    if (typeof dato.error === "string") this.estado.error();
    if (esObjeto(dato.movil)) {
      this.estado.recibir(dato.movil);
      if (!this.estado.esperando) clearTimeout(this.temporizador);
    }
    this.pintar();
  }

  // The log grows by the lines that came since it was last drawn; an
  // emptied log (a new build) is drawn again, and it keeps the state's cap.
  pintarRegistro() {
    const { lineas, vistas, vaciados } = this.estado;
    if (vaciados !== this.vaciados) {
      vaciar(this.registro);
      this.pintadas = 0;
      this.vaciados = vaciados;
    }
    const nuevas = lineas.slice(Math.max(0, lineas.length - (vistas - this.pintadas)));
    if (!nuevas.length) return;
    this.registro.append(...nuevas.map((l) => el("span", { texto: `${l}\n` })));
    while (this.registro.childNodes.length > lineas.length) this.registro.firstChild.remove();
    this.pintadas = vistas;
    this.registro.scrollTop = this.registro.scrollHeight;
  }

  pintar() {
    const e = this.estado;
    this.nombre.textContent = this.proyecto && typeof this.proyecto.nombre === "string" ? this.proyecto.nombre : "";
    this.pintarEntorno();
    this.pintarRegistro();
    const b = this.botones;
    b.compilar.disabled = !e.puedeCompilar();
    b.compilar.textContent = e.compilando || e.esperando ? "Compilando…" : "Compilar y abrir";
    b.studio.textContent = e.entorno && e.entorno.studio === false ? "Descargar Android Studio" : "Abrir en Android Studio";
    b.espejo.textContent = e.espejo ? "Dejar de ver" : "Ver pantalla";
    b.espejo.setAttribute("aria-pressed", String(e.espejo));
    this.caja.classList.toggle("ocupado", e.compilando || e.esperando);
    const r = e.resultado;
    this.resultado.textContent = r ? r.texto : e.compilando || e.esperando ? "Compilando la app de Android…" : "";
    this.resultado.classList.toggle("bien", Boolean(r && r.ok));
    this.resultado.classList.toggle("mal", Boolean(r && !r.ok));
    this.enlace.hidden = !e.enlace;
    this.enlace.textContent = e.enlace ? `Ábrelo en tu navegador: ${e.enlace}` : "";
    this.pintarEspejo();
    if (r && r !== this.resultadoVisto && this.abierto) aLaVista(this.resultado);
    this.resultadoVisto = r;
  }

  pintarEntorno() {
    const { entorno: d, mirando } = this.estado;
    this.mirar.disabled = mirando;
    // Drawn again only when a detection came or was asked for.
    if (this.entornoPintado && this.entornoPintado.d === d && this.entornoPintado.mirando === mirando) return;
    this.entornoPintado = { d, mirando };
    vaciar(this.lista);
    if (!d) {
      this.lista.append(el("li", { class: "tenue movil-mirando",
        texto: mirando ? "Mirando qué hay instalado…" : "No se ha podido mirar qué hay instalado." }));
      return;
    }
    for (const f of d.filas) {
      const clase = f.listo ? "listo" : f.opcional ? "opcional" : "falta";
      this.lista.append(el("li", { class: `movil-requisito ${clase}`, dataset: { requisito: f.id, listo: String(f.listo) } },
        el("span", { class: "movil-marca", "aria-hidden": "true", texto: f.listo ? "✓" : f.opcional ? "–" : "✕" }),
        el("span", { class: "movil-requisito-texto" },
          el("strong", { texto: f.nombre }),
          el("span", { class: "movil-estado-requisito", texto: f.estado }),
          el("small", { texto: f.texto }))));
    }
  }

  pintarEspejo() {
    const e = this.estado;
    this.espejo.hidden = !e.espejo;
    this.pantalla.hidden = !e.pantalla;
    if (e.pantalla && this.pantalla.getAttribute("src") !== e.pantalla) this.pantalla.src = e.pantalla;
    if (!e.pantalla) this.pantalla.removeAttribute("src");
    const texto = e.textoEspejo();
    this.vacioEspejo.hidden = !texto;
    this.esperaEspejo.hidden = !texto;
    this.esperaEspejo.textContent = texto ? texto.texto : "";
    this.esperaEspejo.classList.toggle("motivo", Boolean(texto && texto.motivo));
    this.detalleEspejo.hidden = !texto || !texto.detalle;
    this.detalleEspejo.textContent = texto ? texto.detalle : "";
    this.colocar();
  }

  // The card stands 12 px left of the chat's column; the panel, 8 px more
  // plus what the card takes, leaving 12 px between them (panel_movil.css).
  // Then where the panel's left edge goes: beside the pages column while
  // there is room for it, or over the whole column, so that no strip of the
  // list shows at its edge.
  colocar() {
    const ocupa = this.espejo.hidden ? 0 : Math.ceil(this.espejo.getBoundingClientRect().width) + 4;
    document.documentElement.style.setProperty("--espejo-ocupa", `${ocupa}px`);
    if (this.caja.hidden) return;
    // The panel's right edge is the same either way.
    const columna = document.querySelector(".lateral.izquierda").getBoundingClientRect().right;
    const derecha = this.caja.getBoundingClientRect().right;
    this.caja.classList.toggle("sobre-paginas", derecha - columna - HUECO_COLUMNA < ANCHO_MINIMO);
  }
}
