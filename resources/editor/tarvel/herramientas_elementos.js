// The canvas tools that change elements: writing HTML, styles, texts, CSS
// rules, deleting, duplicating and moving, and pointing one out to the
// user (enfocar).

import { contarReglas, declaracionValida, declaraciones, leerHoja, sumarHoja, textoDeclaraciones } from "./css.js";
import { SEPARACION, nuevoId } from "./documento.js";
import { FALTA_ID, FALTA_LID, bien, citarIlegibles, encontrar, encontrarElemento, encontrarMesa, etiqueta, fallar, listaLids, nombreMesa, prepararFragmento, texto, textoOpcional } from "./herramientas_comun.js";
import { booleano, copiaProfunda, plural, recortar } from "./utiles.js";
import { limpiarCopia } from "./vista_mesa.js";

const MODOS = ["reemplazar", "dentro", "despues", "antes"];
const COMOS = ["dentro", "antes", "despues"];
const VACIOS = new Set(["area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source", "track", "wbr"]);

export function escribir(editor, args) {
  const id = texto(args, "id", FALTA_ID);
  const modo = args.modo;
  if (typeof modo !== "string" || !modo) fallar("Falta «modo»: manda reemplazar, dentro, despues o antes.");
  if (!MODOS.includes(modo)) fallar(`«modo» tiene que ser reemplazar, dentro, despues o antes; has mandado «${modo}».`);
  if (typeof args.html !== "string") fallar("Falta «html»: manda el fragmento HTML que quieres escribir (puede empezar por un <style>).");
  if (!args.html.trim()) fallar("«html» está vacío: manda el HTML que quieres escribir (para quitar un elemento usa borrar).");
  const { mesa, vista, elemento } = encontrar(editor, id);
  if (elemento && modo === "dentro" && VACIOS.has(elemento.localName)) fallar(`${id} es un ${etiqueta(elemento)}: no puede tener nada dentro. Usa despues o antes.`);

  return editor.cambiar(() => {
    const { fragmento, css, scripts } = prepararFragmento(vista, args.html);
    const usados = editor.lidsEnUso();
    // Ids of what is replaced may be used again by the new HTML.
    if (modo === "reemplazar") {
      const fuera = elemento ? [elemento, ...elemento.querySelectorAll("[data-lid]")] : [...vista.body.querySelectorAll("[data-lid]")];
      for (const e of fuera) usados.delete(e.getAttribute("data-lid"));
    }
    const nuevos = editor.asignarLids(fragmento, usados);
    const raices = [...fragmento.children];
    const importados = vista.doc.importNode(fragmento, true);
    if (elemento) {
      if (modo === "reemplazar") elemento.replaceWith(importados);
      else if (modo === "dentro") elemento.append(importados);
      else if (modo === "antes") elemento.before(importados);
      else elemento.after(importados);
    } else if (modo === "reemplazar") vista.body.replaceChildren(importados);
    else if (modo === "antes") vista.body.prepend(importados);
    else vista.body.append(importados);
    const todos = [...raices.flatMap((r) => [r, ...r.querySelectorAll("[data-lid]")])].map((e) => e.getAttribute("data-lid"));
    let reglas = 0;
    const { buenas, malas } = leerHoja(editor.taller, css);
    if (buenas.length) {
      mesa.css = sumarHoja(mesa.css, buenas.join("\n"));
      reglas = buenas.length;
    }
    editor.tocar(mesa.id);
    editor.mesaTrabajo = mesa.id;
    const donde = elemento
      ? { reemplazar: `en lugar de ${id}`, dentro: `dentro de ${id}`, antes: `antes de ${id}`, despues: `después de ${id}` }[modo]
      : { reemplazar: "como todo su contenido", dentro: "al final", antes: "al principio", despues: "al final" }[modo];
    const lineas = [`Escrito en la mesa ${nombreMesa(mesa)}, ${donde}: ${plural(raices.length, "elemento", "elementos")} de primer nivel` +
      (raices.length ? ` (${raices.map((r) => `${r.getAttribute("data-lid")} ${etiqueta(r)}`).join(", ")})` : "") + `, ${todos.length} en total.`];
    if (todos.length) lineas.push(`data-lid: ${listaLids(raices.flatMap((r) => [r, ...r.querySelectorAll("[data-lid]")]))}.`);
    if (nuevos.length < todos.length) lineas.push(`Se han mantenido ${todos.length - nuevos.length} data-lid que ya traía el HTML.`);
    if (buenas.length) lineas.push(`CSS sumado a la hoja de la mesa: ${plural(reglas, "regla", "reglas")}.`);
    if (malas.length) lineas.push(`No he sumado este CSS del <style>, que el navegador no puede leer: ${citarIlegibles(malas)}. Revisa que cada llave, comilla y comentario se cierre.`);
    if (scripts) lineas.push(`He quitado ${plural(scripts, "<script>", "<script>")}: en el tarvel no se ejecuta código. Para el movimiento usa animar.`);
    return bien(lineas.join("\n"));
  });
}

export function estilo(editor, args) {
  const id = texto(args, "id", FALTA_LID);
  if (typeof args.css !== "string" || !args.css.trim()) fallar("Falta «css»: manda declaraciones como «font-size: 64px; color: #111».");
  const { mesa, elemento } = encontrarElemento(editor, id,
    `estilo cambia un elemento. Para la mesa entera usa css con mesa=${id} (p. ej. «body { background: #111 }»).`);
  const { buenas, malas } = declaraciones(args.css);
  const validas = buenas.filter((d) => d.valor === "" || declaracionValida(editor.taller, d.propiedad, d.valor));
  const rechazadas = [...malas, ...buenas.filter((d) => !validas.includes(d)).map((d) => `${d.propiedad}: ${d.valor}`)];
  if (!validas.length) fallar(`Ninguna declaración es válida (${rechazadas.join("; ")}). Manda CSS como «font-size: 64px; color: #111».`);
  return editor.cambiar(() => {
    for (const d of validas) {
      if (d.valor === "") elemento.style.removeProperty(d.propiedad);
      else elemento.style.setProperty(d.propiedad, d.valor, d.importante ? "important" : "");
    }
    if (elemento.getAttribute("style") === "") elemento.removeAttribute("style");
    editor.tocar(mesa.id);
    editor.mesaTrabajo = mesa.id;
    const lineas = [`Estilos de ${id} ${etiqueta(elemento)} cambiados: ${textoDeclaraciones(validas)}.`,
      `Ahora su style es: ${elemento.getAttribute("style") || "(ninguno)"}`];
    if (rechazadas.length) lineas.push(`No se han aplicado por no ser CSS válido: ${rechazadas.join("; ")}.`);
    return bien(lineas.join("\n"));
  });
}

export function cambiarTexto(editor, args) {
  const id = texto(args, "id", FALTA_LID);
  if (typeof args.texto !== "string") fallar("Falta «texto»: manda el texto nuevo del elemento.");
  const { mesa, elemento } = encontrarElemento(editor, id, "texto cambia el texto de un elemento; usa el data-lid de ese elemento.");
  if (VACIOS.has(elemento.localName)) {
    fallar(`${id} es un ${etiqueta(elemento)}: no tiene texto. Para cambiarlo usa escribir con modo reemplazar` +
      (elemento.localName === "img" ? " (o pon otro src y alt)." : "."));
  }
  return editor.cambiar(() => {
    const hijos = elemento.querySelectorAll("[data-lid]").length;
    elemento.textContent = args.texto;
    editor.tocar(mesa.id);
    editor.mesaTrabajo = mesa.id;
    return bien(`Texto de ${id} ${etiqueta(elemento)} cambiado a «${recortar(args.texto, 120)}».` +
      (hijos ? ` Tenía ${plural(hijos, "elemento", "elementos")} dentro, que se han quitado; si querías conservarlos, usa escribir con modo reemplazar.` : ""));
  });
}

export function borrar(editor, args) {
  const id = texto(args, "id", FALTA_LID);
  const { mesa, elemento } = encontrarElemento(editor, id, "para borrar una mesa usa mesas con accion «borrar».");
  return editor.cambiar(() => {
    const cuantos = elemento.querySelectorAll("[data-lid]").length;
    const desc = etiqueta(elemento);
    elemento.remove();
    editor.tocar(mesa.id);
    editor.mesaTrabajo = mesa.id;
    return bien(`Borrado ${id} ${desc}${cuantos ? ` con ${plural(cuantos, "elemento", "elementos")} dentro` : ""} de la mesa ${nombreMesa(mesa)}. ` +
      "El usuario puede deshacerlo con Ctrl+Z.");
  });
}

export function css(editor, args) {
  const id = texto(args, "mesa", "Falta «mesa»: manda el id de la mesa (p. ej. m1); los ves con ver_tarvel.");
  if (typeof args.css !== "string") fallar("Falta «css»: manda las reglas CSS que quieres sumar a la hoja de la mesa.");
  const reemplazar = args.reemplazar === undefined ? false : booleano(args.reemplazar);
  if (reemplazar === null) fallar("«reemplazar» tiene que ser true o false.");
  if (!reemplazar && !args.css.trim()) fallar("«css» está vacío: manda reglas, o reemplazar=true para vaciar la hoja.");
  const mesa = encontrarMesa(editor, id);
  // A piece the browser drops would leave the mesa unstyled without a word
  // (an unclosed block swallows every rule after it): nothing is changed
  // and the agent is told what to mend.
  const { buenas, malas } = leerHoja(editor.taller, args.css);
  if (malas.length) {
    fallar(`El navegador no puede leer este CSS y la hoja de la mesa ${nombreMesa(mesa)} no ha cambiado: ${citarIlegibles(malas)}. ` +
      "Revisa que cada llave, comilla y comentario se cierre, y vuelve a mandarlo.");
  }
  return editor.cambiar(() => {
    mesa.css = reemplazar ? args.css.trim() : sumarHoja(mesa.css, args.css);
    editor.mesaTrabajo = mesa.id;
    const nuevas = buenas.length;
    const total = contarReglas(editor.taller, mesa.css);
    return bien(reemplazar
      ? `Hoja de la mesa ${nombreMesa(mesa)} sustituida: ahora tiene ${plural(total, "regla", "reglas")}.`
      : `CSS sumado a la hoja de la mesa ${nombreMesa(mesa)}: ${plural(nuevas, "regla nueva", "reglas nuevas")}; la hoja tiene ${plural(total, "regla", "reglas")}.`);
  });
}

// Gives every element under `raiz` a new data-lid; answers old id → new id.
function renovarLids(editor, raiz) {
  const elementos = [...(raiz.nodeType === Node.ELEMENT_NODE ? [raiz] : []), ...raiz.querySelectorAll("[data-lid]")];
  const antes = new Map(elementos.map((e) => [e, e.getAttribute("data-lid")]));
  for (const e of elementos) e.removeAttribute("data-lid");
  editor.asignarLids(raiz, editor.lidsEnUso());
  const mapa = new Map();
  for (const [e, viejo] of antes) mapa.set(viejo, e.getAttribute("data-lid"));
  return mapa;
}

export function duplicar(editor, args) {
  const id = texto(args, "id", FALTA_ID);
  const { mesa, vista, elemento } = encontrar(editor, id);
  if (elemento) {
    return editor.cambiar(() => {
      const copia = elemento.cloneNode(true);
      limpiarCopia(copia);
      const mapa = renovarLids(editor, copia);
      const nuevos = [copia, ...copia.querySelectorAll("[data-lid]")].map((e) => e.getAttribute("data-lid"));
      for (const a of [...mesa.animaciones]) if (mapa.has(a.lid)) mesa.animaciones.push({ ...a, lid: mapa.get(a.lid) });
      elemento.after(copia);
      editor.tocar(mesa.id);
      editor.mesaTrabajo = mesa.id;
      return bien(`Duplicado: ${copia.getAttribute("data-lid")} (copia de ${id} ${etiqueta(elemento)}, justo detrás).` +
        (nuevos.length > 1 ? ` Sus elementos tienen data-lid nuevos: ${nuevos.slice(1, 40).join(", ")}${nuevos.length > 41 ? "…" : ""}.` : ""));
    });
  }
  return editor.cambiar(() => {
    const { pagina } = editor.paginaDe(mesa.id);
    const nueva = copiaProfunda(mesa);
    nueva.id = nuevoId(editor.doc, "m");
    nueva.nombre = `${mesa.nombre} (copia)`;
    // Fresh data-lids for the copy, parsed in the original's document.
    const fragmento = vista.fragmento(mesa.html);
    const mapa = renovarLids(editor, fragmento);
    const caja = vista.doc.createElement("div");
    caja.append(fragmento);
    nueva.html = caja.innerHTML;
    nueva.animaciones = mesa.animaciones.filter((a) => mapa.has(a.lid)).map((a) => ({ ...a, lid: mapa.get(a.lid) }));
    // Beside the original: what stands to its right on the same row moves along.
    nueva.x = mesa.x + mesa.ancho + SEPARACION;
    nueva.y = mesa.y;
    const alto = editor.altoDe(mesa);
    for (const m of pagina.mesas) {
      if (m !== mesa && m.x >= mesa.x + mesa.ancho && m.y < mesa.y + alto && m.y + editor.altoDe(m) > mesa.y) m.x += mesa.ancho + SEPARACION;
    }
    pagina.mesas.splice(pagina.mesas.indexOf(mesa) + 1, 0, nueva);
    editor.mesaTrabajo = nueva.id;
    return bien(`Mesa duplicada: ${nueva.id} «${nueva.nombre}», al lado de ${mesa.id}. Sus elementos tienen data-lid nuevos.`);
  });
}

export function mover(editor, args) {
  const id = texto(args, "id", "Falta «id»: manda el data-lid del elemento que quieres mover.");
  const destino = texto(args, "destino", "Falta «destino»: manda el data-lid del elemento de referencia (o el id de una mesa).");
  const como = args.como;
  if (typeof como !== "string" || !como) fallar("Falta «como»: manda dentro, antes o despues.");
  if (!COMOS.includes(como)) fallar(`«como» tiene que ser dentro, antes o despues; has mandado «${como}».`);
  const origen = encontrarElemento(editor, id, "para mover una mesa por el escritorio usa mesas con accion «mover».");
  const ref = encontrar(editor, destino);
  if (id === destino) fallar("«id» y «destino» son el mismo elemento: manda otro destino.");
  if (ref.elemento && origen.elemento.contains(ref.elemento)) fallar(`${destino} está dentro de ${id}: no se puede mover un elemento dentro de sí mismo.`);
  if (ref.elemento && como === "dentro" && VACIOS.has(ref.elemento.localName)) fallar(`${destino} es un ${etiqueta(ref.elemento)}: no puede tener nada dentro. Usa antes o despues.`);
  return editor.cambiar(() => {
    let nodo = origen.elemento;
    if (ref.vista !== origen.vista) {
      // To another mesa: the element and its effects go together.
      const lids = new Set([nodo, ...nodo.querySelectorAll("[data-lid]")].map((e) => e.getAttribute("data-lid")));
      const copia = nodo.cloneNode(true);
      limpiarCopia(copia);
      ref.mesa.animaciones.push(...origen.mesa.animaciones.filter((a) => lids.has(a.lid)));
      origen.mesa.animaciones = origen.mesa.animaciones.filter((a) => !lids.has(a.lid));
      nodo.remove();
      nodo = ref.vista.doc.importNode(copia, true);
    }
    if (ref.elemento) {
      if (como === "dentro") ref.elemento.append(nodo);
      else if (como === "antes") ref.elemento.before(nodo);
      else ref.elemento.after(nodo);
    } else if (como === "antes") ref.vista.body.prepend(nodo);
    else ref.vista.body.append(nodo);
    editor.tocar(origen.mesa.id);
    editor.tocar(ref.mesa.id);
    editor.mesaTrabajo = ref.mesa.id;
    const donde = { dentro: "dentro de", antes: "antes de", despues: "después de" }[como];
    return bien(`Movido ${id} ${etiqueta(origen.elemento)} ${ref.elemento ? `${donde} ${destino}` : `${como === "antes" ? "al principio" : "al final"} de la mesa ${nombreMesa(ref.mesa)}`}` +
      (ref.mesa !== origen.mesa ? ` (ahora está en la mesa ${nombreMesa(ref.mesa)})` : "") + ".");
  });
}

export function enfocar(editor, args) {
  const id = texto(args, "id", FALTA_ID);
  const nota = textoOpcional(args, "nota") || "";
  const { mesa, elemento } = encontrar(editor, id);
  const lid = elemento ? elemento.getAttribute("data-lid") : null;
  editor.enfocar({ mesa: mesa.id, lid, nota });
  editor.mesaTrabajo = mesa.id;
  return bien(`Señalado ${elemento ? `${lid} ${etiqueta(elemento)} en` : "la mesa"} ${nombreMesa(mesa)} para el usuario` + (nota ? `: «${nota}».` : "."));
}
