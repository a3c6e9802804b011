#pragma once
// A cheap look at how a JSON text is made before it is parsed or after it
// is written: outside bytes nested deeper than a reader expects are refused
// before a recursive parser (or code walking its result) can exhaust the
// stack, and a writer checks that its reader will take what it writes.

#include <cstddef>
#include <string_view>

namespace sorvenia {

// Whether `texto` opens more than `maximo` arrays and objects at once,
// counting brackets outside strings. Only meaningful for valid JSON, which
// is all that matters: anything else is refused by the parser anyway.
bool anidacionExcede(std::string_view texto, std::size_t maximo);

// Whether `texto` holds more than `maximo` values (arrays, objects and
// scalars at any depth, the outermost included; keys are not values), as
// JsonAcotado counts them: one for the text, one more for each comma
// outside strings, and one for the first element of each array or object
// that has any. Only meaningful for valid JSON.
bool valoresExceden(std::string_view texto, std::size_t maximo);

}  // namespace sorvenia
