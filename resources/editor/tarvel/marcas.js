// Where the page's time goes while it opens a design: named moments in the
// page's performance timeline, read from outside by a benchmark. Native code
// asks for them only when it keeps notes of its own steps; otherwise nothing
// is noted.

let activas = false;

export function activarMarcas(si) {
  activas = si === true;
}

// Notes that `paso` happens now.
export function marcar(paso) {
  if (activas) performance.mark(paso);
}

// Notes when the page's next frame starts (its callbacks run before its
// style, layout and painting) as «`paso`: empezado», and when it has been
// painted (a task queued from those callbacks runs after it) as «`paso`:
// pintado». `despues`, if given, runs then.
export function marcarCuadro(paso, despues = null) {
  if (!activas) return;
  requestAnimationFrame(() => {
    marcar(`${paso}: empezado`);
    setTimeout(() => {
      marcar(`${paso}: pintado`);
      if (despues) despues();
    }, 0);
  });
}

// Notes `paso` once every promise `promesas` gives has settled.
export function marcarAlTerminar(paso, promesas) {
  if (activas) Promise.allSettled(promesas()).then(() => marcar(paso));
}
