// The video studio's player frame and the frames of its own origin below it
// (the composition) draw their animation frames at the editor page's pace.
// The engine runs requestAnimationFrame at half speed in a frame of another
// origin than the page around it until the user has clicked inside that
// very frame, and the player (127.0.0.1) is always of another origin than
// the editor page: beside the chat a composition played at 30 frames a
// second where on a page of its own it played at 60. The editor page, whose
// own frames run at full speed, posts {hfCuadro: 1} to the player frame on
// each of its animation frames while the studio shows it; here each one
// runs the callbacks asked for since the last, and passes the beat on to
// the frames below. The engine's own animation frame still runs them when
// no beat comes first, so without the editor page the player plays as
// before. The editor's view injects this into every frame at the start of
// each document, before the page's own scripts keep a reference to
// requestAnimationFrame.
"use strict";

(() => {
  if (location.protocol !== "http:" || location.hostname !== "127.0.0.1") return;
  if (window === window.top) return;
  // The player frame is a direct child of the editor page; below it, only
  // frames whose parent took the beat (its own origin) take it too.
  let padre = null;
  if (window.parent !== window.top) {
    try {
      padre = window.parent.__hfCuadros || null;
    } catch (_) {
      return;
    }
    if (!padre) return;
  }

  const nativo = window.requestAnimationFrame.bind(window);
  const cancelarNativo = window.cancelAnimationFrame.bind(window);
  let pendientes = new Map();
  let siguiente = 1;
  let ultimo = -Infinity;
  let nativoPedido = 0;
  const hijos = new Set();
  // Batches closer than this are one display frame's; a few frames with
  // no beat mean the editor page gives none.
  const separacionMinima = 4;
  const sinLatido = 100;

  // One batch a display frame. No timer ever stands in for the beat: the
  // engine delays timers in these frames too.
  const vaciar = () => {
    const ahora = performance.now();
    if (ahora - ultimo < separacionMinima || !pendientes.size) return;
    ultimo = ahora;
    if (nativoPedido) cancelarNativo(nativoPedido);
    nativoPedido = 0;
    const lote = pendientes;
    pendientes = new Map();
    for (const llamada of lote.values()) {
      try {
        llamada(ahora);
      } catch (error) {
        // As the engine does: the error is reported and the others still run.
        setTimeout(() => {
          throw error;
        });
      }
    }
  };

  let ultimoLatido = -Infinity;
  const latido = () => {
    ultimoLatido = performance.now();
    vaciar();
    for (const hijo of hijos) hijo();
  };

  // The engine's own frame stands by: it runs the batch only once the beat
  // has stopped (the studio's page gives none, or no longer).
  const respaldo = () => {
    nativoPedido = 0;
    if (!pendientes.size) return;
    if (performance.now() - ultimoLatido > sinLatido) vaciar();
    else nativoPedido = nativo(respaldo);
  };

  window.requestAnimationFrame = function requestAnimationFrame(llamada) {
    if (typeof llamada !== "function") return nativo(llamada);
    const id = siguiente++;
    pendientes.set(id, llamada);
    if (!nativoPedido) nativoPedido = nativo(respaldo);
    return id;
  };
  window.cancelAnimationFrame = function cancelAnimationFrame(id) {
    pendientes.delete(id);
  };

  Object.defineProperty(window, "__hfCuadros", {
    value: Object.freeze({ unir: (hijo) => hijos.add(hijo), dejar: (hijo) => hijos.delete(hijo) }),
  });
  if (padre) {
    padre.unir(latido);
    addEventListener("pagehide", () => padre.dejar(latido));
    return;
  }
  window.addEventListener("message", (evento) => {
    if (evento.source !== window.parent || evento.data === null || typeof evento.data !== "object") return;
    if (evento.data.hfCuadro === 1) latido();
  });
})();
