// The editor page. Native code calls the functions of window.tarvel with
// one JSON argument each (herramienta is awaited and answers); the page
// posts its messages with enviar(). window.tarvel exists, whole, before
// "listo" is posted.

import { PanelChat, TEXTO_BUSCANDO_IAS, TEXTO_SIN_IA } from "./chat.js";
import { DisenoIA } from "./diseno_ia.js";
import { crearMesa, fijarPortada } from "./documento.js";
import { Editor } from "./editor.js";
import { ejecutar } from "./herramientas.js";
import { Lienzo } from "./lienzo.js";
import { activarMarcas, marcar, marcarAlTerminar, marcarCuadro } from "./marcas.js";
import { PanelApp } from "./panel_app.js";
import { PanelDespliegue } from "./panel_despliegue.js";
import { PanelEjecucion } from "./panel_ejecucion.js";
import { PanelMovil } from "./panel_movil.js";
import { PanelVideo } from "./panel_video.js";
import { textoProgresoVideo } from "./progreso_video.js";
import { Paneles, avisar, quitarAviso } from "./paneles.js";
import { $, el, enviar, esObjeto } from "./utiles.js";
import { DOCUMENTO_DISENO } from "./vista_mesa.js";

// A scratch document, sandboxed like the mesas, where design HTML is parsed
// when it is not going onto the canvas (exports, code).
const taller = $("taller").contentDocument;
taller.open();
taller.write(DOCUMENTO_DISENO);
taller.close();

const editor = new Editor({ mundo: $("mundo-escala"), taller });
const lienzo = new Lienzo(editor, $("lienzo"), { mundo: $("mundo"), escala: $("mundo-escala") }, {
  alZoom: (zoom) => { $("zoom-valor").textContent = `${Math.round(zoom * 100)} %`; },
  alEscribir: (mesa, elemento) => paneles.seguirTexto(mesa, elemento),
});
const chat = new PanelChat(editor, { avisar });
const disenoIA = new DisenoIA(editor, {
  avisar,
  camara: {
    tomar: () => ({ ...lienzo.camara }),
    poner: (camara) => { lienzo.camara = { ...camara }; lienzo.aplicar(); },
  },
  devolver: (peticion) => { if (!$("chat-texto").value.trim()) $("chat-texto").value = peticion; },
});
$("chat-disenar").addEventListener("click", () => {
  const peticion = $("chat-texto").value.trim();
  if (!peticion) {
    avisar("Escribe qué quieres que diseñe la IA.", true);
    return;
  }
  // With no AI tool on this computer nothing is started: the request stays
  // in the box and the notice says what the card says.
  if (!chat.ias.length) {
    avisar(chat.buscandoIAs ? TEXTO_BUSCANDO_IAS : TEXTO_SIN_IA, true);
    return;
  }
  const recursos = chat.adjuntos
    .map((nombre) => editor.doc && editor.doc.recursos.find((r) => r.nombre === nombre))
    .filter(Boolean)
    .map((r) => ({ nombre: r.nombre, src: r.src }));
  // With something selected the tool changes it; otherwise it makes a new mesa.
  const pedido = { peticion, ia: $("chat-ia").value || "claude", recursos };
  if (editor.seleccion ? disenoIA.cambiar(pedido) : disenoIA.empezar(pedido)) {
    $("chat-texto").value = "";
    chat.adjuntos = [];
    chat.pintarAdjuntos();
  }
});
const paneles = new Paneles(editor, lienzo, chat);
const panelApp = new PanelApp(editor);
const panelEjecucion = new PanelEjecucion({ avisar, chat });
// The app panels and the video studio share the place over the canvas: one
// at a time (the app preview would cover the studio's player).
const panelDespliegue = new PanelDespliegue({
  avisar,
  alAbrir: () => { panelEjecucion.alternar(false); panelMovil.alternar(false); panelVideo.alternar(false); },
});
const panelMovil = new PanelMovil({
  avisar,
  alAbrir: () => { panelEjecucion.alternar(false); panelDespliegue.alternar(false); panelVideo.alternar(false); },
});
const panelVideo = new PanelVideo({
  avisar,
  alAbrir: () => {
    panelDespliegue.alternar(false);
    panelEjecucion.alternar(false);
    panelMovil.alternar(false);
  },
  agenteTrabajando: () => Boolean(editor.agenteChat),
  alCapturar: (captura) => comentarVideo(captura),
});
editor.abrirEjecucion = () => {
  panelVideo.alternar(false);
  panelDespliegue.alternar(false);
  panelMovil.alternar(false);
  panelEjecucion.alternar(true);
};
editor.abrirDespliegue = () => panelDespliegue.alternar(true);
editor.abrirMovil = () => panelMovil.alternar(true);
editor.ganchos = {
  alAbrirPagina: () => { lienzo.tocada = false; lienzo.ajustar(); },
  alEnfocar: (foco) => {
    const mesa = editor.mesa(foco.mesa);
    const vista = editor.vista(foco.mesa);
    const e = vista && foco.lid ? vista.elemento(foco.lid) : null;
    if (!mesa) return;
    const r = e ? vista.rect(e) : { x: 0, y: 0, w: mesa.ancho, h: editor.altoDe(mesa) };
    lienzo.mostrar({ x: mesa.x + r.x, y: mesa.y + r.y, w: Math.max(r.w, 200), h: Math.max(r.h, 120) });
  },
  mesaVisible: () => lienzo.mesaVisible(),
  alMostrarMesa: (mesa) => lienzo.mostrar({ x: mesa.x, y: mesa.y, w: mesa.ancho, h: editor.altoDe(mesa) }),
  antesDeCambiar: () => disenoIA.quitarVistaPrevia(),
  despuesDeCambiar: () => disenoIA.reponerVistaPrevia(),
  // A mesa grew or shrank: effects that wait for the scroll may now be in view.
  alMedir: () => lienzo.alMedir(),
};
editor.alCambiar(() => lienzo.programarRevelado());
editor.alCambiar(() => {
  const boton = $("chat-disenar");
  const texto = editor.seleccion ? "Cambiar con IA" : "Mesa con IA";
  if (boton.textContent === texto) return;
  boton.textContent = texto;
  boton.title = editor.seleccion ? "La IA cambia lo que tienes seleccionado, de una vez, sin agente"
    : "La IA escribe una mesa nueva de una vez, sin agente";
});

const esperas = new Map();
let siguienteReq = 1;
let enSegundoPlano = false;

// Answers that may never come are given up after a while.
function esperarRespuesta(alLlegar, limite, alCaducar) {
  const req = siguienteReq++;
  const temporizador = setTimeout(() => {
    esperas.delete(req);
    if (alCaducar) alCaducar();
  }, limite);
  esperas.set(req, (dato) => {
    clearTimeout(temporizador);
    esperas.delete(req);
    alLlegar(dato);
  });
  return req;
}

function responder(dato) {
  if (!esObjeto(dato) || typeof dato.req !== "number") return;
  const fn = esperas.get(dato.req);
  if (fn) fn(dato);
}

function ponerRecurso(recurso, deshacible = false) {
  if (!esObjeto(recurso) || typeof recurso.nombre !== "string" || !recurso.nombre || typeof recurso.src !== "string") return false;
  const poner = () => {
    const lista = editor.doc.recursos;
    const i = lista.findIndex((r) => r.nombre === recurso.nombre);
    if (i >= 0) lista[i] = { nombre: recurso.nombre, src: recurso.src };
    else lista.push({ nombre: recurso.nombre, src: recurso.src });
  };
  if (deshacible) editor.cambiar(poner);
  else editor.cambiarSinDeshacer(poner);
  return true;
}

// Picks an image file (native panel) for the selected <img>.
export function elegirImagenPara(mesaId, lid) {
  const req = esperarRespuesta((dato) => {
    if (dato.cancelado || typeof dato.src !== "string") return;
    const nombre = (typeof dato.nombre === "string" && dato.nombre ? dato.nombre : `imagen-${dato.req}`).replace(/\.[^.]+$/, "").replace(/[^\w-]+/g, "-").slice(0, 40) || `imagen-${dato.req}`;
    editor.cambiar(() => {
      const lista = editor.doc.recursos;
      const i = lista.findIndex((r) => r.nombre === nombre);
      if (i >= 0) lista[i] = { nombre, src: dato.src };
      else lista.push({ nombre, src: dato.src });
      const vista = editor.vista(mesaId);
      const img = vista && vista.elemento(lid);
      if (img) {
        img.removeAttribute("data-tv-src");
        img.setAttribute("src", `recurso:${nombre}`);
        editor.tocar(mesaId);
      }
    });
  }, 300000);
  enviar({ tipo: "elegirImagen", req });
}
paneles.elegirImagen = elegirImagenPara;
paneles.exportarVideo = (mesa) => exportarVideo(mesa);

function duracionVideo(mesa) {
  let fin = 0;
  for (const a of mesa.animaciones) fin = Math.max(fin, a.retraso + (a.tipo === "kenburns" || a.tipo === "flotar" || a.tipo === "latir" ? 0 : a.duracion));
  return Math.min(20000, Math.max(3000, fin + 1000));
}

function exportarVideo(elegida) {
  const mesa = elegida || paneles.mesaElegida();
  if (!mesa) return false;
  editor.vaciarCambio();
  enviar({ tipo: "exportarVideo", html: editor.fragmento(mesa, "video"), w: mesa.ancho, h: Math.min(editor.altoDe(mesa), mesa.auto ? mesa.alto : editor.altoDe(mesa)),
    duracionMs: duracionVideo(mesa), fps: 30, nombre: mesa.nombre || "animacion" });
  return true;
}

// A picture of the video at the point the user marked goes to the chat as
// an attachment, with the moment and the point written out for the agent.
function comentarVideo({ src, t, punto, w, h }) {
  if (!editor.doc) return;
  const segundo = Math.round(t * 10) / 10;
  const recurso = { nombre: `video-${String(segundo).replace(".", "-")}s-${Date.now() % 100000}`, src };
  if (!ponerRecurso(recurso)) return;
  chat.adjuntar(recurso);
  paneles.pestana("chat");
  const caja = $("chat-texto");
  const x = Math.round((punto.x / Math.max(1, w)) * 100);
  const y = Math.round((punto.y / Math.max(1, h)) * 100);
  caja.value = `${caja.value ? caja.value.trimEnd() + "\n" : ""}En el vídeo, en el segundo ${segundo} (punto marcado al ${x} % del ancho y ${y} % del alto, imagen adjunta): `;
  caja.focus();
}

window.tarvel = {
  cargar(dato) {
    if (!esObjeto(dato)) return;
    activarMarcas(dato.marcas);
    marcar("página: cargar recibido");
    lienzo.terminarEdicion();
    // The user's fonts go in first, so that the design is drawn once, with
    // them.
    editor.fuentes = Array.isArray(dato.fuentes) ? dato.fuentes : [];
    editor.integraciones = Array.isArray(dato.integraciones) ? dato.integraciones : [];
    let ilegible = false;
    lienzo.ajustarAlAbrir(() => { ({ ilegible } = editor.cargar(dato.doc ?? null, dato.nombre, dato.plantilla)); });
    marcar("página: diseño en el lienzo y encuadrado");
    chat.cargar(dato);
    paneles.pintar();
    marcar("página: chat y paneles");
    marcarCuadro("página: primer cuadro tras cargar", () => marcarAlTerminar("página: fuentes de las mesas cargadas",
      () => [...editor.vistas.values()].map((v) => v.doc.fonts.ready)));
    if (ilegible) avisar("No he podido leer este diseño: empiezo uno en blanco y guardo lo anterior dentro, sin tocarlo.", true);
  },
  trabajos: (lista) => paneles.ponerTrabajos(lista),
  estado: (dato) => paneles.estado(dato),
  exportarCancelado() {
    paneles.soltar("exportar");
  },
  aviso(dato) {
    if (!esObjeto(dato) || typeof dato.texto !== "string") return;
    paneles.soltar("exportar");
    avisar(dato.texto, dato.error === true);
  },
  app(dato) {
    if (!esObjeto(dato)) return;
    editor.app = { ...(editor.app || {}), ...dato };
    if (typeof dato.error === "string") avisar(dato.error, true);
    const carpeta = dato.creado === true && esObjeto(dato.proyecto) ? dato.proyecto.carpeta : null;
    if (typeof carpeta === "string" && carpeta) {
      avisar(`Proyecto de la app creado en ${carpeta}.`, false,
        { texto: "Abrir la carpeta", hacer: () => enviar({ tipo: "app", accion: "finder" }) });
    }
    panelApp.recibir();
    panelEjecucion.recibir(dato);
    panelDespliegue.recibir(dato);
    panelMovil.recibir(dato);
  },
  publicado: (dato) => paneles.publicado(dato),
  publicadoHosting: (dato) => paneles.publicado(dato, "hosting"),
  dominios(dato) {
    if (esObjeto(dato) && typeof dato.error === "string") avisar(dato.error, true);
    editor.dominios = dato;
    paneles.mostrarDominios(dato);
  },
  pack(dato) {
    if (!esObjeto(dato)) return;
    if (typeof dato.error === "string") avisar(dato.error, true);
    else if (dato.abierto) avisar(`He abierto la tienda para contratar ${dato.dominio || "el dominio"} con el hosting.`);
  },
  destinos(dato) {
    if (esObjeto(dato)) paneles.destinos = dato;
  },
  vps(dato) {
    if (!esObjeto(dato)) return;
    // One notice per publication: each phase replaces the one before.
    quitarAviso("vps");
    if (dato.estado === "acceso") avisar("Preparando el acceso a tu VPS…", false, null, "vps");
    else if (dato.estado === "pidePass") paneles.pedirPassVPS();
    else if (dato.estado === "error" || dato.estado === "trabajando") avisar(String(dato.texto || ""), dato.estado === "error", null, "vps");
    else if (dato.estado === "hecho") avisar(`Web publicada en tu VPS${dato.url ? ": " + dato.url : "."}`, false,
      dato.url ? { texto: "Abrir", hacer: () => enviar({ tipo: "enlace", url: dato.url }) } : null, "vps");
  },
  vpsPublicado(dato) {
    if (esObjeto(dato)) editor.vpsPublicado = dato;
  },
  anadirRecursoAdjunto(recurso) {
    if (ponerRecurso(recurso)) chat.adjuntar(recurso);
  },
  pedir: (dato) => chat.pedir(dato),
  forzarCambio() {
    if (editor.doc) editor.enviarCambio();
  },
  // Native code is about to quit or close the editor: a text being typed
  // ends, and the change not yet handed over is returned.
  entregarCambio() {
    if (!editor.doc) return null;
    lienzo.terminarEdicion();
    return editor.tomarCambio();
  },
  // Native code saves a design never saved before publishing it or making
  // its app: the whole document, changed or not.
  entregarDocumento() {
    return editor.doc ? editor.tomarDocumento() : null;
  },
  probarVideo() {
    exportarVideo();
  },
  segundoPlano(dato) {
    enSegundoPlano = esObjeto(dato) && dato.si === true;
    document.body.classList.toggle("segundo-plano", enSegundoPlano);
  },
  video: (dato) => panelVideo.recibir(dato),
  chat: (mensaje) => chat.recibir(mensaje),
  escenasCambiadas() {
    const marca = Date.now();
    for (const v of editor.vistas.values()) {
      for (const video of v.body.querySelectorAll("video[data-tv-src^='escenas/'], video[data-tv-poster^='escenas/']")) {
        for (const atributo of ["src", "poster"]) {
          const original = video.getAttribute(`data-tv-${atributo}`);
          if (original && original.startsWith("escenas/")) video.setAttribute(atributo, `escena://local/${original.slice(8)}?v=${marca}`);
        }
        video.load();
      }
    }
  },
  agenteExterno: (dato) => paneles.agenteExterno(dato),
  anadirRecurso(recurso) {
    ponerRecurso(recurso);
  },
  imagenGenerada: responder,
  fotoMesa: responder,
  respuestaIA: (dato) => disenoIA.respuesta(dato),
  iaProgreso: (dato) => disenoIA.progreso(dato),
  iaParcial: (dato) => disenoIA.parcial(dato),
  ias: (lista) => chat.ponerIAs(lista),
  elegirIA: (dato) => chat.elegirIA(dato),
  imagenElegida: responder,
  progresoVideo(dato) {
    if (!esObjeto(dato)) return;
    const texto = textoProgresoVideo(dato);
    if (texto) {
      // A long recording keeps its reservation while it reports progress.
      if (paneles.ocupado.video) paneles.ocupado.video = Date.now();
      $("exportar-boton").textContent = texto;
      return;
    }
    $("exportar-boton").textContent = "Exportar";
    paneles.soltar("video");
    if (dato.cancelado === true) return;
    if (typeof dato.error === "string") avisar(dato.error, true);
    else if (dato.hecho) avisar(`Vídeo guardado${typeof dato.ruta === "string" ? " en " + dato.ruta : ""}.`);
  },
  figma(dato) {
    if (!esObjeto(dato)) return;
    // One notice for the import's progress: each step replaces the last.
    quitarAviso("figma");
    if (typeof dato.error === "string") avisar(dato.error, true);
    else if (typeof dato.progreso === "string") avisar(dato.progreso, false, null, "figma");
    else if (Array.isArray(dato.marcos) && dato.marcos.length) {
      const nuevas = [];
      editor.cambiar(() => {
        const pagina = editor.pagina();
        let x = pagina.mesas.reduce((d, m) => Math.max(d, m.x + m.ancho + 120), 0);
        for (const marco of dato.marcos) {
          if (!esObjeto(marco) || typeof marco.html !== "string") continue;
          const mesa = crearMesa(editor.doc, { nombre: typeof marco.nombre === "string" && marco.nombre ? marco.nombre : "Marco de Figma", ancho: typeof marco.w === "number" ? marco.w : 1440, alto: typeof marco.h === "number" ? marco.h : 900, auto: false, x, y: 0 });
          mesa.html = marco.html;
          pagina.mesas.push(mesa);
          nuevas.push(mesa);
          x += mesa.ancho + 120;
        }
        fijarPortada(pagina);
      });
      // The imported mesas come into view, to the right of the others.
      if (nuevas.length) {
        const desde = nuevas[0].x;
        const ultima = nuevas[nuevas.length - 1];
        lienzo.mostrar({ x: desde, y: 0, w: ultima.x + ultima.ancho - desde, h: Math.max(...nuevas.map((m) => editor.altoDe(m))) });
      }
      avisar(`Importados ${dato.marcos.length} marcos de Figma.`);
    }
  },
  fuentes(lista) {
    editor.fuentes = Array.isArray(lista) ? lista : [];
    if (editor.doc) editor.renderizar();
  },
  integraciones(lista) {
    editor.integraciones = Array.isArray(lista) ? lista : [];
  },
  herramienta(nombre, args) {
    return ejecutar(editor, nombre, args);
  },
  // Native code takes a tool's change with the tool's answer: the change
  // held for the "cambio" message, or null. A text being typed goes on.
  tomarCambio() {
    return editor.doc ? editor.tomarCambio() : null;
  },
};

// ---- keyboard ----

function escribiendo(objetivo) {
  return objetivo instanceof HTMLElement && (objetivo.isContentEditable || /^(input|textarea|select)$/i.test(objetivo.tagName));
}

document.addEventListener("keydown", (e) => {
  if (e.key === " " && !escribiendo(e.target)) {
    lienzo.espacio = true;
    $("lienzo").classList.add("mano");
    e.preventDefault();
    return;
  }
  if (escribiendo(e.target) || !editor.doc) return;
  const ctrl = e.ctrlKey || e.metaKey;
  const tecla = e.key.toLowerCase();
  if (ctrl && tecla === "z") {
    e.preventDefault();
    if (e.shiftKey) editor.rehacer();
    else editor.deshacer();
  } else if (ctrl && tecla === "y") {
    e.preventDefault();
    editor.rehacer();
  } else if (ctrl && tecla === "d") {
    e.preventDefault();
    paneles.duplicarSeleccion();
  } else if (ctrl && (tecla === "+" || tecla === "=")) {
    e.preventDefault();
    lienzo.zoomEn(1.25);
  } else if (ctrl && tecla === "-") {
    e.preventDefault();
    lienzo.zoomEn(1 / 1.25);
  } else if (ctrl && tecla === "0") {
    e.preventDefault();
    lienzo.zoomA(1);
  } else if (e.shiftKey && e.code === "Digit1") {
    lienzo.tocada = false;
    lienzo.ajustar();
  } else if (e.key === "Delete" || e.key === "Backspace") {
    if (editor.seleccion) {
      e.preventDefault();
      paneles.borrarSeleccion();
    }
  } else if (e.key === "Escape") {
    if (editor.zona) {
      editor.zona = null;
      editor.actualizarMarcas();
      editor.avisar();
    } else editor.seleccionar(null);
    paneles.ponerModo("seleccionar");
  } else if (!ctrl && !e.altKey) {
    const modos = { v: "seleccionar", r: "zona", h: "mano" };
    if (modos[tecla]) paneles.ponerModo(modos[tecla]);
  }
});

document.addEventListener("keyup", (e) => {
  if (e.key === " ") {
    lienzo.espacio = false;
    $("lienzo").classList.remove("mano");
  }
});

paneles.pestana("chat");
paneles.ponerModo("seleccionar");
enviar({ tipo: "listo" });
