/*
 * Builds the two scripts a recording runs in its page. One pins every animation at a given time.
 * The other lists when each animation is active, or returns null when the page can change in ways
 * those timings don't describe.
 */
#include "editor/gui/guion_tiempo.h"

#include <array>
#include <charconv>

namespace sorvenia {

std::string guionTiempo(double ms) {
    std::array<char, 32> numero{};
    // to_chars ignores the locale and writes the shortest form that reads back the same, so 1500.5
    // becomes "1500.5"; should it fail, time 0 is used.
    const auto [fin, error] = std::to_chars(numero.data(), numero.data() + numero.size(), ms);
    const std::string texto = error == std::errc() ? std::string(numero.data(), fin) : "0";
    return "document.getAnimations().forEach(function(a){a.pause();a.currentTime=" + texto +
           "});document.querySelectorAll('.tv-scroll').forEach(function(e){e.classList.add('tv-ya')});return 1;";
}

std::string guionTramos() {
    // The pseudo-elements are checked too, so a url( image on ::before or ::after counts as a
    // picture. An infinite active duration gives a null end.
    return R"(
if (document.querySelector("video,audio,iframe,frame,object,embed,canvas,img,picture,image,animate,animateTransform,"
    + "animateMotion,animateColor,set,marquee")) return null;
const conImagen = (s) => [s.backgroundImage, s.listStyleImage, s.borderImageSource, s.maskImage,
  s.webkitMaskImage, s.content].some((v) => typeof v === "string" && v.includes("url("));
for (const e of document.querySelectorAll("*"))
  if (conImagen(getComputedStyle(e)) || conImagen(getComputedStyle(e, "::before"))
      || conImagen(getComputedStyle(e, "::after"))) return null;
const tramos = [];
for (const a of document.getAnimations()) {
  if (a.timeline !== document.timeline || !a.effect) return null;
  if (a.effect.getKeyframes().some((k) => "display" in k || "contentVisibility" in k)) return null;
  const t = a.effect.getComputedTiming();
  tramos.push([t.delay, Number.isFinite(t.activeDuration) ? t.delay + t.activeDuration : null]);
}
return tramos;
)";
}

}  // namespace sorvenia
