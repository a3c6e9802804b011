// The canvas tools that agents call through native code:
//   await window.tarvel.herramienta(nombre, args)
// Each answers {texto, error} (captura answers {html, w, h}). A wrong or
// missing argument answers an error that tells the agent what to send.
// Every change goes through the editor's cambiar(): one undo step and a
// "cambio" for native code, like the user's own edits.
//
// This file holds the table of tools and the call; the tools themselves are
// grouped by what they work on: herramientas_lectura.js (looking at the
// design), herramientas_elementos.js (elements and their styles),
// herramientas_mesas.js (mesas), herramientas_diseno.js (the design as a
// whole), with the shared argument checks and look-ups in
// herramientas_comun.js.

import { ErrorHerramienta, mal } from "./herramientas_comun.js";
import { animar, nombrar, paginas, terminar, variables } from "./herramientas_diseno.js";
import { borrar, cambiarTexto, css, duplicar, enfocar, escribir, estilo, mover } from "./herramientas_elementos.js";
import { captura, codigo, leer, verTarvel } from "./herramientas_lectura.js";
import { crearMesaHerramienta, mesas } from "./herramientas_mesas.js";
import { esObjeto } from "./utiles.js";

const TABLA = {
  ver_tarvel: verTarvel,
  leer,
  captura,
  escribir,
  estilo,
  texto: cambiarTexto,
  borrar,
  css,
  crear_mesa: crearMesaHerramienta,
  terminar,
  duplicar,
  mover,
  codigo,
  nombrar,
  variables,
  paginas,
  animar,
  mesas,
  enfocar,
};

export const NOMBRES_HERRAMIENTAS = Object.keys(TABLA);

export async function ejecutar(editor, nombre, args) {
  const herramienta = Object.prototype.hasOwnProperty.call(TABLA, nombre) ? TABLA[nombre] : null;
  if (!herramienta) return mal(`Herramienta desconocida: ${nombre}`);
  if (!editor.doc) return mal("El diseño aún se está abriendo: vuelve a llamar en un momento.");
  const argumentos = esObjeto(args) ? args : {};
  // A tool finds its elements before it changes them: the design's own
  // document must be in place by then, not a preview of an AI answer.
  const ganchos = editor.ganchos || {};
  if (ganchos.antesDeCambiar) ganchos.antesDeCambiar();
  try {
    return herramienta(editor, argumentos);
  } catch (e) {
    if (e instanceof ErrorHerramienta) return mal(e.message);
    throw e;
  } finally {
    if (ganchos.despuesDeCambiar) ganchos.despuesDeCambiar();
  }
}
