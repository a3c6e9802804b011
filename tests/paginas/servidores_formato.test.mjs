// The servers page's pure helpers: sizes, times, remote paths, names with
// control characters and the Base64 of terminal bytes.
import { test } from "node:test";
import assert from "node:assert/strict";
import * as f from "../../resources/editor/servidores/formato.js";

test("sizes and durations read as a person writes them", () => {
  const casos = [[0, "0 B"], [1023, "1023 B"], [1536, "1,5 KB"], [5 * 1024 ** 3, "5,0 GB"], [250 * 1024 ** 2, "250 MB"]];
  for (const [n, texto] of casos) assert.equal(f.bytes(n), texto);
  assert.equal(f.duracion(59), "0 min");
  assert.equal(f.duracion(3 * 3600 + 120), "3 h 2 min");
  assert.equal(f.duracion(2 * 86400 + 5 * 3600), "2 d 5 h");
  assert.equal(f.porcentaje(1, 0), "0 %");
});

test("the guide before a server is chosen: choose one, or how to get one", () => {
  const casos = [
    [[{ id: 7 }], null, "elegir"],
    // A list that came, even with an error beside it, is chosen from.
    [[{ id: 900001, propio: true }], "No se ha podido leer la lista.", "elegir"],
    [[], null, "ninguno"],
    [[], "", "ninguno"],
    [undefined, undefined, "ninguno"],
    [[], "No se ha podido leer la lista.", "sinLista"],
  ];
  for (const [servidores, error, parte] of casos) assert.equal(f.parteGuia(servidores, error), parte, JSON.stringify([servidores, error]));
});

test("remote paths", () => {
  assert.equal(f.padre("/srv/web/"), "/srv");
  assert.equal(f.padre("/srv"), "/");
  assert.equal(f.padre("/"), "/");
});

test("a name's control characters are shown, never acted on", () => {
  const casos = [
    ["victima", "victima"],
    ["a b'c <b>&amp;", "a b'c <b>&amp;"],
    ["ñandú ☃ 😀", "ñandú ☃ 😀"],
    // A line feed and tabs that would forge a row of a line-based listing.
    ["a\nd\t0\t0\t-rw-r--r--\tvictima", "a␊d␉0␉0␉-rw-r--r--␉victima"],
    ["\x00\x01\r\x1b[31mrojo\x1b[0m", "␀␁␍␛[31mrojo␛[0m"],
    ["del\x7f", "del␡"],
    ["c1\x85\x9b", "c1\\u0085\\u009b"],
    // Text that reorders itself or breaks a line without a line feed.
    ["foto\u202egpj.exe", "foto\\u202egpj.exe"],
    ["a\u2028b\u2029c", "a\\u2028b\\u2029c"],
    ["ce\u200bro\ufeff", "ce\\u200bro\\ufeff"],
    [undefined, ""],
  ];
  for (const [nombre, visto] of casos) assert.equal(f.visible(nombre), visto, JSON.stringify(nombre));
});

test("terminal bytes survive Base64 both ways", () => {
  const todos = new Uint8Array(256).map((_, i) => i);
  assert.deepEqual(f.desdeBase64(f.aBase64(todos)), todos);
  const grande = new Uint8Array(200000).map((_, i) => (i * 7) & 0xff);
  assert.deepEqual(f.desdeBase64(f.aBase64(grande)), grande);
  assert.equal(f.teclasBase64("ñ\x03"), Buffer.from("ñ\x03").toString("base64"));
});
