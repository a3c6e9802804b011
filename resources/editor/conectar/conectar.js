// The sign-in page. Native code calls window.conectar.estado({conectando,
// error, enlace, caducado, llavero}) with the account's sign-in state
// ("enlace" only while no browser could be opened: the page then shows the
// link to copy instead of saying the browser was opened; "caducado" while
// the service no longer takes the link under way, spent by an answer on its
// way back or forgotten: the wait then says so and offers a new link;
// "llavero" while the system keyring is in the way: {estado: "leyendo"}
// while a stored customer's key is read, {estado: "guardando"} while a new
// sign-in's key is stored, {estado: "cerrado", cliente, motivo} when the
// key could not be read); the page posts what the user does: "listo" once
// ready, then "conectar", "reabrir", "copiar", "cancelar", "registro" and
// "reintentarLlavero".

import { avisar } from "../comun/avisos.js";
import { $, enviar } from "../comun/dom.js";

const vistas = { reposo: $("reposo"), espera: $("espera"), llavero: $("llavero") };
const error = $("error");
const abierto = $("abierto");
const sinNavegador = $("sin-navegador");
const enlace = $("enlace");
const reabrir = $("reabrir");
const caducado = $("caducado");

const mostrarVista = (nombre) => {
  for (const [clave, vista] of Object.entries(vistas)) vista.hidden = clave !== nombre;
};

const mostrarError = (texto) => {
  const hay = typeof texto === "string" && texto !== "";
  error.textContent = hay ? texto : "";
  error.hidden = !hay;
};

// The wait's text and its button: the link opened in the browser, the link
// to copy (no browser opened it), or a dead link and the offer of a new one.
const mostrarEnlace = (texto, muerto) => {
  const hay = !muerto && typeof texto === "string" && texto !== "";
  enlace.textContent = hay ? texto : "";
  sinNavegador.hidden = !hay;
  abierto.hidden = hay || muerto;
  caducado.hidden = !muerto;
  vistas.espera.classList.toggle("sin-navegador", hay);
  vistas.espera.classList.toggle("caducado", muerto);
  reabrir.className = muerto ? "principal" : "secundario";
  if (muerto) reabrir.textContent = "Abrir un enlace nuevo";
  else reabrir.textContent = hay ? "Probar a abrir el navegador" : "Abrir el navegador otra vez";
};

// The wait's heading: what the browser's part is, or the keyring's.
const tituloEspera = (paso, muerto) => {
  if (paso === "guardando") return "Guardando tu conexión…";
  return muerto ? "El enlace ya no vale" : "Termina la conexión en tu navegador";
};

// One "copied" notice at a time, known by its id.
const avisarCopiado = () => {
  const anterior = $("copiado");
  if (anterior) anterior.remove();
  avisar("Enlace copiado. Pégalo en tu navegador.").id = "copiado";
};

// The keyring's step, when it is one the page shows: "leyendo" or
// "cerrado" (a view of its own), "guardando" (a line in the wait).
const pasoLlavero = (llavero) => {
  if (llavero === null || typeof llavero !== "object") return null;
  return ["leyendo", "guardando", "cerrado"].includes(llavero.estado) ? llavero.estado : null;
};

const mostrarLlavero = (paso, llavero) => {
  $("llavero-leyendo").hidden = paso !== "leyendo";
  $("llavero-cerrado").hidden = paso !== "cerrado";
  // The browser's part is over while the key is stored: the wait says
  // only what the keyring is doing.
  $("guardando").hidden = paso !== "guardando";
  vistas.espera.classList.toggle("guardando", paso === "guardando");
  const nombre = paso === "cerrado" && typeof llavero.cliente === "string" ? llavero.cliente.trim() : "";
  $("llavero-sesion").textContent = nombre
    ? `Tu sesión de ${nombre} sigue guardada en este ordenador.`
    : "Tu sesión sigue guardada en este ordenador.";
  const motivo = paso === "cerrado" && typeof llavero.motivo === "string" ? llavero.motivo : "";
  $("llavero-motivo").textContent = motivo;
  $("llavero-motivo").hidden = motivo === "";
};

window.conectar = {
  estado(estado) {
    if (estado === null || typeof estado !== "object") return;
    const conectando = estado.conectando === true;
    const paso = pasoLlavero(estado.llavero);
    const vista = conectando ? "espera" : paso === "leyendo" || paso === "cerrado" ? "llavero" : "reposo";
    const muerto = conectando && estado.caducado === true;
    mostrarVista(vista);
    mostrarEnlace(conectando ? estado.enlace : null, muerto);
    mostrarLlavero(paso, estado.llavero);
    $("espera-titulo").textContent = tituloEspera(paso, muerto);
    mostrarError(estado.error);
    document.body.dataset.estado = vista === "llavero" ? `llavero-${paso}` : muerto ? "caducado" : vista;
  },
};

for (const boton of document.querySelectorAll("button[data-tipo]")) {
  boton.addEventListener("click", () => {
    const tipo = boton.dataset.tipo;
    enviar({ tipo });
    if (tipo === "copiar") avisarCopiado();
  });
}

mostrarVista("reposo");
enviar({ tipo: "listo" });
