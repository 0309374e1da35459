#pragma once

#include <cstddef>
#include <string>

namespace velnorzui::publish {

// Names read from the source tree are bytes someone else chose. These make them fit where they go:
// a JSON document (valid UTF-8), a terminal (no control characters) or a file name (a byte limit).

// The text with every byte that is not part of a valid UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(const std::string& text);

// The text as a line on a terminal may show it: C0 controls, DEL and C1 controls (U+0080-U+009F)
// become \n, \r, \t, \e or \xNN / \u{NN}, a backslash becomes "\\", and bytes that are not UTF-8
// become \xNN; everything else is kept.
std::string escapedForTerminal(const std::string& text);

// The length in bytes of the valid UTF-8 sequence at `at`, or 0 when the bytes there are not one.
size_t utf8SequenceAt(const std::string& text, size_t at);

// The longest start of the text no longer than `bytes` that does not end inside a UTF-8 sequence.
std::string utf8Prefix(const std::string& text, size_t bytes);

}  // namespace velnorzui::publish
