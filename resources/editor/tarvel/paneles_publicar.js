// Exporting and publishing from the top bar: the export menu, the publish
// menu with its destinations, the domain search and the hosting pack, and
// publishing on one of the customer's VPS servers. Its methods are the
// panels' own (paneles.js).

import { avisar, quitarAviso } from "../comun/avisos.js";
import { abrirDialogo } from "../comun/dialogo.js";
import { opcion } from "./menus_paneles.js";
import { TEXTO_BUSCANDO_IAS } from "./chat.js";
import { el, enviar, vaciar } from "./utiles.js";

const ESPERA_RESPUESTA = 60000;

// Native code refuses with the same sentence.
export const TEXTO_SIN_CLAUDE_VPS = "Para publicar en tu VPS hace falta Claude Code instalado y con la sesión iniciada. Instálalo, o inicia su sesión desde el chat, y vuelve a publicar.";

export class PublicarPaneles {
  mesaElegida() {
    const sel = this.editor.seleccion;
    return (sel && this.editor.mesa(sel.mesa)) || this.lienzo.mesaVisible() || null;
  }

  // Exports and publishing overlap with other work: each kind runs one at
  // a time until its answer (or a minute) has passed.
  reservar(clave) {
    const desde = this.ocupado[clave];
    if (desde && Date.now() - desde < ESPERA_RESPUESTA) {
      avisar("Espera: aún estoy con la anterior.", true);
      return false;
    }
    this.ocupado[clave] = Date.now();
    this.pintar();
    setTimeout(() => { if (this.ocupado[clave] && Date.now() - this.ocupado[clave] >= ESPERA_RESPUESTA) this.soltar(clave); }, ESPERA_RESPUESTA + 50);
    return true;
  }

  soltar(clave) {
    delete this.ocupado[clave];
    this.pintar();
  }

  llenarExportar(caja) {
    const mesa = this.mesaElegida();
    const nombre = mesa ? `«${mesa.nombre}»` : "";
    caja.append(
      opcion("Imagen PNG de la mesa", nombre, () => this.exportar("png"), !mesa),
      opcion("HTML de la mesa", nombre, () => this.exportar("html"), !mesa),
      opcion("Web entera", "Una carpeta con una página por mesa", () => this.exportarWeb(), !this.editor.pagina().mesas.length),
      this.ocupado.video
        ? opcion("Cancelar el vídeo", "Se está grabando", () => enviar({ tipo: "cancelarVideo" }))
        : opcion("Vídeo MP4 de la mesa", "Con sus animaciones", () => this.exportarVideo && this.reservar("video") && this.exportarVideo(mesa), !mesa));
  }

  exportar(formato) {
    const mesa = this.mesaElegida();
    if (!mesa || !this.reservar("exportar")) return;
    this.editor.vaciarCambio();
    enviar({ tipo: "exportar", formato, html: this.editor.fragmento(mesa, formato === "png" ? "captura" : "web"),
      w: mesa.ancho, h: this.editor.altoDe(mesa), nombre: mesa.nombre });
  }

  exportarWeb() {
    if (!this.reservar("exportar")) return;
    this.editor.vaciarCambio();
    enviar({ tipo: "exportarWeb", paginas: this.editor.paginasWeb(), nombre: this.editor.nombre });
  }

  llenarPublicar(caja) {
    const hay = this.editor.pagina().mesas.length > 0;
    caja.append(opcion("Vista previa", "Un enlace temporal para enseñarla", () => this.publicar("previa", 0), !hay));
    const hostings = this.destinos && Array.isArray(this.destinos.hostings) ? this.destinos.hostings : [];
    for (const h of hostings) caja.append(opcion(`En ${h.dominio}`, h.plan ? `Tu plan ${h.plan}` : "Tu hosting", () => this.publicar("hosting", h.id), !hay));
    const vps = this.destinos && Array.isArray(this.destinos.vps) ? this.destinos.vps : [];
    for (const v of vps) caja.append(opcion(`En tu VPS ${v.nombre || v.ip}`, `${v.ip} · con tu dominio o en la IP`, () => this.publicarVPS(v), !hay));
    if (this.previa && this.previa.url) {
      caja.append(opcion("Abrir la vista previa", this.previa.url, () => enviar({ tipo: "enlace", url: this.previa.url })));
    }
    this.llenarDominios(caja, hay);
  }

  // A domain search inside the publish menu: free domains can be bought
  // with the hosting pack, which publishes the design there once paid.
  llenarDominios(caja, hay) {
    const campo = el("input", { type: "search", placeholder: "Busca un dominio para publicarla", "aria-label": "Buscar un dominio" });
    this.listaDominios = el("div", { class: "dominios", role: "list" });
    const buscar = el("form", { class: "buscar-dominio", onsubmit: (e) => {
      e.preventDefault();
      const q = campo.value.trim();
      if (!q) return;
      vaciar(this.listaDominios).append(el("small", { texto: "Buscando…" }));
      enviar({ tipo: "dominios", q });
    } }, campo);
    this.puedeComprar = hay;
    caja.append(buscar, this.listaDominios);
  }

  mostrarDominios(dato) {
    const lista = this.listaDominios;
    if (!lista || !lista.isConnected || !dato || typeof dato !== "object") return;
    vaciar(lista);
    if (typeof dato.error === "string") {
      lista.append(el("small", { texto: dato.error }));
      return;
    }
    const dominios = Array.isArray(dato.dominios) ? dato.dominios.filter((d) => d && typeof d.dominio === "string") : [];
    if (!dominios.length) {
      lista.append(el("small", { texto: "No hay dominios para esa búsqueda." }));
      return;
    }
    const pack = dato.pack && typeof dato.pack === "object" ? dato.pack : null;
    const precio = pack && typeof pack.mes === "number" ? `${pack.plan || "Hosting"} · ${pack.mes} €/mes` : "Con hosting";
    for (const d of dominios) {
      const estado = d.libre === true ? "Libre" : d.libre === false ? "Ocupado" : "";
      if (d.libre === true && pack) {
        lista.append(opcion(`${d.dominio} · ${estado}`, `Contratar: ${precio}`, () => this.comprarPack(d.dominio), !this.puedeComprar));
      } else {
        lista.append(el("div", { class: "dominio", role: "listitem" }, el("span", { texto: d.dominio }), el("small", { texto: estado })));
      }
    }
  }

  comprarPack(dominio) {
    this.editor.vaciarCambio();
    enviar({ tipo: "comprarPack", paginas: this.editor.paginasWeb(), dominio });
  }

  publicar(destino, servicio) {
    if (!this.reservar("publicar")) return;
    this.editor.vaciarCambio();
    enviar({ tipo: "publicar", paginas: this.editor.paginasWeb(), destino, servicio, carpeta: "" });
    // The progress notice lasts as long as the work: the answer replaces it.
    avisar(destino === "hosting" ? "Publicando en tu hosting…" : "Publicando la vista previa…", false, null, "publicando");
  }

  // Publishing on one of the customer's VPS servers: the domain is asked
  // first (none publishes on the IP); the root password only when native
  // code answers "pidePass", and then the same request goes again with it.
  async publicarVPS(v) {
    // The agent that publishes is Claude Code: without it the user learns
    // so before typing a domain for nothing.
    const claude = this.chat.ias.find((i) => i.id === "claude");
    if (this.chat.buscandoIAs) {
      avisar(TEXTO_BUSCANDO_IAS, true);
      return;
    }
    if (!claude || claude.sesion === false) {
      avisar(TEXTO_SIN_CLAUDE_VPS, true);
      return;
    }
    const campo = el("input", { type: "text", id: "vps-dominio", placeholder: "minegocio.es", "aria-label": "Dominio", autocomplete: "off" });
    const ok = await abrirDialogo({ tipo: "vps", titulo: `Publicar en ${v.nombre || v.ip}`, aceptar: "Publicar", cuerpo: campo,
      texto: "Escribe el dominio de la web, o déjalo vacío para publicarla en la IP del VPS." });
    if (!ok) return;
    this.pedidoVPS = { servicio: v.id, ip: v.ip, dominio: campo.value.trim() };
    this.enviarVPS(null);
  }

  enviarVPS(password) {
    if (!this.pedidoVPS) return;
    this.editor.vaciarCambio();
    const mensaje = { tipo: "publicarVPS", ...this.pedidoVPS, paginas: this.editor.paginasWeb() };
    if (password) mensaje.password = password;
    enviar(mensaje);
  }

  async pedirPassVPS() {
    const campo = el("input", { type: "password", id: "vps-password", "aria-label": "Contraseña de root", autocomplete: "off" });
    const ok = await abrirDialogo({ tipo: "vpsPass", titulo: "Contraseña de root del VPS", aceptar: "Entrar", cuerpo: campo,
      texto: "Sorvenia Code la usa una sola vez para instalar su llave en el servidor. No la guarda." });
    if (ok && campo.value) this.enviarVPS(campo.value);
  }

  // The answer to a publication: a preview (`destino` "previa"), which is
  // also what the publish menu offers to open, or the hosting. Its notice
  // replaces the one of the same destination: a preview published again
  // (the hosting pack publishes one) has a new address, and the old one no
  // longer exists.
  publicado(dato, destino = "previa") {
    this.soltar("publicar");
    quitarAviso("publicando");
    if (!dato || typeof dato !== "object") return;
    if (typeof dato.error === "string") {
      avisar(dato.error, true);
      return;
    }
    if (typeof dato.url !== "string" || !dato.url) return;
    if (destino === "previa") {
      this.previa = dato;
      // The preview published on an earlier visit, given again when the
      // design opens: the publish menu offers it, with no notice.
      if (dato.recordada === true) return;
    }
    const paginas = typeof dato.paginas === "number" ? ` (${dato.paginas} ${dato.paginas === 1 ? "página" : "páginas"})` : "";
    avisar(`${dato.dominio ? `Publicada en ${dato.dominio}` : "Vista previa publicada"}${paginas}: ${dato.url}`, false,
      { texto: "Abrir", enlace: true, hacer: () => enviar({ tipo: "enlace", url: dato.url }) }, destino);
  }
}
