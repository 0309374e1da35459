#pragma once

#include <string>

namespace velnorzui {

// Outside text (an argument, a URL, a file name) made safe to print on a terminal: every control
// character (C0, DEL, and C1 such as U+009B, which some terminals take as the start of a command)
// and every byte that is not part of valid UTF-8 is shown escaped ("\x1B", "\u009B", "\xFF"), so
// what is printed cannot move the cursor, forge a line or set the window's title. Printable text
// of any script stays as it is.
std::string forTerminal(const std::string& text);

// `url` without the user name and password of its authority ("http://me:pw@host/x" gives
// "http://host/x"), for anything printed or shown. Text without "scheme://" is returned as it is.
std::string withoutCredentials(const std::string& url);

}  // namespace velnorzui
