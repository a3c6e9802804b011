// The word the chat shows for a step of the agent's that called one of our
// canvas tools. The native tool catalogue (src/comun/herramientas_tarvel.cpp)
// is where each tool's verb is decided; this table is its copy for the page,
// and tests/paginas/herramientas.test.mjs holds the two to the same names and
// words. Pure: nothing here touches the DOM.

export const VERBOS = {
  ver_tarvel: "Mira el tarvel", leer: "Lee", captura: "Mira cómo queda", escribir: "Escribe", estilo: "Cambia estilos",
  texto: "Cambia un texto", borrar: "Borra", css: "Cambia el CSS", crear_mesa: "Crea una mesa", guia: "Lee la guía",
  terminar: "Termina", duplicar: "Duplica", mover: "Mueve", codigo: "Saca el código", nombrar: "Pone nombre",
  variables: "Variables", paginas: "Páginas", disenos: "Diseños", animar: "Anima", mesas: "Ordena las mesas",
  proponer_conexion: "Propone una conexión", buscar_fotos: "Busca fotos", generar_imagen: "Genera una imagen",
  enfocar: "Señala",
};

// The verb for a step's tool name, as an agent's client reports it: the
// client's "mcp__<server>__" prefix is dropped; a tool of no table of ours
// (the client's own, such as Read or Bash) shows under its own name.
export function nombreHerramienta(nombre) {
  const corto = String(nombre || "").replace(/^mcp__[^_]+(?:_[^_]+)*?__/, "");
  return VERBOS[corto] || corto || "Paso";
}
