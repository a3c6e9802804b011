// The canvas tools that look without changing anything: the overview
// (ver_tarvel), an element's or mesa's HTML (leer), a picture of a mesa
// (captura) and an element's code in another format (codigo).

import { codigoDe } from "./codigo.js";
import { FALTA_ID, bien, describirMesa, encontrar, etiqueta, fallar, mal, mesaDeTrabajo, nombreMesa, resumenElemento, texto, textoOpcional } from "./herramientas_comun.js";
import { plural } from "./utiles.js";
import { limpiarCopia } from "./vista_mesa.js";

const FORMATOS = ["html", "react", "tailwind"];

export function verTarvel(editor) {
  const doc = editor.doc;
  const pagina = editor.pagina();
  const lineas = [];
  lineas.push(`Diseño «${editor.nombre}»${doc.nombreAMano ? " (nombre puesto a mano por el usuario)" : ""}. ` +
    `Página abierta: ${doc.pagina + 1} de ${doc.paginas.length}, «${pagina.nombre}».`);
  if (pagina.mesas.length) {
    lineas.push("Mesas de esta página (en orden; la primera es la portada, index.html al publicar):");
    pagina.mesas.forEach((m, i) => {
      const v = editor.vista(m.id);
      const n = v ? v.body.querySelectorAll("[data-lid]").length : 0;
      const extra = [`en (${Math.round(m.x)}, ${Math.round(m.y)})`, n ? plural(n, "elemento", "elementos") : "vacía"];
      if (m.animaciones.length) extra.push(plural(m.animaciones.length, "animación", "animaciones"));
      lineas.push(`- ${describirMesa(editor, m)}, ${extra.join(", ")}${i === 0 ? " ← portada" : ""}`);
    });
  } else {
    lineas.push("Esta página no tiene mesas: crea una con crear_mesa.");
  }
  const otras = doc.paginas.map((p, i) => ({ p, i })).filter(({ i }) => i !== doc.pagina);
  if (otras.length) lineas.push(`Otras páginas del archivo: ${otras.map(({ p, i }) => `${i} «${p.nombre}» (${plural(p.mesas.length, "mesa", "mesas")})`).join(", ")}.`);

  const sel = editor.seleccion;
  if (sel && sel.lid && editor.elementoSeleccionado()) {
    lineas.push(`Selección del usuario: ${resumenElemento(editor.elementoSeleccionado())} en ${nombreMesa(editor.mesa(sel.mesa))}.`);
  } else if (sel && editor.mesa(sel.mesa)) {
    lineas.push(`Selección del usuario: la mesa entera ${nombreMesa(editor.mesa(sel.mesa))}.`);
  } else {
    lineas.push("El usuario no tiene nada seleccionado.");
  }
  if (editor.zona) {
    const z = editor.zona;
    const dentro = editor.elementosEnZona();
    const contiene = dentro.length ? null : editor.elementoQueContieneZona();
    const cubre = dentro.length ? `dentro: ${dentro.map(resumenElemento).join("; ")}`
      : contiene ? `no cubre ningún elemento entero; está dentro de ${resumenElemento(contiene)}` : "no cubre ningún elemento entero";
    lineas.push(`Zona recuadrada por el usuario en ${nombreMesa(editor.mesa(z.mesa))}: x ${Math.round(z.x)}, y ${Math.round(z.y)}, ` +
      `${Math.round(z.w)} × ${Math.round(z.h)} px; ${cubre}.`);
  }
  if (doc.variables.length) {
    lineas.push(`Variables (úsalas como var(--nombre)): ${doc.variables.map((v) => `--${v.nombre}: ${v.valor}${v.oscuro ? ` (oscuro: ${v.oscuro})` : ""}`).join("; ")}.`);
  } else {
    lineas.push("El archivo aún no tiene variables (créalas con variables).");
  }
  if (doc.recursos.length) {
    lineas.push(`Recursos del cliente (imágenes suyas; úsalas con src="recurso:NOMBRE"): ${doc.recursos.map((r) => r.nombre).join(", ")}.`);
  } else {
    lineas.push("El cliente no ha subido imágenes propias. Para el logo de una marca usa src=\"logo:marca\"; para fotos, buscar_fotos.");
  }
  if (editor.fuentes.length) {
    const familias = [...new Set(editor.fuentes.map((f) => f.familia))];
    lineas.push(`Fuentes del cliente (ya cargadas; úsalas por su nombre en font-family): ${familias.join(", ")}.`);
  }
  const trabajo = mesaDeTrabajo(editor);
  if (trabajo) lineas.push(`Mesa en la que trabajas si no dices otra: ${nombreMesa(trabajo)}.`);
  return bien(lineas.join("\n"));
}

function animacionesDe(mesa, dentroDe) {
  const lids = dentroDe ? new Set([dentroDe, ...[...dentroDe.querySelectorAll("[data-lid]")]].map((e) => e.getAttribute("data-lid"))) : null;
  return mesa.animaciones.filter((a) => !lids || lids.has(a.lid))
    .map((a) => `${a.lid} ${a.tipo} (${a.disparo === "scroll" ? "al hacer scroll" : "al abrirse"}, ${a.duracion} ms${a.retraso ? `, retraso ${a.retraso} ms` : ""})`);
}

export function leer(editor, args) {
  let id = textoOpcional(args, "id");
  if (!id) {
    const sel = editor.seleccion;
    if (sel) id = sel.lid && editor.elementoSeleccionado() ? sel.lid : sel.mesa;
    else {
      const mesa = mesaDeTrabajo(editor);
      if (!mesa) fallar("No hay ninguna mesa que leer: crea una con crear_mesa.");
      id = mesa.id;
    }
  }
  const { mesa, vista, elemento } = encontrar(editor, id);
  const hoja = mesa.css.trim() ? mesa.css : "(vacía)";
  const partes = [];
  if (elemento) {
    const copia = elemento.cloneNode(true);
    const caja = vista.doc.createElement("div");
    caja.append(copia);
    limpiarCopia(caja);
    partes.push(`Elemento ${elemento.getAttribute("data-lid")} ${etiqueta(elemento)} de la mesa ${nombreMesa(mesa)}.`, "", "HTML:", caja.innerHTML);
    const anim = animacionesDe(mesa, elemento);
    if (anim.length) partes.push("", `Animaciones: ${anim.join("; ")}.`);
    partes.push("", `CSS de la mesa ${mesa.id}:`, hoja);
  } else {
    editor.mesaTrabajo = mesa.id;
    partes.push(`Mesa ${describirMesa(editor, mesa)}.`, "", `CSS de la mesa ${mesa.id}:`, hoja, "", "HTML:", mesa.html.trim() ? mesa.html : "(vacía: escribe en ella con escribir y modo dentro)");
    const anim = animacionesDe(mesa, null);
    if (anim.length) partes.push("", `Animaciones: ${anim.join("; ")}.`);
  }
  if (editor.doc.variables.length) partes.push("", `Variables del archivo: ${editor.doc.variables.map((v) => `--${v.nombre}: ${v.valor}`).join("; ")}.`);
  return bien(partes.join("\n"));
}

export function captura(editor, args) {
  const id = textoOpcional(args, "id");
  let mesa;
  let elemento = null;
  if (id) ({ mesa, elemento } = encontrar(editor, id));
  else {
    mesa = mesaDeTrabajo(editor);
    if (!mesa) return mal("No hay ninguna mesa que fotografiar: crea una con crear_mesa.");
  }
  const html = editor.fragmento(mesa, "captura");
  if (!elemento) return { html, w: mesa.ancho, h: editor.altoDe(mesa) };
  const r = editor.vista(mesa.id).rect(elemento);
  const w = Math.max(1, Math.ceil(r.w));
  const h = Math.max(1, Math.ceil(r.h));
  // The whole mesa, moved so that the element sits at the picture's corner:
  // it keeps the look its surroundings give it.
  const estilo = html.startsWith("<style>") ? html.slice(0, html.indexOf("</style>") + 8) : "";
  const cuerpo = html.slice(estilo.length);
  return {
    html: `${estilo}<div style="width:${mesa.ancho}px;translate:${-Math.round(r.x)}px ${-Math.round(r.y)}px">${cuerpo}</div>`,
    w,
    h,
  };
}

export function codigo(editor, args) {
  const id = texto(args, "id", FALTA_ID);
  const formato = args.formato === undefined || args.formato === null || args.formato === "" ? "html" : args.formato;
  if (!FORMATOS.includes(formato)) fallar(`«formato» tiene que ser html, react o tailwind; has mandado «${formato}».`);
  const { mesa, vista, elemento } = encontrar(editor, id);
  return bien(codigoDe({ editor, mesa, vista, elemento, formato }));
}
