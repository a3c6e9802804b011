// What the export button says while a mesa is recorded as a video. Native
// code reports {preparando} until the first frame is taken, then
// {fraccion} after the frames; the last frame taken leaves the encoder
// finishing and the file being written. Pure: nothing here touches the DOM.

export const TEXTO_PREPARANDO_VIDEO = "Preparando el vídeo…";
export const TEXTO_GUARDANDO_VIDEO = "Guardando el vídeo…";

// The button's text for a progress report; "" for any other report (the
// end of the recording, or something unexpected).
export function textoProgresoVideo(dato) {
  if (!dato || typeof dato !== "object") return "";
  if (dato.preparando === true) return TEXTO_PREPARANDO_VIDEO;
  if (typeof dato.fraccion !== "number" || !Number.isFinite(dato.fraccion)) return "";
  // Native code sends whole percents (0.29): rounded, not cut, so that
  // 0.29 × 100 = 28.999… still reads 29.
  const porcentaje = Math.round(Math.min(1, Math.max(0, dato.fraccion)) * 100);
  return porcentaje >= 100 ? TEXTO_GUARDANDO_VIDEO : `Vídeo ${porcentaje} %`;
}
