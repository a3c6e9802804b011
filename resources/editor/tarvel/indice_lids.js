// Which mesa holds each data-lid of the file. The editor refreshes a mesa's
// entry whenever that mesa's document is written from, or stored back to,
// its HTML, and drops it when the mesa's view goes; so finding an element
// or checking a new lid costs one lookup, not a walk of every mesa.
// Pure: it never touches the DOM (the editor hands it the lids it read).

export class IndiceLids {
  constructor() {
    this.porMesa = new Map();  // mesa id → Set of its lids
    this.donde = new Map();    // lid → Set of the mesa ids that hold it
  }

  // `lids` (any iterable; a Set is kept as it is) becomes the whole set of
  // mesa `mesaId`. Only the lids that came or went are touched: an edit
  // that keeps a mesa's lids costs one look-up per lid and no allocation.
  fijar(mesaId, lids) {
    const viejos = this.porMesa.get(mesaId);
    const nuevos = lids instanceof Set ? lids : new Set(lids);
    if (viejos) for (const lid of viejos) if (!nuevos.has(lid)) this.soltar(lid, mesaId);
    for (const lid of nuevos) if (!viejos || !viejos.has(lid)) this.tomar(lid, mesaId);
    this.porMesa.set(mesaId, nuevos);
  }

  quitar(mesaId) {
    const propios = this.porMesa.get(mesaId);
    if (!propios) return;
    this.porMesa.delete(mesaId);
    for (const lid of propios) this.soltar(lid, mesaId);
  }

  tomar(lid, mesaId) {
    let mesas = this.donde.get(lid);
    if (!mesas) this.donde.set(lid, (mesas = new Set()));
    mesas.add(mesaId);
  }

  soltar(lid, mesaId) {
    const mesas = this.donde.get(lid);
    if (!mesas) return;
    mesas.delete(mesaId);
    if (!mesas.size) this.donde.delete(lid);
  }

  vaciar() {
    this.porMesa.clear();
    this.donde.clear();
  }

  tiene(mesaId) {
    return this.porMesa.has(mesaId);
  }

  lidsDe(mesaId) {
    return this.porMesa.get(mesaId) || new Set();
  }

  // The mesas that hold `lid`, in no set order (normally one).
  mesasDe(lid) {
    const mesas = this.donde.get(lid);
    return mesas ? [...mesas] : [];
  }

  // Whether a mesa other than those in `fuera` holds `lid`.
  enOtra(lid, fuera) {
    const mesas = this.donde.get(lid);
    if (!mesas) return false;
    for (const m of mesas) if (!fuera.has(m)) return true;
    return false;
  }
}

// A set of the lids in use, for handing out new ones: the index minus the
// mesas in `fuera`, plus `extra` (sets read from those mesas' documents as
// they are now), that can be added to and taken from without copying.
export function lidsEnUso(indice, fuera, extra) {
  const sumados = new Set();
  const quitados = new Set();
  return {
    has: (lid) => sumados.has(lid) ||
      (!quitados.has(lid) && (indice.enOtra(lid, fuera) || extra.some((c) => c.has(lid)))),
    add: (lid) => { sumados.add(lid); quitados.delete(lid); },
    delete: (lid) => { sumados.delete(lid); quitados.add(lid); },
  };
}
