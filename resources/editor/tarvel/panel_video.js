// The video studio beside the chat: the design's video project, its live
// player, the clip timeline and the renders. Native code tells the state
// through window.tarvel.video; the top bar's «Vídeo» button, shown once the
// design has a project, opens the panel, which then asks native code for the
// player ("abrir"). The player is a frame of the preview server's own origin
// on 127.0.0.1, reached only with postMessage; its own messages are believed
// only from that frame.

import { describirEstudio, ESTADO_INICIAL, siguienteEstado } from "./estudio_video.js";
import { arrastrar, avisoLinea, EdicionClips, escalaLinea, leerLinea, marcasRegla, nombreClip, tramoClip } from "./linea_clips.js";
import {
  estadoReproductor, etiquetasReproductor, formatoTiempo, mensajeDelReproductor, orden, origenReproductor,
} from "./reproductor_video.js";
import { $, el, enviar, esObjeto, vaciar } from "./utiles.js";

// How long the page waits for a snapshot of the player.
const ESPERA_CAPTURA_MS = 15000;
// Renders reported this soon after the project was found were already there.
const RENDERS_AL_HALLAR_MS = 2000;

export class PanelVideo {
  constructor({ avisar, alAbrir = () => {}, agenteTrabajando = () => false, alCapturar = null }) {
    this.avisar = avisar;
    this.alAbrir = alAbrir;
    this.agenteTrabajando = agenteTrabajando;
    this.alCapturar = alCapturar;
    this.estado = ESTADO_INICIAL;
    this.abierto = false;
    this.linea = null;           // the timeline as last read, or null
    this.etiquetas = {};         // element id → label, from the player
    this.reproduccion = { t: 0, d: 0, pausado: true, w: 0, h: 0 };
    this.marco = null;           // the player's iframe
    this.latido = 0;             // the animation frame that gives the player its next beat
    this.origen = null;          // its origin
    this.arrastre = null;        // the clip being dragged
    this.capturas = new Map();   // req → answer handler
    this.siguienteCaptura = 1;
    this.marcando = false;
    this.fallo = "";             // the sentence of the last failed clip edit
    this.hallado = 0;            // when native code last reported the project
    this.edicion = new EdicionClips(enviar, { alLiberar: () => this.pintarLinea() });
    this.caja = $("panel-video");
    this.boton = $("video-boton");
    this.boton.addEventListener("click", () => this.alternar());
    this.construir();
    window.addEventListener("message", (e) => this.delReproductor(e));
    new ResizeObserver(() => this.encajar()).observe(this.escenario);
    this.pintar();
  }

  construir() {
    this.titulo = el("strong", { id: "video-titulo", class: "video-titulo", texto: "Vídeo" });
    this.motor = el("span", { id: "video-motor", class: "video-motor" });
    const cerrar = el("button", { id: "video-cerrar", type: "button", class: "icono", title: "Cerrar el estudio", "aria-label": "Cerrar el estudio",
      onclick: () => this.alternar(false) }, "×");

    this.girador = el("span", { class: "video-girador", "aria-hidden": "true" });
    this.textoEspera = el("p", { id: "video-espera-texto" });
    this.espera = el("div", { id: "video-espera", class: "video-aviso", role: "status" }, this.girador, this.textoEspera);
    this.textoError = el("p", { id: "video-error-texto" });
    this.error = el("div", { id: "video-error", class: "video-aviso video-mal", role: "alert" }, this.textoError,
      el("button", { id: "video-reintentar", type: "button", class: "principal", onclick: () => this.pedirEstudio() }, "Reintentar"));
    this.textoSinVista = el("p", { id: "video-sinvista-texto" });
    this.sinVista = el("div", { id: "video-sinvista", class: "video-aviso" }, this.textoSinVista);

    this.capaMarca = el("div", { id: "video-marca", class: "video-marca", hidden: true, title: "Haz clic en el punto del vídeo que quieres comentar",
      onclick: (e) => this.marcarPunto(e) });
    this.escenario = el("div", { id: "video-escenario", class: "video-escenario" }, this.capaMarca);

    this.play = el("button", { id: "video-play", type: "button", class: "icono", title: "Reproducir", "aria-label": "Reproducir",
      onclick: () => this.ordenar(orden.alternar()) });
    this.barra = el("input", { id: "video-tiempo", type: "range", min: "0", max: "0", step: "0.01", value: "0", "aria-label": "Tiempo del vídeo",
      oninput: () => this.ordenar(orden.ir(Number(this.barra.value))) });
    this.reloj = el("span", { id: "video-reloj", class: "video-reloj", texto: "0:00.0 / 0:00.0" });
    this.bucle = el("button", { id: "video-bucle", type: "button", "aria-pressed": "false", title: "Repetir el vídeo sin parar",
      onclick: () => this.alternarBucle() }, "Bucle");
    this.marcar = el("button", { id: "video-marcar", type: "button", title: "Marca un punto del vídeo y adjunta la imagen al chat",
      onclick: () => this.alternarMarca() }, "Comentar");
    this.controles = el("div", { id: "video-controles", class: "video-controles" }, this.play, this.barra, this.reloj, this.bucle, this.marcar);
    this.reproductor = el("div", { class: "video-reproductor" }, this.escenario, this.controles);

    this.deshacer = el("button", { id: "video-deshacer", type: "button", title: "Deshace el último cambio de los clips",
      onclick: () => this.deshacerClip() }, "Deshacer");
    this.estadoLinea = el("span", { id: "video-linea-estado", class: "video-linea-estado tenue", role: "status" });
    this.regla = el("div", { id: "video-regla", class: "video-regla", title: "Haz clic para ir a ese momento",
      onpointerdown: (e) => this.irA(e) });
    this.pistas = el("div", { id: "video-pistas", class: "video-pistas" });
    this.cabezal = el("div", { class: "video-cabezal", "aria-hidden": "true" });
    this.cuerpoLinea = el("div", { class: "video-cuerpo-linea" }, this.regla, this.pistas, this.cabezal);
    this.lineaCaja = el("section", { id: "video-linea", class: "video-linea", "aria-label": "Clips" },
      el("div", { class: "video-fila" }, el("h3", { texto: "Clips" }), this.estadoLinea, el("span", { class: "hueco" }), this.deshacer),
      this.cuerpoLinea);

    this.listaRenders = el("ul", { id: "video-renders", class: "video-renders" });
    this.ver = el("button", { id: "video-ver", type: "button", class: "principal", title: "Abre el último vídeo renderizado",
      onclick: () => enviar({ tipo: "video", accion: "verMP4" }) }, "Ver");
    this.carpeta = el("button", { id: "video-carpeta", type: "button", title: "Muestra el último vídeo renderizado en su carpeta",
      onclick: () => enviar({ tipo: "video", accion: "finder" }) }, "Mostrar en carpeta");
    this.rendersCaja = el("section", { class: "video-renders-caja", "aria-label": "Vídeos renderizados" },
      el("div", { class: "video-fila" }, el("h3", { texto: "Vídeos renderizados" }), el("span", { class: "hueco" }), this.ver, this.carpeta),
      this.listaRenders);

    this.caja.append(
      el("div", { class: "video-cabecera" }, this.titulo, this.motor, el("span", { class: "hueco" }), cerrar),
      this.espera, this.error, this.sinVista, this.reproductor, this.lineaCaja, this.rendersCaja);
  }

  // ---- native code's messages ----

  recibir(dato) {
    if (!esObjeto(dato)) return;
    if (dato.estado === "clips") {
      this.linea = leerLinea(dato.clips);
      // A failed edit's sentence stays by the timeline until the next edit.
      if (!this.edicion.fallo) this.fallo = "";
      this.edicion.clips();
      this.pintarLinea();
      return;
    }
    if (dato.estado === "aviso") {
      this.edicion.aviso();
      this.fallo = typeof dato.texto === "string" && dato.texto ? dato.texto : "No se ha podido cambiar el clip.";
      this.avisar(this.fallo, true);
      // The dragged clip goes back until the tool's timeline comes.
      this.pintarLinea();
      return;
    }
    if (dato.estado === "captura") {
      const responder = typeof dato.req === "number" ? this.capturas.get(dato.req) : null;
      if (responder) responder(dato);
      return;
    }
    const antes = this.estado;
    this.estado = siguienteEstado(antes, dato);
    if (this.estado === antes) return;
    if (this.estado.fase !== "listo") {
      this.edicion.terminar();
      this.linea = null;
    }
    // A project found is followed by the renders it already had: those are
    // listed, not announced. A new one is announced while the panel is shut.
    if (dato.estado === "disponible" || dato.estado === "sinVista") this.hallado = Date.now();
    const recienHallado = Date.now() - this.hallado < RENDERS_AL_HALLAR_MS;
    if (dato.estado === "render" && !this.abierto && !recienHallado && this.estado.renders[0]) {
      const render = this.estado.renders[0];
      this.avisar(`Vídeo renderizado: ${render.nombre}`, false, { texto: "Ver", hacer: () => enviar({ tipo: "video", accion: "verMP4" }) });
    }
    this.pintar();
    if (dato.estado === "disponible") {
      // A project the agent has just made opens by itself; one the design
      // already had waits for the user's «Vídeo». An open panel asks again.
      if (this.abierto) this.pedirEstudio();
      else if (antes.fase === "nada" && this.agenteTrabajando()) this.alternar(true);
    }
  }

  // ---- opening and closing ----

  alternar(abrir = !this.abierto) {
    if (abrir && !describirEstudio(this.estado).hayProyecto) return;
    this.abierto = abrir;
    this.caja.hidden = !abrir;
    this.boton.setAttribute("aria-pressed", String(abrir));
    if (abrir) {
      this.alAbrir();
      this.pedirEstudio();
      this.latir();
    } else {
      this.ordenar(orden.pausa());
      this.alternarMarca(false);
    }
    this.encajar();
  }

  pedirEstudio() {
    enviar({ tipo: "video", accion: "abrir" });
  }

  // ---- painting ----

  pintar() {
    const v = describirEstudio(this.estado);
    this.boton.hidden = !v.hayProyecto;
    this.boton.title = v.hayProyecto ? `Estudio de vídeo: ${v.titulo}` : "";
    if (!v.hayProyecto && this.abierto) this.alternar(false);
    this.titulo.textContent = v.titulo;
    this.motor.textContent = v.motor;
    this.motor.hidden = !v.motor;
    this.espera.hidden = v.cuerpo !== "espera";
    this.girador.hidden = !v.girando;
    this.textoEspera.textContent = v.cuerpo === "espera" ? v.texto : "";
    this.error.hidden = v.cuerpo !== "error";
    this.textoError.textContent = v.cuerpo === "error" ? v.texto : "";
    this.sinVista.hidden = v.cuerpo !== "sinVista";
    this.textoSinVista.textContent = v.cuerpo === "sinVista" ? v.texto : "";
    this.reproductor.hidden = v.cuerpo !== "reproductor";
    if (v.cuerpo === "reproductor") this.ponerReproductor(v.url);
    else this.quitarReproductor();
    this.lineaCaja.hidden = !v.linea;
    this.pintarRenders(v);
    this.pintarLinea();
  }

  pintarRenders(v) {
    vaciar(this.listaRenders);
    for (const [i, render] of v.renders.entries()) {
      this.listaRenders.append(el("li", { class: i === 0 ? "ultimo" : "", title: render.ruta },
        el("span", { class: "video-render-nombre", texto: render.nombre }), i === 0 ? el("small", { texto: "el último" }) : null));
    }
    if (!v.renders.length) this.listaRenders.append(el("li", { class: "vacio-renders", texto: "Cuando la IA renderice el vídeo, aparecerá aquí." }));
    this.ver.disabled = !v.ver;
    this.carpeta.disabled = !v.ver;
  }

  // ---- the player frame ----

  ponerReproductor(url) {
    const origen = origenReproductor(url);
    if (!origen) {
      this.quitarReproductor();
      return;
    }
    if (this.marco && this.marco.dataset.url === url) return;
    this.quitarReproductor();
    // Its own origin keeps it away from this page; the sandbox also keeps it
    // from navigating the editor, opening windows or sending forms.
    const marco = el("iframe", { id: "video-reproductor", class: "video-marco", title: "Reproductor del vídeo",
      sandbox: "allow-scripts allow-same-origin", referrerpolicy: "no-referrer", allow: "autoplay" });
    marco.dataset.url = url;
    marco.src = url;
    this.marco = marco;
    this.origen = origen;
    this.reproduccion = { t: 0, d: 0, pausado: true, w: 0, h: 0 };
    this.escenario.prepend(marco);
    this.pintarReproduccion();
    this.encajar();
    this.latir();
  }

  // While the studio shows the player, each animation frame of this page
  // gives the player's frames their beat (cuadros_reproductor.js): the
  // engine would run theirs at half speed, this page's run at full.
  latir() {
    if (this.latido) return;
    const paso = () => {
      this.latido = 0;
      if (!this.marco || !this.abierto) return;
      this.ordenar({ hfCuadro: 1 });
      this.latido = requestAnimationFrame(paso);
    };
    this.latido = requestAnimationFrame(paso);
  }

  quitarReproductor() {
    if (!this.marco) return;
    this.marco.remove();
    this.marco = null;
    this.origen = null;
    this.alternarMarca(false);
  }

  ordenar(mensaje) {
    if (!this.marco || !this.marco.contentWindow || !this.origen) return;
    this.marco.contentWindow.postMessage(mensaje, this.origen);
  }

  delReproductor(evento) {
    const dato = mensajeDelReproductor(evento, this.marco && this.marco.contentWindow, this.origen);
    if (!dato) return;
    if (dato.k === "resp") return;
    const antes = this.reproduccion;
    this.reproduccion = estadoReproductor(dato);
    if (dato.k === "ready") {
      this.etiquetas = etiquetasReproductor(dato);
      this.pintarLinea();
    }
    if (antes.w !== this.reproduccion.w || antes.h !== this.reproduccion.h) this.encajar();
    this.pintarReproduccion();
  }

  // Runs for every time report of the playing player (many a second), in
  // the web process that paints the player's frame too: only what changed
  // is written, so that a report costs no restyle or layout of this page
  // beyond the few controls that moved.
  pintarReproduccion() {
    const { t, d, pausado } = this.reproduccion;
    const pintado = this.pintado || {};
    if (pintado.pausado !== pausado) {
      this.play.textContent = pausado ? "▶" : "❚❚";
      this.play.title = pausado ? "Reproducir" : "Pausar";
      this.play.setAttribute("aria-label", this.play.title);
    }
    const max = String(d);
    if (pintado.max !== max) this.barra.max = max;
    const valor = String(t);
    if (document.activeElement !== this.barra && this.barra.value !== valor) this.barra.value = valor;
    const reloj = `${formatoTiempo(t)} / ${formatoTiempo(d)}`;
    if (pintado.reloj !== reloj) this.reloj.textContent = reloj;
    this.pintado = { pausado, max, reloj };
    this.colocarCabezal();
  }

  // The frame takes the composition's shape, as large as the stage allows.
  encajar() {
    if (!this.marco) return;
    const ancho = this.escenario.clientWidth;
    const alto = this.escenario.clientHeight;
    if (!ancho || !alto) return;
    const proporcion = this.reproduccion.w && this.reproduccion.h ? this.reproduccion.w / this.reproduccion.h : 16 / 9;
    const w = Math.min(ancho, alto * proporcion);
    this.marco.style.width = `${Math.floor(w)}px`;
    this.marco.style.height = `${Math.floor(w / proporcion)}px`;
  }

  alternarBucle() {
    const v = this.bucle.getAttribute("aria-pressed") !== "true";
    this.bucle.setAttribute("aria-pressed", String(v));
    this.ordenar(orden.bucle(v));
  }

  // ---- a comment on a point of the video ----

  alternarMarca(activa = !this.marcando) {
    this.marcando = activa && Boolean(this.marco) && typeof this.alCapturar === "function";
    this.capaMarca.hidden = !this.marcando;
    this.marcar.setAttribute("aria-pressed", String(this.marcando));
    if (this.marcando) this.ordenar(orden.pausa());
  }

  // The user clicked the point to comment: native code takes a picture of
  // the player (which this page cannot read), and the chat gets it.
  marcarPunto(evento) {
    this.alternarMarca(false);
    if (!this.marco) return;
    const r = this.marco.getBoundingClientRect();
    const rect = { x: Math.round(r.left), y: Math.round(r.top), w: Math.round(r.width), h: Math.round(r.height) };
    const punto = { x: Math.round(evento.clientX - r.left), y: Math.round(evento.clientY - r.top) };
    if (punto.x < 0 || punto.y < 0 || punto.x > rect.w || punto.y > rect.h) return;
    const req = this.siguienteCaptura++;
    const t = this.reproduccion.t;
    const temporizador = setTimeout(() => {
      this.capturas.delete(req);
      this.avisar("No he podido sacar la imagen del vídeo.", true);
    }, ESPERA_CAPTURA_MS);
    this.capturas.set(req, (dato) => {
      clearTimeout(temporizador);
      this.capturas.delete(req);
      if (typeof dato.src !== "string" || !dato.src.startsWith("data:image/")) {
        this.avisar("No he podido sacar la imagen del vídeo.", true);
        return;
      }
      this.alCapturar({ src: dato.src, t, punto, w: rect.w, h: rect.h });
    });
    enviar({ tipo: "video", accion: "captura", rect, punto, req });
  }

  // ---- the clip timeline ----

  pintarLinea() {
    const linea = this.linea;
    // The clip the keyboard was on keeps the focus once drawn again.
    const activo = document.activeElement;
    const enfocado = activo && this.pistas.contains(activo) ? activo.dataset.ref : null;
    vaciar(this.regla);
    vaciar(this.pistas);
    const ocupado = this.edicion.ocupado;
    this.cuerpoLinea.classList.toggle("ocupada", ocupado);
    this.deshacer.disabled = !this.edicion.puedeDeshacer;
    if (!linea) {
      this.estadoLinea.textContent = this.estado.fase === "listo" ? "Leyendo los clips…" : "";
      return;
    }
    const clips = linea.pistas.reduce((n, p) => n + p.clips.length, 0);
    this.estadoLinea.textContent = ocupado ? "Guardando el cambio…" : this.fallo || (clips ? avisoLinea(linea) : "Este vídeo aún no tiene clips.");
    this.estadoLinea.classList.toggle("mal", !ocupado && Boolean(this.fallo));
    // However long the timeline says it is, the ruler holds a few marks and
    // the rows the clips leerLinea kept.
    const escala = escalaLinea(linea);
    for (const { s, texto } of marcasRegla(escala)) {
      const al = s / escala;
      this.regla.append(el("span", { class: `video-marca-tiempo${al > 0.95 ? " al-final" : ""}`, style: { left: `${al * 100}%` }, texto }));
    }
    for (const pista of linea.pistas) {
      const fila = el("div", { class: "video-pista", dataset: { pista: String(pista.indice) } });
      for (const clip of pista.clips) fila.append(this.barraClip(clip, escala));
      this.pistas.append(fila);
    }
    if (enfocado) [...this.pistas.querySelectorAll(".video-clip")].find((b) => b.dataset.ref === enfocado)?.focus();
    this.colocarCabezal();
  }

  barraClip(clip, escala) {
    const nombre = nombreClip(clip, this.etiquetas);
    const barra = el("div", {
      class: `video-clip${clip.recortado ? " recortado" : ""}`, role: "button", tabindex: "0", dataset: { ref: clip.ref },
      title: `${nombre} · ${tramoClip(clip)}.${clip.recortado ? " Su tiempo está cortado: en el proyecto pasa de 24 horas, lo más largo que muestra el estudio." : ""} Arrástralo (o usa las flechas) para moverlo; arrastra su borde derecho (o Alt + flechas) para recortarlo.`,
      style: { left: `${(clip.inicio / escala) * 100}%`, width: `${(clip.dura / escala) * 100}%` },
    }, el("span", { class: "video-clip-nombre", texto: nombre }), el("span", { class: "video-clip-borde", "aria-hidden": "true" }));
    barra.addEventListener("pointerdown", (e) => this.empezarArrastre(e, barra, clip, escala));
    barra.addEventListener("keydown", (e) => this.teclaClip(e, barra, clip));
    return barra;
  }

  // From the keyboard: the arrows move the clip a tenth of a second (a
  // second with Shift); with Alt they move its end.
  teclaClip(evento, barra, clip) {
    const sentido = { ArrowLeft: -1, ArrowRight: 1 }[evento.key];
    if (!sentido) return;
    evento.preventDefault();
    const modo = evento.altKey ? "recortar" : "mover";
    const destino = arrastrar(clip, modo, sentido * (evento.shiftKey ? 1 : 0.1));
    if (!this.edicion.soltar(clip, modo, destino)) {
      if (this.edicion.ocupado) this.estadoLinea.textContent = "Espera a que termine el cambio anterior.";
      return;
    }
    this.fallo = "";
    barra.classList.add("pendiente");
    this.pintarLineaSalvo(barra);
  }

  empezarArrastre(evento, barra, clip, escala) {
    if (evento.button !== 0) return;
    evento.preventDefault();
    evento.stopPropagation();
    if (this.edicion.ocupado) {
      this.estadoLinea.textContent = "Espera a que termine el cambio anterior.";
      return;
    }
    const modo = evento.target.classList.contains("video-clip-borde") ? "recortar" : "mover";
    const ancho = this.pistas.clientWidth || 1;
    this.arrastre = { clip, modo, x: evento.clientX, barra, escala, ancho, destino: { inicio: clip.inicio, dura: clip.dura } };
    barra.classList.add("arrastrando");
    try {
      barra.setPointerCapture(evento.pointerId);
    } catch {
      // A pointer the engine no longer tracks: the bar's own events still come.
    }
    const mover = (e) => this.seguirArrastre(e);
    const soltar = (e) => {
      barra.removeEventListener("pointermove", mover);
      barra.removeEventListener("pointerup", soltar);
      barra.removeEventListener("pointercancel", soltar);
      this.soltarArrastre(e.type === "pointerup");
    };
    barra.addEventListener("pointermove", mover);
    barra.addEventListener("pointerup", soltar);
    barra.addEventListener("pointercancel", soltar);
  }

  seguirArrastre(evento) {
    const a = this.arrastre;
    if (!a) return;
    const segundos = ((evento.clientX - a.x) / a.ancho) * a.escala;
    a.destino = arrastrar(a.clip, a.modo, segundos);
    a.barra.style.left = `${(a.destino.inicio / a.escala) * 100}%`;
    a.barra.style.width = `${(a.destino.dura / a.escala) * 100}%`;
    a.barra.title = tramoClip(a.destino);
  }

  soltarArrastre(soltado) {
    const a = this.arrastre;
    this.arrastre = null;
    if (!a) return;
    const enviado = soltado && this.edicion.soltar(a.clip, a.modo, a.destino);
    if (enviado) this.fallo = "";
    // Until the tool's timeline arrives, the clip stays where it was dropped.
    if (enviado) a.barra.classList.replace("arrastrando", "pendiente");
    this.pintarLineaSalvo(enviado ? a.barra : null);
  }

  // Paints the timeline again, keeping the bar of the edit in flight where
  // the user left it.
  pintarLineaSalvo(barra) {
    if (!barra) {
      this.pintarLinea();
      return;
    }
    this.cuerpoLinea.classList.add("ocupada");
    this.deshacer.disabled = true;
    this.estadoLinea.textContent = "Guardando el cambio…";
  }

  deshacerClip() {
    if (!this.edicion.deshacer()) return;
    this.fallo = "";
    this.pintarLineaSalvo(this.deshacer);
  }

  // The playhead moves by a transform (a share of the timeline's width):
  // no layout of the page as the video plays.
  colocarCabezal() {
    const linea = this.linea;
    if (this.cabezal.hidden !== !linea) this.cabezal.hidden = !linea;
    if (!linea) return;
    const escala = escalaLinea(linea);
    this.cabezal.style.transform = `translateX(${(Math.min(1, this.reproduccion.t / escala) * 100).toFixed(2)}%)`;
  }

  irA(evento) {
    if (!this.linea) return;
    const r = this.regla.getBoundingClientRect();
    if (!r.width) return;
    const t = ((evento.clientX - r.left) / r.width) * escalaLinea(this.linea);
    this.ordenar(orden.ir(t));
  }
}
