// The lid → mesa index of the editor: what it answers after a mesa's set is
// replaced, a mesa goes, a lid sits in two mesas at once, and the "in use"
// set built on it for handing out new lids.
import assert from "node:assert/strict";
import { test } from "node:test";

import { IndiceLids, lidsEnUso } from "../../resources/editor/tarvel/indice_lids.js";

function indiceDe(mesas) {
  const indice = new IndiceLids();
  for (const [id, lids] of Object.entries(mesas)) indice.fijar(id, lids);
  return indice;
}

test("a mesa's new set replaces the old one: lids it lost are found nowhere, lids it gained are found in it", () => {
  const indice = indiceDe({ m1: ["a", "b"], m2: ["c"] });
  indice.fijar("m1", ["b", "d"]);
  assert.deepEqual(indice.mesasDe("a"), []);
  assert.deepEqual(indice.mesasDe("b"), ["m1"]);
  assert.deepEqual(indice.mesasDe("d"), ["m1"]);
  assert.deepEqual(indice.mesasDe("c"), ["m2"]);
  assert.deepEqual([...indice.lidsDe("m1")].sort(), ["b", "d"]);
});

test("a mesa that goes takes its lids, and only its own, with it", () => {
  const indice = indiceDe({ m1: ["a", "x"], m2: ["x", "c"] });
  indice.quitar("m1");
  assert.equal(indice.tiene("m1"), false);
  assert.deepEqual(indice.mesasDe("a"), []);
  assert.deepEqual(indice.mesasDe("x"), ["m2"], "a lid two mesas hold stays with the other");
  indice.quitar("m1");  // twice: nothing happens
  indice.quitar("m2");
  assert.equal(indice.donde.size, 0, "no lid is left pointing at a mesa that is gone");
  indice.fijar("m3", ["a"]);
  indice.vaciar();
  assert.deepEqual(indice.mesasDe("a"), []);
});

test("enOtra leaves out the mesas asked to, whoever else holds the lid", () => {
  const indice = indiceDe({ m1: ["a", "x"], m2: ["x"] });
  const casos = [
    ["a", [], true],
    ["a", ["m1"], false],
    ["x", ["m1"], true],
    ["x", ["m1", "m2"], false],
    ["nadie", [], false],
  ];
  for (const [lid, fuera, esperado] of casos) assert.equal(indice.enOtra(lid, new Set(fuera)), esperado, `${lid} fuera de ${fuera}`);
});

test("the in-use set: the index without the mesas being changed, plus their documents as read, plus what is handed out", () => {
  const indice = indiceDe({ m1: ["a", "b"], m2: ["c"], m3: ["d"] });
  // m2 is being changed: its stored entry ("c") no longer counts, its
  // document now holds "e".
  const usados = lidsEnUso(indice, new Set(["m2", "m3"]), [new Set(["e"])]);
  assert.deepEqual(["a", "b", "c", "d", "e"].map((l) => usados.has(l)), [true, true, false, false, true]);
  usados.add("f");
  assert.equal(usados.has("f"), true);
  usados.delete("a");
  assert.equal(usados.has("a"), false, "a lid given back may be used again");
  usados.add("a");
  assert.equal(usados.has("a"), true);
  usados.delete("e");
  assert.equal(usados.has("e"), false);
  assert.deepEqual(indice.mesasDe("a"), ["m1"], "the index itself is not changed by the set");
});
