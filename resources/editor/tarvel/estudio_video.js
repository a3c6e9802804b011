// The video studio's state as the page keeps it: what native code last said
// about the design's video project ("disponible", "sinVista", "preparando",
// "listo", "error") and the renders it announced, and what the panel shows
// for it. Pure: no DOM, so the page tests run it under Node.js.

import { origenReproductor } from "./reproductor_video.js";
import { esObjeto } from "./utiles.js";

export const ESTADO_INICIAL = Object.freeze({ fase: "nada", nombre: "", motor: "", texto: "", url: null, renders: [] });

// How many renders the panel lists; older ones drop off the end.
export const MAXIMO_RENDERS = 12;

export const TEXTO_URL_RECHAZADA = "El reproductor no es una dirección de este ordenador: no lo abro.";
export function textoSinVista(motor) {
  return `Los proyectos de ${motor || "este motor"} no tienen vista en directo. Aquí aparecen sus vídeos cuando se renderizan.`;
}

const texto = (valor) => (typeof valor === "string" ? valor : "");

// The file of a render: the path up to the first "@" (what follows it is
// not part of the path), and its last component for showing.
export function archivoRender(mp4) {
  const ruta = texto(mp4).split("@")[0];
  const nombre = ruta.split("/").filter(Boolean).pop() || "";
  return { ruta, nombre };
}

function conProyecto(estado, dato) {
  const nombre = texto(dato.nombre) || estado.nombre;
  const motor = texto(dato.motor) || estado.motor;
  // Another project is another list of renders.
  const renders = estado.nombre && nombre !== estado.nombre ? [] : estado.renders;
  return { nombre, motor, renders };
}

// The state after one message of native code. A message that is not one of
// the studio's states leaves the state as it was (the same object).
export function siguienteEstado(estado, dato) {
  if (!esObjeto(dato)) return estado;
  switch (dato.estado) {
    case "disponible":
    case "sinVista":
      return { ...estado, ...conProyecto(estado, dato), fase: dato.estado, texto: "", url: null };
    case "preparando":
      return { ...estado, ...conProyecto(estado, dato), fase: "preparando", texto: texto(dato.texto) || "Preparando el reproductor…", url: null };
    case "listo": {
      // The player runs design content: it is only ever the preview server
      // on this machine's loopback, in a frame of its own origin.
      if (!origenReproductor(dato.url)) return { ...estado, ...conProyecto(estado, dato), fase: "error", texto: TEXTO_URL_RECHAZADA, url: null };
      return { ...estado, ...conProyecto(estado, dato), fase: "listo", texto: "", url: dato.url };
    }
    case "error":
      return { ...estado, fase: "error", texto: texto(dato.texto) || "El reproductor no se ha podido abrir.", url: null };
    case "render": {
      const archivo = archivoRender(dato.mp4);
      if (!archivo.ruta) return estado;
      const render = { mp4: texto(dato.mp4), nombre: archivo.nombre, ruta: archivo.ruta };
      const renders = [render, ...estado.renders.filter((r) => r.ruta !== archivo.ruta)].slice(0, MAXIMO_RENDERS);
      const nombre = estado.nombre || texto(dato.nombre);
      return { ...estado, nombre, fase: estado.fase === "nada" ? "disponible" : estado.fase, renders };
    }
    default:
      return estado;
  }
}

// What the panel shows for a state: which part of its body ("nada",
// "espera", "reproductor", "sinVista", "error"), its texts and which
// buttons work.
export function describirEstudio(estado) {
  const ultimo = estado.renders[0] || null;
  const base = {
    hayProyecto: estado.fase !== "nada",
    titulo: estado.nombre || "Vídeo",
    motor: estado.motor,
    cuerpo: "nada",
    texto: "",
    girando: false,
    reintentar: false,
    url: null,
    linea: false,
    renders: estado.renders,
    ultimo,
    ver: Boolean(ultimo),
  };
  switch (estado.fase) {
    case "disponible":
      return { ...base, cuerpo: "espera", texto: "Abriendo el estudio…", girando: true };
    case "preparando":
      return { ...base, cuerpo: "espera", texto: estado.texto, girando: true };
    case "listo":
      return { ...base, cuerpo: "reproductor", url: estado.url, linea: true };
    case "sinVista":
      return { ...base, cuerpo: "sinVista", texto: textoSinVista(estado.motor) };
    case "error":
      return { ...base, cuerpo: "error", texto: estado.texto, reintentar: true };
    default:
      return base;
  }
}
