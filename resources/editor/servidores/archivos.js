// The remote file browser: names, sizes and file text go into the page as
// text, names and paths with their control characters made visible;
// deletions are confirmed here (the shared dialog) before they are asked for. Every action
// names its entry by the path the listing gave (item.ruta), never by one
// put together here from what is shown; native code acts only on paths it
// listed.

import { confirmar, pedirTexto } from "../comun/dialogo.js";
import { enviar, el, $, vaciar } from "../comun/dom.js";
import { bytes, fecha, padre, visible } from "./formato.js";

let servidor = null;
let carpeta = "/root";

export function olvidar() {
  servidor = null;
  carpeta = "/root";
  vaciar($("entradas"));
  $("visor").hidden = true;
  delete document.body.dataset.carpeta;
}

function ir(ruta) {
  if (servidor === null) return;
  enviar({ tipo: "archivos", servidor, ruta });
}

export function abrir(id) {
  if (servidor === id) return;
  servidor = id;
  ir(carpeta);
}

function fila(item) {
  const ruta = item.ruta;
  const visto = visible(item.nombre);
  const nombre = el("button", { type: "button", class: `nombre-entrada ${item.tipo}`, texto: visto,
    onclick: () => (item.tipo === "dir" || item.tipo === "enlace" ? ir(ruta) : enviar({ tipo: "ver", servidor, ruta })) });
  const acciones = el("td", { class: "acciones" },
    el("button", { type: "button", class: "mini", texto: "Descargar", onclick: () => enviar({ tipo: "descargar", servidor, ruta }) }),
    el("button", { type: "button", class: "mini", texto: "Renombrar", onclick: async () => {
      const nuevo = await pedirTexto({ tipo: "renombrar", titulo: "Nuevo nombre", valor: visto, aceptar: "Renombrar" });
      if (nuevo && nuevo !== visto && !nuevo.includes("/")) enviar({ tipo: "renombrar", servidor, ruta, nombre: nuevo });
    } }),
    el("button", { type: "button", class: "mini peligro", texto: "Borrar", onclick: async () => {
      const si = await confirmar({ tipo: "borrar", titulo: `¿Borrar «${visto}»?`, texto: "No se puede deshacer.",
        aceptar: "Borrar", peligro: true });
      if (si) enviar({ tipo: "borrar", servidor, ruta });
    } }));
  return el("tr", { dataset: { nombre: item.nombre, ruta, tipo: item.tipo } },
    el("td", {}, nombre),
    el("td", { texto: item.tipo === "dir" ? "" : bytes(item.tam) }),
    el("td", { texto: fecha(item.fecha) }),
    el("td", { class: "permisos", texto: item.permisos }),
    acciones);
}

export function pintar(d) {
  if (d.servidor !== servidor) return;
  $("archivos-error").hidden = !d.error;
  $("archivos-error").textContent = d.error || "";
  if (d.error) return;
  carpeta = d.ruta;
  $("ruta").value = visible(carpeta);
  document.body.dataset.carpeta = carpeta;
  vaciar($("entradas")).append(...(d.items || []).map(fila));
}

export function verArchivo(d) {
  $("visor").hidden = false;
  $("visor-ruta").textContent = visible(d.ruta);
  const nota = d.binario ? `Archivo binario de ${bytes(d.tam)}: descárgalo para abrirlo.`
    : d.error ? d.error : d.cortado ? "Solo se muestran los primeros 256 KB." : "";
  $("visor-nota").hidden = !nota;
  $("visor-nota").textContent = nota;
  $("visor-texto").textContent = d.binario ? "" : d.texto || "";
}

// The path in the field: the folder shown when left as it was drawn (its
// control characters made visible), else what was typed.
function rutaEscrita() {
  const escrita = $("ruta").value.trim();
  return escrita === visible(carpeta) ? carpeta : escrita || "/root";
}

export function preparar() {
  $("subir-nivel").addEventListener("click", () => ir(padre(carpeta)));
  $("ir").addEventListener("click", () => ir(rutaEscrita()));
  $("ruta").addEventListener("keydown", (e) => { if (e.key === "Enter") ir(rutaEscrita()); });
  $("nueva-carpeta").addEventListener("click", async () => {
    const nombre = await pedirTexto({ tipo: "carpeta", titulo: "Nombre de la carpeta nueva", aceptar: "Crear" });
    if (nombre && !nombre.includes("/")) enviar({ tipo: "carpeta", servidor, carpeta, nombre });
  });
  $("subir-aqui").addEventListener("click", () => enviar({ tipo: "subir", servidor, ruta: carpeta }));
  $("visor-cerrar").addEventListener("click", () => { $("visor").hidden = true; });
}
