// Dates as the agency page shows and reads them: day first, Spanish style
// (31/12/2026), whatever the system's language; kept in the data as
// "aaaa-mm-dd". No DOM here.

const ISO = /^(\d{4})-(\d{2})-(\d{2})$/;
const ESCRITA = /^\s*(\d{1,2})\s*[/.-]\s*(\d{1,2})\s*[/.-]\s*(\d{4})\s*$/;

function existe(anio, mes, dia) {
  if (mes < 1 || mes > 12 || dia < 1) return false;
  const dias = new Date(Date.UTC(anio, mes, 0)).getUTCDate();
  return dia <= dias;
}

const dos = (n) => String(n).padStart(2, "0");

// "31/12/2026" from "2026-12-31"; any other text is shown as it came.
export function mostrarFecha(guardada) {
  if (typeof guardada !== "string") return "";
  const m = ISO.exec(guardada);
  if (!m || !existe(Number(m[1]), Number(m[2]), Number(m[3]))) return guardada;
  return `${m[3]}/${m[2]}/${m[1]}`;
}

// "2026-12-31" from what the user typed, day first ("31/12/2026",
// "1-2-2027", "31.12.2026"); "" for an empty field; null when it is no
// real date.
export function leerFecha(escrita) {
  if (typeof escrita !== "string" || !escrita.trim()) return "";
  const m = ESCRITA.exec(escrita);
  if (!m) return null;
  const [dia, mes, anio] = [Number(m[1]), Number(m[2]), Number(m[3])];
  if (!existe(anio, mes, dia)) return null;
  return `${anio}-${dos(mes)}-${dos(dia)}`;
}

// Why a typed date cannot be kept, in a sentence for the user; null when
// leerFecha takes it. A date written right that does not exist (31/02/2027)
// is named as such, not as a format error.
export function problemaFecha(escrita) {
  if (leerFecha(escrita) !== null) return null;
  const m = ESCRITA.exec(escrita);
  if (!m) return "Escribe la entrega como día/mes/año, por ejemplo 31/12/2026.";
  return `El ${m[1].padStart(2, "0")}/${m[2].padStart(2, "0")}/${m[3]} no existe: revisa el día y el mes.`;
}
