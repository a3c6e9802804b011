// The sign-in page. Native code calls window.conectar.estado({conectando,
// error, enlace, llavero}) with the account's sign-in state ("enlace" only
// while no browser could be opened: the page then shows the link to copy
// instead of saying the browser was opened; "llavero" while the system
// keyring is in the way: {estado: "leyendo"} while a stored customer's key
// is read, {estado: "guardando"} while a new sign-in's key is stored,
// {estado: "cerrado", cliente, motivo} when the key could not be read); the
// page posts what the user does: "listo" once ready, then "conectar",
// "reabrir", "copiar", "cancelar", "registro" and "reintentarLlavero".

import { avisar } from "../comun/avisos.js";
import { $, enviar } from "../comun/dom.js";

const vistas = { reposo: $("reposo"), espera: $("espera"), llavero: $("llavero") };
const error = $("error");
const abierto = $("abierto");
const sinNavegador = $("sin-navegador");
const enlace = $("enlace");
const reabrir = $("reabrir");

const mostrarVista = (nombre) => {
  for (const [clave, vista] of Object.entries(vistas)) vista.hidden = clave !== nombre;
};

const mostrarError = (texto) => {
  const hay = typeof texto === "string" && texto !== "";
  error.textContent = hay ? texto : "";
  error.hidden = !hay;
};

const mostrarEnlace = (texto) => {
  const hay = typeof texto === "string" && texto !== "";
  enlace.textContent = hay ? texto : "";
  sinNavegador.hidden = !hay;
  abierto.hidden = hay;
  vistas.espera.classList.toggle("sin-navegador", hay);
  reabrir.textContent = hay ? "Probar a abrir el navegador" : "Abrir el navegador otra vez";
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
  $("espera-titulo").textContent = paso === "guardando" ? "Guardando tu conexión…" : "Termina la conexión en tu navegador";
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
    mostrarVista(vista);
    mostrarLlavero(paso, estado.llavero);
    mostrarError(estado.error);
    mostrarEnlace(conectando ? estado.enlace : null);
    document.body.dataset.estado = vista === "llavero" ? `llavero-${paso}` : vista;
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
