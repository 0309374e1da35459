#pragma once

#include <cstddef>

#include "rapidjson/document.h"

namespace velnorzui {

// Reads a screen document: a NUL-terminated text (it ends at its first NUL byte) with an object or
// array root and nothing but white space after it. Any other text leaves `document` null; the
// reason is not kept. Documents come from anyone who publishes them, so the text may be hostile:
//
// - Nesting depth costs heap, not stack: the parser works iteratively.
// - A number that no double can hold, either too large or so small that it is not zero but rounds
//   to zero, makes the text unreadable. So does a number whose written exponent is too large
//   for the parser to count with (even 0e-9999999999). Checking these before the parser sees
//   them keeps its number reading safe; every other text gives the same document as a plain
//   `Parse` with default flags.
//
// Returns whether the text was read; `document` is replaced either way.
bool parseDocument(const char* text, rapidjson::Document& document);

// True when the number written at `text` (a JSON number token of `length` characters, already
// known to be well formed) is one the parser may read: finite and, unless every digit is zero,
// not rounded to zero.
bool isReadableNumber(const char* text, std::size_t length);

}  // namespace velnorzui
