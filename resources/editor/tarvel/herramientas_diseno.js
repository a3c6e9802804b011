// The canvas tools for the design as a whole: its name, its colour and
// size variables, its pages, animations, and ending the agent's turn
// (terminar).

import { DISPAROS, NOMBRES, SIN_FIN, TIPOS, duracionPorDefecto, normalizarAnimacion } from "./animaciones.js";
import { LARGO_NOMBRE, crearPagina, demasiadoLargo } from "./documento.js";
import { bien, encontrarElemento, etiqueta, fallar, mesaDeTrabajo, nombreCorto, nombreMesa, numeroOpcional, texto, textoOpcional } from "./herramientas_comun.js";
import { esObjeto, plural } from "./utiles.js";

export function terminar(editor) {
  const habia = Boolean(editor.foco || editor.agenteExterno);
  editor.terminarAgente();
  return bien(habia
    ? "Hecho: he quitado el indicador de «agente trabajando». El usuario ya ve el resultado."
    : "Hecho: no había indicador de «agente trabajando» que quitar.");
}

export function nombrar(editor, args) {
  const nombre = texto(args, "nombre", "Falta «nombre»: manda el nombre del diseño, corto (2-4 palabras), p. ej. «Asador Bilbao».");
  if (demasiadoLargo(nombre)) fallar(`«nombre» es demasiado largo: usa 2-4 palabras (como mucho ${LARGO_NOMBRE} letras).`);
  if (editor.doc.nombreAMano) return bien(`El usuario le puso nombre a mano («${editor.nombre}»): se queda así.`);
  if (nombre === editor.nombre) return bien(`El diseño ya se llama «${nombre}».`);
  editor.renombrar(nombre, false);
  return bien(`Diseño renombrado: «${nombre}».`);
}

export function variables(editor, args) {
  const lista = args.variables;
  const doc = editor.doc;
  const listar = () => doc.variables.map((v) => `--${v.nombre}: ${v.valor}${v.oscuro ? ` (oscuro: ${v.oscuro})` : ""}`).join("\n");
  if (lista === undefined || lista === null || (Array.isArray(lista) && !lista.length)) {
    return bien(doc.variables.length
      ? `Variables del archivo (úsalas en CSS como var(--nombre)):\n${listar()}`
      : "El archivo aún no tiene variables. Créalas con variables=[{\"nombre\": \"color-marca\", \"valor\": \"#2f5bff\", \"oscuro\": \"#8aa4ff\"}].");
  }
  const ejemplo = "p. ej. [{\"nombre\": \"color-marca\", \"valor\": \"#2f5bff\"}]";
  if (!Array.isArray(lista)) fallar(`«variables» tiene que ser una lista de {nombre, valor, oscuro?}, ${ejemplo}.`);
  const cambios = lista.map((v, i) => {
    if (!esObjeto(v)) fallar(`El elemento ${i} de «variables» no es un objeto {nombre, valor, oscuro?}; ${ejemplo}.`);
    if (typeof v.nombre !== "string" || !v.nombre.trim()) fallar(`Falta «nombre» en el elemento ${i} de «variables»: ${ejemplo}.`);
    const nombre = v.nombre.trim().replace(/^--/, "");
    if (demasiadoLargo(nombre)) fallar(`El nombre de la variable ${i} es demasiado largo: usa pocas palabras (como mucho ${LARGO_NOMBRE} letras).`);
    if (!/^[A-Za-z_][\w-]*$/.test(nombre)) fallar(`«${v.nombre}» no vale como nombre de variable: usa letras, números y guiones, p. ej. color-marca.`);
    if (v.valor !== undefined && typeof v.valor !== "string" && typeof v.valor !== "number") fallar(`«valor» de ${nombre} tiene que ser un texto (vacío para borrarla).`);
    if (v.oscuro !== undefined && v.oscuro !== null && typeof v.oscuro !== "string") fallar(`«oscuro» de ${nombre} tiene que ser un texto.`);
    const valor = v.valor === undefined ? null : String(v.valor).trim();
    if (/[{};]/.test(valor || "") || /[{};]/.test(v.oscuro || "")) fallar(`El valor de ${nombre} no puede llevar «{», «}» ni «;».`);
    return { nombre, valor, oscuro: typeof v.oscuro === "string" ? v.oscuro.trim() : undefined };
  });
  const existiran = new Set(doc.variables.map((v) => v.nombre));
  for (const c of cambios) {
    if (c.valor === "") existiran.delete(c.nombre);
    else if (c.valor === null && !existiran.has(c.nombre)) fallar(`Falta «valor» para --${c.nombre}, que aún no existe.`);
    else existiran.add(c.nombre);
  }
  return editor.cambiar(() => {
    const hechos = [];
    for (const c of cambios) {
      const i = doc.variables.findIndex((v) => v.nombre === c.nombre);
      if (c.valor === "") {
        if (i >= 0) doc.variables.splice(i, 1);
        hechos.push(`--${c.nombre} borrada`);
        continue;
      }
      const actual = i >= 0 ? doc.variables[i] : { nombre: c.nombre, valor: "" };
      if (c.valor !== null) actual.valor = c.valor;
      if (c.oscuro !== undefined) {
        if (c.oscuro) actual.oscuro = c.oscuro;
        else delete actual.oscuro;
      }
      if (i < 0) doc.variables.push(actual);
      hechos.push(`--${c.nombre}: ${actual.valor}${actual.oscuro ? ` (oscuro: ${actual.oscuro})` : ""}`);
    }
    return bien(`Variables cambiadas: ${hechos.join("; ")}.\nAhora el archivo tiene ${plural(doc.variables.length, "variable", "variables")}` +
      (doc.variables.length ? `:\n${listar()}` : "."));
  });
}

export function paginas(editor, args) {
  const doc = editor.doc;
  const crear = textoOpcional(args, "crear");
  if (crear !== null) nombreCorto(crear, "crear");
  const abrir = numeroOpcional(args, "abrir", "el índice de la página, desde 0");
  if (crear !== null && abrir !== null) fallar("Manda «crear» o «abrir», no los dos.");
  if (crear !== null) {
    return editor.cambiar(() => {
      const pagina = crearPagina(doc, crear);
      doc.paginas.push(pagina);
      editor.abrirPagina(doc.paginas.length - 1);
      return bien(`Página creada y abierta: ${doc.paginas.length - 1} «${crear}». Aún no tiene mesas: crea una con crear_mesa.`);
    });
  }
  if (abrir !== null) {
    if (!Number.isInteger(abrir) || abrir < 0 || abrir >= doc.paginas.length) {
      fallar(`«abrir» tiene que ser el índice de una página, de 0 a ${doc.paginas.length - 1}; has mandado ${abrir}.`);
    }
    editor.abrirPagina(abrir);
    const p = doc.paginas[abrir];
    return bien(`Página abierta: ${abrir} «${p.nombre}», con ${plural(p.mesas.length, "mesa", "mesas")}` +
      (p.mesas.length ? `: ${p.mesas.map(nombreMesa).join(", ")}.` : ". Crea una con crear_mesa."));
  }
  return bien(`Páginas del archivo:\n${doc.paginas.map((p, i) => `${i}. «${p.nombre}» (${plural(p.mesas.length, "mesa", "mesas")})${i === doc.pagina ? " ← abierta" : ""}`).join("\n")}`);
}

// Elements that enter one after another when the whole page is animated:
// in each top-level section, its headings, texts, pictures and buttons.
function objetivosDeSeccion(seccion) {
  const candidatos = [...seccion.querySelectorAll("h1,h2,h3,h4,h5,h6,p,img,picture,video,svg,figure,blockquote,li,button,a,form,table")]
    .filter((e) => e.hasAttribute("data-lid"));
  const elegidos = [];
  for (const e of candidatos) {
    if (elegidos.some((x) => x.contains(e))) continue;
    elegidos.push(e);
    if (elegidos.length >= 16) break;
  }
  return elegidos.length ? elegidos : [seccion];
}

export function animar(editor, args) {
  const id = texto(args, "id", "Falta «id»: manda el data-lid del elemento, o «todo» para animar la página entera.");
  const tipo = args.tipo === undefined || args.tipo === null || args.tipo === "" ? "subir" : args.tipo;
  if (tipo !== "quitar" && !TIPOS.includes(tipo)) fallar(`«tipo» tiene que ser uno de: ${TIPOS.join(", ")} o quitar; has mandado «${tipo}».`);
  const disparo = args.disparo === undefined || args.disparo === null || args.disparo === "" ? null : args.disparo;
  if (disparo !== null && !DISPAROS.includes(disparo)) fallar(`«disparo» tiene que ser carga o scroll; has mandado «${disparo}».`);
  const retraso = numeroOpcional(args, "retraso", "milisegundos");
  const duracion = numeroOpcional(args, "duracion", "milisegundos");
  const rebote = numeroOpcional(args, "rebote", "de 0 a 100");
  if (retraso !== null && (retraso < 0 || retraso > 60000)) fallar("«retraso» tiene que estar entre 0 y 60000 ms.");
  if (duracion !== null && (duracion < 50 || duracion > 120000)) fallar("«duracion» tiene que estar entre 50 y 120000 ms.");
  if (rebote !== null && (rebote < 0 || rebote > 100)) fallar("«rebote» tiene que estar entre 0 y 100.");

  const entrada = (lid, extra = {}) => normalizarAnimacion({
    lid, tipo, retraso: retraso ?? 0, duracion: duracion ?? duracionPorDefecto(tipo),
    ...(rebote !== null ? { rebote } : {}), disparo: disparo ?? "carga", ...extra,
  });

  if (id === "todo") {
    const mesa = mesaDeTrabajo(editor);
    if (!mesa) fallar("No hay ninguna mesa que animar: crea una con crear_mesa.");
    const vista = editor.vista(mesa.id);
    return editor.cambiar(() => {
      if (tipo === "quitar") {
        const n = mesa.animaciones.length;
        mesa.animaciones = [];
        return bien(`Quitadas ${plural(n, "animación", "animaciones")} de la mesa ${nombreMesa(mesa)}.`);
      }
      const secciones = [...vista.body.children].filter((e) => e.hasAttribute("data-lid"));
      if (!secciones.length) fallar(`La mesa ${nombreMesa(mesa)} está vacía: escribe algo antes de animarla.`);
      const nuevas = [];
      secciones.forEach((seccion, s) => {
        objetivosDeSeccion(seccion).forEach((e, i) => {
          nuevas.push(entrada(e.getAttribute("data-lid"), {
            retraso: (retraso ?? 0) + i * 90,
            disparo: disparo ?? (s === 0 ? "carga" : "scroll"),
          }));
        });
      });
      const lids = new Set(nuevas.map((a) => a.lid));
      mesa.animaciones = [...mesa.animaciones.filter((a) => !lids.has(a.lid)), ...nuevas];
      editor.mesaTrabajo = mesa.id;
      return bien(`Página animada: ${plural(nuevas.length, "elemento entra", "elementos entran")} con «${tipo}» (${NOMBRES[tipo]}), ` +
        `escalonados cada 90 ms en ${plural(secciones.length, "sección", "secciones")} de la mesa ${nombreMesa(mesa)}` +
        `${disparo ? "" : "; la primera al abrirse la página y las demás al llegar con el scroll"}. Se ve en el tarvel y sale en la web y en el vídeo.`);
    });
  }

  const { mesa, elemento } = encontrarElemento(editor, id, "anima sus elementos (data-lid), o manda id=«todo» para la página entera.");
  const lid = elemento.getAttribute("data-lid");
  if (tipo === "contador" && !/\d/.test(elemento.textContent)) fallar(`${lid} no tiene ningún número en su texto: «contador» cuenta hasta la cifra que haya (p. ej. «1.250 clientes»).`);
  return editor.cambiar(() => {
    const antes = mesa.animaciones.length;
    mesa.animaciones = mesa.animaciones.filter((a) => a.lid !== lid);
    editor.mesaTrabajo = mesa.id;
    if (tipo === "quitar") {
      return bien(antes !== mesa.animaciones.length ? `Quitada la animación de ${lid} ${etiqueta(elemento)}.` : `${lid} no tenía animación: no hay nada que quitar.`);
    }
    const a = entrada(lid);
    mesa.animaciones.push(a);
    const cuando = SIN_FIN.has(tipo) ? "sin fin" : a.disparo === "scroll" ? "al llegar con el scroll" : "al abrirse la página";
    return bien(`Animación «${tipo}» (${NOMBRES[tipo]}) en ${lid} ${etiqueta(elemento)}: ${cuando}, ${a.duracion} ms` +
      `${a.retraso ? `, retraso ${a.retraso} ms` : ""}${a.rebote ? `, rebote ${a.rebote}` : ""}. Se ve en el tarvel y sale en la web y en el vídeo.`);
  });
}
