#pragma once

#include <string>

namespace velnorzui::printable {

// `text` as it may go to a terminal: every control character (C0, DEL, C1) and every byte that is
// not part of valid UTF-8 written as an escape ("\x1b", "\u009b"), and the backslash doubled, so
// that no outside text can move the cursor, forge a line or set the terminal's title. Printable
// text of any script passes unchanged.
std::string escapeControls(const std::string& text);

// `url` without the user name and password of its authority ("http://me:pw@host/x" gives
// "http://host/x"); any other text unchanged.
std::string withoutCredentials(const std::string& url);

// Both: a URL or path from outside, ready to print.
std::string printable(const std::string& text);

}  // namespace velnorzui::printable
