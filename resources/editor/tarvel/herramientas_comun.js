// What every canvas tool shares: its answers, the error that a wrong
// argument raises (the call turns it into an answer for the agent), the
// argument checks, the short descriptions of mesas and elements, and
// finding what an id names.

import { LARGO_NOMBRE, demasiadoLargo } from "./documento.js";
import { numero, plural, recortar } from "./utiles.js";
import { quitarPeligrosos } from "./vista_mesa.js";

export const bien = (texto) => ({ texto, error: false });
export const mal = (texto) => ({ texto, error: true });

export class ErrorHerramienta extends Error {}
export const fallar = (texto) => { throw new ErrorHerramienta(texto); };

export const FALTA_ID = "Falta «id»: manda el data-lid del elemento o el id de la mesa (los ves con ver_tarvel o leer).";
export const FALTA_LID = "Falta «id»: manda el data-lid del elemento (lo ves con leer).";

export function texto(args, clave, mensajeFalta) {
  const v = args[clave];
  if (typeof v === "number" && Number.isFinite(v)) return String(v);
  if (typeof v !== "string" || !v.trim()) fallar(mensajeFalta);
  return v.trim();
}

export function textoOpcional(args, clave) {
  const v = args[clave];
  if (v === undefined || v === null) return null;
  if (typeof v === "number" && Number.isFinite(v)) return String(v);
  if (typeof v !== "string") fallar(`«${clave}» tiene que ser un texto.`);
  return v.trim() || null;
}

// Names are repeated in answers and stored in the design: a long one
// slows every later call and bloats every save.
export function nombreCorto(nombre, clave) {
  if (demasiadoLargo(nombre)) fallar(`«${clave}» es demasiado largo: usa pocas palabras (como mucho ${LARGO_NOMBRE} letras).`);
  return nombre;
}

export function numeroOpcional(args, clave, que) {
  const v = args[clave];
  if (v === undefined || v === null || v === "") return null;
  const n = numero(v);
  if (n === null) fallar(`«${clave}» tiene que ser un número${que ? ` (${que})` : ""}; has mandado ${JSON.stringify(v)}.`);
  return n;
}

export function etiqueta(e) {
  return `<${e.localName}>`;
}

export function describirMesa(editor, mesa) {
  const alto = mesa.auto ? `alto automático (ahora ${editor.altoDe(mesa)} px)` : `${mesa.alto}`;
  return `${mesa.id} «${mesa.nombre}» · ${mesa.ancho} × ${alto}`;
}

export function nombreMesa(mesa) {
  return `${mesa.id} «${mesa.nombre}»`;
}

export function resumenElemento(e) {
  // The text as laid out, so that blocks are apart ("Corte clásico Tijera…").
  const t = recortar(typeof e.innerText === "string" ? e.innerText : e.textContent, 60);
  return `${e.getAttribute("data-lid")} ${etiqueta(e)}${t ? ` «${t}»` : ""}`;
}

export function encontrar(editor, id) {
  const r = editor.buscar(id);
  if (!r) fallar(`No encuentro «${id}»: no es el data-lid de ningún elemento ni el id de una mesa. Mira los ids con ver_tarvel o leer.`);
  return r;
}

export function encontrarElemento(editor, id, queHacer) {
  const r = encontrar(editor, id);
  if (!r.elemento) fallar(`«${id}» es una mesa, no un elemento: ${queHacer}`);
  return r;
}

export function encontrarMesa(editor, id) {
  const mesa = editor.mesaPorIdONombre(id);
  if (!mesa) {
    const ids = editor.pagina().mesas.map((m) => `${m.id} «${m.nombre}»`).join(", ") || "ninguna";
    fallar(`No hay ninguna mesa «${id}». Las mesas de la página abierta son: ${ids}.`);
  }
  return mesa;
}

// The mesa an agent works on when it names none: the selection's, the
// last one it touched, the one on screen, or the first.
export function mesaDeTrabajo(editor) {
  const candidatos = [editor.seleccion && editor.seleccion.mesa, editor.mesaTrabajo];
  for (const id of candidatos) if (id && editor.mesa(id)) return editor.mesa(id);
  return editor.mesaVisible ? editor.mesaVisible() : editor.pagina().mesas[0] || null;
}

export function listaLids(elementos, max = 60) {
  const partes = elementos.slice(0, max).map((e) => `${e.getAttribute("data-lid")} ${e.localName}`);
  if (elementos.length > max) partes.push(`y ${elementos.length - max} más`);
  return partes.join(", ");
}

// Separates the <style> blocks of a fragment (they go to the mesa's sheet)
// and drops what never belongs in a mesa. Counts the scripts dropped.
// The pieces of CSS the browser dropped, quoted for the agent.
export function citarIlegibles(malas) {
  const citadas = malas.slice(0, 3).map((s) => `«${recortar(s.replace(/\s+/g, " "), 80)}»`);
  return citadas.join(", ") + (malas.length > 3 ? ` y ${plural(malas.length - 3, "trozo más", "trozos más")}` : "");
}

export function prepararFragmento(vista, html) {
  const fragmento = vista.fragmento(html);
  const estilos = [...fragmento.querySelectorAll("style")];
  const css = estilos.map((s) => s.textContent).join("\n");
  for (const s of estilos) s.remove();
  const scripts = quitarPeligrosos(fragmento);
  return { fragmento, css, scripts };
}
