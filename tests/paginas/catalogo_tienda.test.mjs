// The store page's reading of the account's catalogue
// (resources/editor/tienda/catalogo.js): the account owns its shape, so the
// page keeps what it can draw and drops the rest.
import { test } from "node:test";
import assert from "node:assert/strict";

import { dominiosPropios, elegida, esDominio, precio, secciones } from "../../resources/editor/tienda/catalogo.js";

test("sections: the account's own first, malformed entries left out", () => {
  const tienda = {
    secciones: [
      { id: "hosting", nombre: "Hosting", productos: [
        { id: "web", nombre: "Hosting Web", precio: 5, periodo: "mes", ir: "/panel/comprar.php?producto=web" },
        { id: "fuera", nombre: "Fuera del panel", precio: 1, ir: "https://otra.example/" },
        { id: "sin-nombre", precio: 1, ir: "/panel/x" },
        "basura",
      ] },
      { id: "mio", nombre: "Otra mía", productos: [] },
      { id: "hosting", nombre: "Repetida", productos: [] },
      { nombre: "Sin id" },
      null,
    ],
  };
  const lista = secciones(tienda);
  assert.deepEqual(lista.map((s) => s.id), ["mio", "hosting"]);
  assert.deepEqual(lista[1].productos, [{ id: "web", nombre: "Hosting Web", precio: "5 € / mes", ir: "/panel/comprar.php?producto=web" }]);
  for (const raro of [null, [], "x", { secciones: "no" }]) assert.deepEqual(secciones(raro).map((s) => s.id), ["mio"]);
});

test("prices and the section shown", () => {
  const casos = [
    [{ precio: 5, periodo: "mes" }, "5 € / mes"],
    [{ precio: 9.5, periodo: "año" }, "9,50 € / año"],
    [{ precio: 12 }, "12 €"],
    [{ precio: "5" }, ""],
    [{ precio: Infinity }, ""],
  ];
  for (const [p, esperado] of casos) assert.equal(precio(p), esperado, JSON.stringify(p));
  const lista = secciones({ secciones: [{ id: "hosting", nombre: "Hosting", productos: [] }] });
  assert.equal(elegida(lista, "hosting"), "hosting");
  assert.equal(elegida(lista, "vps"), "mio");
  assert.equal(elegida(lista, undefined), "mio");
});

test("the customer's domains beside the catalogue, and which open in the browser", () => {
  const tienda = { dominios: [
    { dominio: "mi-web.example", plan: "Hosting Web" }, "barberia.es", { dominio: "mi-web.example", plan: "Otra vez" },
    { dominio: "" }, { plan: "Sin dominio" }, 7, null, { dominio: "<b>raro</b>", plan: 3 },
  ] };
  assert.deepEqual(dominiosPropios(tienda), [
    { dominio: "mi-web.example", detalle: "Hosting Web" }, { dominio: "barberia.es", detalle: "" },
    { dominio: "<b>raro</b>", detalle: "" },
  ]);
  for (const raro of [null, [], { dominios: "x" }, { secciones: [] }]) assert.deepEqual(dominiosPropios(raro), []);
  const dominios = [["mi-web.es", true], ["a.b.example", true], ["Mi-Web.es", false], ["localhost", false],
    ["-mal.es", false], ["mal-.es", false], ["con_guion.es", false], ["x.e", false], ["<b>raro</b>", false]];
  for (const [d, bien] of dominios) assert.equal(esDominio(d), bien, d);
});
