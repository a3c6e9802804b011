#pragma once
// The script that sets a recorded page to one frame's time.

#include <string>

namespace sorvenia {

// An async function body that pauses every animation of the document at
// `ms` milliseconds, puts the elements revealed on scroll in their revealed
// state, and returns 1. The number is written without the locale (a decimal
// comma would break the script).
std::string guionTiempo(double ms);

// An async function body that returns the active interval of every
// animation of the document, [delay, end] in milliseconds (end null: it
// never ends), once the page has been set to its first frame's time; or
// null when something else may move in it over time: media, pictures
// (an animated one plays on its own), frames, canvases, SVG animation, an
// animation on another timeline, or one that shows or hides elements
// (which could start animations not yet listed).
std::string guionTramos();

}  // namespace sorvenia
