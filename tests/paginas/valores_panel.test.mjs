// The design panel shows what the browser computed in the user's words:
// colours as hex, weights and alignments by name, elements by what they are.
import assert from "node:assert/strict";
import { test } from "node:test";

import { colorHex, nombreElemento, nombrePeso, rotuloElemento, valorVisto } from "../../resources/editor/tarvel/valores_panel.js";

test("computed colours read as hex", () => {
  const casos = [
    ["rgb(255, 255, 255)", "#FFFFFF"],
    ["rgb(47, 91, 255)", "#2F5BFF"],
    ["rgba(0, 0, 255, 0.5)", "#0000FF80"],
    ["rgb(0 0 0 / 50%)", "#00000080"],
    ["rgba(0, 0, 0, 0)", "Transparente"],
    ["rgba(10, 20, 30, 1)", "#0A141E"],
    ["#abcdef", "#abcdef"],
    ["currentcolor", "currentcolor"],
  ];
  for (const [entrada, salida] of casos) assert.equal(colorHex(entrada), salida, entrada);
});

test("weights by name, alignments by name, lengths in whole pixels", () => {
  const casos = [
    ["font-weight", "700", "Negrita"],
    ["font-weight", "400", "Normal"],
    ["font-weight", "bold", "Negrita"],
    ["font-weight", "650", "Negrita"],
    ["font-weight", "950", "Negra"],
    ["text-align", "start", "Izquierda"],
    ["text-align", "-webkit-center", "Centro"],
    ["color", "rgb(255, 255, 255)", "#FFFFFF"],
    ["padding", "12.6px 24px", "13px 24px"],
    ["background-color", "rgba(0, 0, 0, 0)", "Transparente"],
  ];
  for (const [propiedad, entrada, salida] of casos) assert.equal(valorVisto(propiedad, entrada), salida, `${propiedad}: ${entrada}`);
  assert.equal(nombrePeso(""), "");
});

test("elements are named by what they are, never by an id", () => {
  assert.equal(nombreElemento("H2"), "Título 2");
  assert.equal(nombreElemento("p"), "Párrafo");
  assert.equal(nombreElemento("custom-thing"), "Elemento");
  // The canvas badge and the chat's steps: what it is and how its text starts.
  const rotulos = [
    ["h1", "Bienvenidos", "Título 1 · Bienvenidos"],
    ["h1", "  Cortes con oficio\n en el centro de Bilbao ", "Título 1 · Cortes con oficio en el…"],
    ["p", "Supercalifragilisticoespialidoso y más", "Párrafo · Supercalifragilisticoespial…"],
    ["img", "", "Imagen"],
    ["section", null, "Sección"],
  ];
  for (const [etiqueta, texto, esperado] of rotulos) assert.equal(rotuloElemento(etiqueta, texto), esperado, texto);
});
