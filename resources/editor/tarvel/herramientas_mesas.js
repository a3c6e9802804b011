// The canvas tools for mesas: making one, and listing, sorting, renaming,
// moving, resizing and deleting them (mesas).

import { ALTO_MAX, ALTO_MIN, ANCHO_MAX, ANCHO_MIN, SEPARACION, crearMesa, fijarPortada } from "./documento.js";
import { bien, describirMesa, encontrarMesa, fallar, nombreCorto, nombreMesa, numeroOpcional, texto } from "./herramientas_comun.js";
import { booleano, esObjeto, numero, plural, slug } from "./utiles.js";

const ACCIONES = ["listar", "ordenar", "renombrar", "mover", "tamano", "portada", "borrar"];

function derechaDeTodo(pagina) {
  let x = 0;
  let y = null;
  for (const m of pagina.mesas) {
    x = Math.max(x, m.x + m.ancho + SEPARACION);
    y = y === null ? m.y : Math.min(y, m.y);
  }
  return { x: pagina.mesas.length ? x : 0, y: y ?? 0 };
}

function medidas(args, ancho, alto) {
  if (ancho !== null && (ancho < ANCHO_MIN || ancho > ANCHO_MAX)) fallar(`«ancho» tiene que estar entre ${ANCHO_MIN} y ${ANCHO_MAX} px; has mandado ${ancho}.`);
  if (alto !== null && (alto < ALTO_MIN || alto > ALTO_MAX)) fallar(`«alto» tiene que estar entre ${ALTO_MIN} y ${ALTO_MAX} px; has mandado ${alto}.`);
}

export function crearMesaHerramienta(editor, args) {
  const nombre = nombreCorto(texto(args, "nombre", "Falta «nombre»: manda el nombre de la mesa nueva (p. ej. «Inicio» o «Contacto»)."), "nombre");
  if (args.ancho === undefined || args.ancho === null) fallar("Falta «ancho»: manda el ancho en px (p. ej. 1440 para una web, 390 para un móvil).");
  const ancho = numeroOpcional(args, "ancho", "el ancho en px, p. ej. 1440");
  const alto = numeroOpcional(args, "alto", "el alto en px, o quítalo y manda web=true para alto automático");
  const web = args.web === undefined ? null : booleano(args.web);
  if (args.web !== undefined && web === null) fallar("«web» tiene que ser true (alto automático) o false.");
  medidas(args, ancho, alto);
  const auto = web === true || (web === null && alto === null);
  return editor.cambiar(() => {
    const pagina = editor.pagina();
    const { x, y } = derechaDeTodo(pagina);
    const mesa = crearMesa(editor.doc, { nombre, ancho, alto: alto ?? 900, auto, x, y });
    pagina.mesas.push(mesa);
    fijarPortada(pagina);
    editor.mesaTrabajo = mesa.id;
    // Placed right of the others, it would often be out of view.
    editor.mostrarMesa(mesa);
    return bien(`Mesa creada: ${mesa.id} «${nombre}», ${mesa.ancho} × ${auto ? `alto automático (mínimo ${mesa.alto})` : mesa.alto}, ` +
      `a la derecha de las demás. Escribe en ella con escribir id=${mesa.id} modo=dentro, una sección cada vez.` +
      (pagina.mesas.length === 1 ? " Es la portada de la página." : ""));
  });
}

function listarMesas(editor) {
  const pagina = editor.pagina();
  if (!pagina.mesas.length) return bien(`La página «${pagina.nombre}» no tiene mesas: crea una con crear_mesa.`);
  const usados = new Set();
  const lineas = pagina.mesas.map((m, i) => {
    let archivo = i === 0 ? "index" : slug(m.nombre) || "pagina";
    if (i > 0 && archivo === "index") archivo = "pagina";
    while (usados.has(archivo)) archivo += "-2";
    usados.add(archivo);
    return `${i + 1}. ${describirMesa(editor, m)} · en (${Math.round(m.x)}, ${Math.round(m.y)}) · ${archivo}.html${i === 0 ? " · portada" : ""}`;
  });
  return bien(`Mesas de la página «${pagina.nombre}» (en orden; la primera es la portada, index.html al publicar):\n${lineas.join("\n")}`);
}

export function mesas(editor, args) {
  const accion = args.accion;
  if (typeof accion !== "string" || !accion) fallar("Falta «accion»: manda listar, ordenar, renombrar, mover, tamano, portada o borrar.");
  if (!ACCIONES.includes(accion)) fallar(`«accion» tiene que ser listar, ordenar, renombrar, mover, tamano, portada o borrar; has mandado «${accion}».`);
  if (accion === "listar") return listarMesas(editor);
  if (accion === "ordenar") return ordenarMesas(editor, args);
  const id = texto(args, "id", `Falta «id»: manda el id de la mesa (o su nombre) que quieres ${{ renombrar: "renombrar", mover: "mover", tamano: "cambiar de tamaño", portada: "poner de portada", borrar: "borrar" }[accion]}.`);
  const mesa = encontrarMesa(editor, id);
  const { pagina } = editor.paginaDe(mesa.id);
  switch (accion) {
    case "renombrar": {
      const nombre = nombreCorto(texto(args, "nombre", "Falta «nombre»: manda el nombre nuevo de la mesa."), "nombre");
      return editor.cambiar(() => {
        const viejo = mesa.nombre;
        mesa.nombre = nombre;
        return bien(`Mesa ${mesa.id} renombrada: «${viejo}» → «${nombre}».`);
      });
    }
    case "mover": {
      const x = numeroOpcional(args, "x", "px en el escritorio");
      const y = numeroOpcional(args, "y", "px en el escritorio");
      if (x === null && y === null) fallar("Falta «x» o «y»: manda la posición nueva en px del escritorio.");
      return editor.cambiar(() => {
        if (x !== null) mesa.x = Math.round(x);
        if (y !== null) mesa.y = Math.round(y);
        return bien(`Mesa ${nombreMesa(mesa)} movida a (${mesa.x}, ${mesa.y}).`);
      });
    }
    case "tamano": {
      const ancho = numeroOpcional(args, "ancho", "px");
      let alto = null;
      let auto = null;
      if (args.alto !== undefined && args.alto !== null && args.alto !== "") {
        if (typeof args.alto === "string" && args.alto.trim().toLowerCase() === "auto") auto = true;
        else {
          alto = numero(args.alto);
          if (alto === null) fallar("«alto» tiene que ser un número en px o la palabra \"auto\".");
          auto = false;
        }
      }
      if (ancho === null && auto === null) fallar("Falta «ancho» o «alto»: manda el ancho en px y/o el alto en px o \"auto\".");
      medidas(args, ancho, alto);
      return editor.cambiar(() => {
        if (ancho !== null) mesa.ancho = Math.round(ancho);
        if (alto !== null) mesa.alto = Math.round(alto);
        if (auto !== null) mesa.auto = auto;
        return bien(`Mesa ${nombreMesa(mesa)}: ahora ${mesa.ancho} × ${mesa.auto ? "alto automático" : mesa.alto}.`);
      });
    }
    case "portada":
      return editor.cambiar(() => {
        pagina.mesas.splice(pagina.mesas.indexOf(mesa), 1);
        pagina.mesas.unshift(mesa);
        fijarPortada(pagina);
        return bien(`${nombreMesa(mesa)} es ahora la portada: la primera mesa, index.html al publicar.`);
      });
    case "borrar":
      return editor.cambiar(() => {
        pagina.mesas.splice(pagina.mesas.indexOf(mesa), 1);
        fijarPortada(pagina);
        return bien(`Mesa ${nombreMesa(mesa)} borrada. El usuario puede deshacerlo con Ctrl+Z.` +
          (pagina.mesas.length ? ` La portada es ${nombreMesa(pagina.mesas[0])}.` : " La página se ha quedado sin mesas."));
      });
    default:
      return fallar(`Acción desconocida: ${accion}.`);
  }
}

function ordenarMesas(editor, args) {
  const pagina = editor.pagina();
  const separacion = numeroOpcional(args, "separacion", "px entre mesas") ?? SEPARACION;
  const columnas = numeroOpcional(args, "columnas", "mesas por fila");
  if (columnas !== null && (!Number.isInteger(columnas) || columnas < 1)) fallar("«columnas» tiene que ser un número entero desde 1.");
  if (separacion < 0 || separacion > 5000) fallar("«separacion» tiene que estar entre 0 y 5000 px.");
  const resolver = (ids, donde) => {
    if (!Array.isArray(ids)) fallar(`«${donde}» tiene que ser una lista de ids de mesa.`);
    return ids.map((x) => {
      if (typeof x !== "string") fallar(`«${donde}» tiene que ser una lista de ids de mesa (textos).`);
      const m = editor.mesaPorIdONombre(x);
      if (!m || !pagina.mesas.includes(m)) fallar(`No hay ninguna mesa «${x}» en la página abierta (en «${donde}»).`);
      return m;
    });
  };
  let filas;
  let titulos = [];
  if (args.grupos !== undefined && args.grupos !== null) {
    if (!Array.isArray(args.grupos) || !args.grupos.length) fallar("«grupos» tiene que ser una lista de {titulo, ids}.");
    const usadas = new Set();
    filas = args.grupos.map((g, i) => {
      if (!esObjeto(g)) fallar(`El grupo ${i} no es un objeto {titulo, ids}.`);
      const lista = resolver(g.ids, `grupos[${i}].ids`).filter((m) => !usadas.has(m));
      lista.forEach((m) => usadas.add(m));
      titulos.push(typeof g.titulo === "string" ? nombreCorto(g.titulo.trim(), `grupos[${i}].titulo`) : "");
      return lista;
    });
    const resto = pagina.mesas.filter((m) => !usadas.has(m));
    if (resto.length) { filas.push(resto); titulos.push(""); }
  } else {
    const orden = args.orden !== undefined && args.orden !== null ? resolver(args.orden, "orden") : [];
    const vistas = new Set();
    const lista = [...orden, ...pagina.mesas].filter((m) => (vistas.has(m) ? false : vistas.add(m)));
    const porFila = columnas ?? lista.length;
    filas = [];
    for (let i = 0; i < lista.length; i += porFila) filas.push(lista.slice(i, i + porFila));
    titulos = filas.map(() => "");
  }
  filas = filas.filter((f, i) => f.length || titulos[i]);
  return editor.cambiar(() => {
    const x0 = pagina.mesas.length ? Math.min(...pagina.mesas.map((m) => m.x)) : 0;
    let y = pagina.mesas.length ? Math.min(...pagina.mesas.map((m) => m.y)) : 0;
    const rotulos = [];
    filas.forEach((fila, i) => {
      if (titulos[i]) {
        rotulos.push({ texto: titulos[i], x: x0, y });
        y += 90;
      }
      let x = x0;
      let alto = 0;
      for (const m of fila) {
        m.x = x;
        m.y = y;
        x += m.ancho + separacion;
        alto = Math.max(alto, editor.altoDe(m));
      }
      y += alto + separacion + 40;
    });
    pagina.mesas = filas.flat();
    pagina.rotulos = rotulos;
    fijarPortada(pagina);
    return bien(`Escritorio ordenado en ${plural(filas.length, "fila", "filas")}. Orden de publicación: ` +
      `${pagina.mesas.map(nombreMesa).join(", ")}; la portada es ${nombreMesa(pagina.mesas[0])}.`);
  });
}
