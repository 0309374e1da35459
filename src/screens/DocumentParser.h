#pragma once

#include <cstddef>
#include <string>

#include "rapidjson/document.h"

namespace velnorzui {

// Reads a screen document: a NUL-terminated text (it ends at its first NUL byte) with an object or
// array root and nothing but white space after it. Any other text leaves `document` null; the
// reason is not kept. Documents come from anyone who publishes them, so the text may be hostile:
//
// - Nesting depth costs heap, not stack: the parser works iteratively.
// - A number too large for a double makes the text unreadable. So does a number whose written
//   exponent is too large for the parser to count with (even 0e-9999999999). Checking these
//   before the parser sees them keeps its number reading safe. A number too small for a double
//   reads as zero, as the parser reads it; every other text gives the same document as a plain
//   `Parse` with default flags.
//
// Returns whether the text was read; `document` is replaced either way. When it was not and
// `failure` is given, it says where (a byte offset into the text) and why.
struct ParseFailure {
    std::size_t offset = 0;
    std::string message;
};
bool parseDocument(const char* text, rapidjson::Document& document, ParseFailure* failure = nullptr);

// True when the number written at `text` (a JSON number token of `length` characters, already
// known to be well formed) is one the parser may read: one whose exponent it can count with and
// that is not too large for a double (one too small reads as zero).
bool isReadableNumber(const char* text, std::size_t length);

}  // namespace velnorzui
