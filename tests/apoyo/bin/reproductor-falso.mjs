// Stand-in player for the video studio's tests: listens on 127.0.0.1 at the
// given port and answers every request with 200, or with 503 for the first
// $SORVENIA_REPRODUCTOR_ESPERA seconds.
import { createServer } from "node:http";

const puerto = Number(process.argv[2]);
const listoEn = Date.now() + Number(process.env.SORVENIA_REPRODUCTOR_ESPERA || 0) * 1000;
createServer((_peticion, respuesta) => {
  const listo = Date.now() >= listoEn;
  respuesta.writeHead(listo ? 200 : 503, { "content-type": "text/html" });
  respuesta.end(listo ? "<!doctype html><title>reproductor</title>" : "");
}).listen(puerto, "127.0.0.1");
