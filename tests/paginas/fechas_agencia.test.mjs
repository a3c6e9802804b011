// The agency page's dates: typed and shown day first whatever the system's
// language, stored as year-month-day; impossible dates are refused.
import { test } from "node:test";
import assert from "node:assert/strict";

import { leerFecha, mostrarFecha, problemaFecha } from "../../resources/editor/agencia/fechas.js";

test("lo escrito, día primero", () => {
  const casos = [
    ["31/12/2026", "2026-12-31"],
    ["1/2/2027", "2027-02-01"],
    [" 05-03-2026 ", "2026-03-05"],
    ["29.02.2028", "2028-02-29"],
    ["", ""],
    ["   ", ""],
    ["29/02/2027", null],
    ["31/04/2026", null],
    ["12/31/2026", null],
    ["2026-12-31", null],
    ["31/12/26", null],
    ["mañana", null],
    [undefined, ""],
  ];
  for (const [escrita, esperada] of casos) assert.equal(leerFecha(escrita), esperada, String(escrita));
});

test("lo guardado, mostrado día primero", () => {
  const casos = [
    ["2026-12-31", "31/12/2026"],
    ["2027-02-01", "01/02/2027"],
    ["2027-02-30", "2027-02-30"],
    ["otra cosa", "otra cosa"],
    [null, ""],
  ];
  for (const [guardada, esperada] of casos) assert.equal(mostrarFecha(guardada), esperada, String(guardada));
  for (const fecha of ["2026-01-09", "2028-02-29"]) assert.equal(leerFecha(mostrarFecha(fecha)), fecha);
});

test("una fecha que no existe se nombra como tal, no como un formato mal escrito", () => {
  const casos = [
    ["31/12/2026", null],
    ["", null],
    ["31/02/2027", "El 31/02/2027 no existe: revisa el día y el mes."],
    ["29.2.2027", "El 29/02/2027 no existe: revisa el día y el mes."],
    ["12/31/2026", "El 12/31/2026 no existe: revisa el día y el mes."],
    ["mañana", "Escribe la entrega como día/mes/año, por ejemplo 31/12/2026."],
    ["31/12/26", "Escribe la entrega como día/mes/año, por ejemplo 31/12/2026."],
  ];
  for (const [escrita, esperada] of casos) assert.equal(problemaFecha(escrita), esperada, escrita);
});
