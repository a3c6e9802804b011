// The cards' badges: their initials, their colour, and the only pictures a
// badge may hold (our own mark and a connection's data URL, never a path to
// a logo we do not ship).
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { test } from "node:test";

import { dibujoDeInsignia, iniciales, tono } from "../../resources/editor/comun/insignia.js";

test("initials: two words give their first letters, a camel-cased word its humps, one word two letters", () => {
  // What follows " · " or "(" only qualifies the name.
  const casos = [["Claude Code", "CC"], ["Codex · ChatGPT", "Co"], ["Claude (app)", "Cl"], ["(beta)", "Be"], ["fal.ai", "FA"],
    ["HyperFrames", "HF"], ["ElevenLabs", "EL"], ["Codex", "Co"], ["fal", "Fa"], ["  ñandú  ", "Ña"], ["3D Studio", "3S"],
    ["x", "X"], ["", "?"], ["  ·  ", "?"], [null, "?"], [undefined, "?"]];
  for (const [nombre, esperado] of casos) assert.equal(iniciales(nombre), esperado, String(nombre));
});

test("a name has one colour whatever its case and blanks, and names differ", () => {
  assert.equal(tono("Claude Code"), tono("  claude code "));
  assert.equal(tono("Codex · ChatGPT"), tono("Codex"));
  for (const nombre of ["Claude Code", "Codex", "", null]) {
    const t = tono(nombre);
    assert.ok(Number.isInteger(t) && t >= 0 && t < 360, `${nombre}: ${t}`);
  }
  const tonos = new Set(["Claude Code", "Codex", "Gemini CLI", "Cursor", "VS Code", "OpenCode"].map(tono));
  assert.equal(tonos.size, 6);
});

test("a badge holds only our own mark or an image data URL", () => {
  const casos = [["logos/sorvenia.svg", "../logos/sorvenia.svg"], ["logos/claude.png", ""], ["logos/gemini.png", ""],
    ["data:image/png;base64,iVBORw0KGgo=", "data:image/png;base64,iVBORw0KGgo="],
    ["data:image/svg+xml;base64,PHN2Zy8+", "data:image/svg+xml;base64,PHN2Zy8+"],
    ["data:text/html;base64,PGI+", ""], ["data:image/png;base64,AA\" onerror=\"x", ""], ["https://x.test/logo.png", ""],
    ["../logos/sorvenia.svg", ""], ["", ""], [7, ""], [null, ""]];
  for (const [ruta, esperado] of casos) assert.equal(dibujoDeInsignia(ruta), esperado, String(ruta));
  // Our own mark is there to load, from the page folder one below.
  const marca = new URL("../../resources/editor/inicio/" + dibujoDeInsignia("logos/sorvenia.svg"), import.meta.url);
  assert.ok(existsSync(marca), marca.pathname);
});
