// Stand-in player for the video studio's tests, listening as the real tool
// does: no host given (every interface), from the given port on, moving up
// to nine ports on when one is taken; then it prints its
// "Player    http://localhost:N" line. Every request gets 200 with a page
// naming the player and the path it saw in "x-ruta", or 503 for the first
// $SORVENIA_REPRODUCTOR_ESPERA seconds. $SORVENIA_REPRODUCTOR_ANUNCIA: the
// port it prints instead of its own.
import { createServer } from "node:http";

const inicio = Number(process.argv[2]);
const listoEn = Date.now() + Number(process.env.SORVENIA_REPRODUCTOR_ESPERA || 0) * 1000;
const servidor = createServer((peticion, respuesta) => {
  const listo = Date.now() >= listoEn;
  respuesta.writeHead(listo ? 200 : 503, { "content-type": "text/html", "x-ruta": peticion.url });
  respuesta.end(listo ? "<!doctype html><title>reproductor</title>" : "");
});
// Each attempt takes its own handlers off when the other fires: a handler
// of a failed attempt left on would also answer the next attempt's
// "listening" and announce the port that was taken.
const escuchar = (puerto) => {
  const alFallar = (error) => {
    servidor.off("listening", alEscuchar);
    if (error.code === "EADDRINUSE" && puerto < inicio + 9) return escuchar(puerto + 1);
    console.error(`No free port found in [${inicio}, ${inicio + 9}]`);
    process.exit(1);
  };
  const alEscuchar = () => {
    servidor.off("error", alFallar);
    if (puerto !== inicio) console.log(`  Port ${inicio} is in use, using ${puerto} instead`);
    console.log(`  Player    http://localhost:${process.env.SORVENIA_REPRODUCTOR_ANUNCIA || puerto}\n`);
  };
  servidor.once("error", alFallar);
  servidor.once("listening", alEscuchar);
  servidor.listen(puerto);
};
escuchar(inicio);
