/*
 * Rebuilds byte strings for JSON, for a terminal or for a byte limit, using GLib to recognise
 * UTF-8. The decoding helper reports undecodable bytes as length 0, and the two rewriting loops
 * then consume exactly one byte, so they always advance and pick up again at the next valid
 * sequence. Cutting to a limit needs no decoding.
 */
#include "publish/PrintableText.h"

#include <glib.h>

namespace velnorzui::publish {

namespace {

// The code point starting at `at` and its length in bytes, or a length of 0 when the bytes there
// are not a valid UTF-8 sequence.
struct CodePoint {
    gunichar value = 0;
    size_t length = 0;
};

CodePoint codePointAt(const std::string& text, size_t at) {
    const gssize left = static_cast<gssize>(text.size() - at);
    const gunichar value = g_utf8_get_char_validated(text.data() + at, left);
    if (value == static_cast<gunichar>(-1) || value == static_cast<gunichar>(-2) ||
        (value == 0 && text[at] != '\0')) {
        return {};
    }
    if (value == 0) {
        return {0, 1};
    }
    const char* next = g_utf8_next_char(text.data() + at);
    return {value, static_cast<size_t>(next - (text.data() + at))};
}

// "\\x1B" for 0x1B, "\\u{9B}" for U+009B.
std::string hexEscape(bool codePoint, unsigned value) {
    // Two digits are written, so the value has to be below 0x100; callers pass a single byte or a
    // control code point of at most U+009F.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escape = codePoint ? "\\u{" : "\\x";
    escape += kHex[(value >> 4) & 0x0F];
    escape += kHex[value & 0x0F];
    return codePoint ? escape + "}" : escape;
}

}  // namespace

size_t utf8SequenceAt(const std::string& text, size_t at) {
    return codePointAt(text, at).length;
}

std::string validUtf8(const std::string& text) {
    std::string valid;
    valid.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const CodePoint point = codePointAt(text, at);
        if (point.length == 0) {
            valid += "\xEF\xBF\xBD";
            ++at;
        } else {
            valid.append(text, at, point.length);
            at += point.length;
        }
    }
    return valid;
}

std::string escapedForTerminal(const std::string& text) {
    std::string printable;
    printable.reserve(text.size());
    for (size_t at = 0; at < text.size();) {
        const CodePoint point = codePointAt(text, at);
        if (point.length == 0) {
            printable += hexEscape(false, static_cast<unsigned char>(text[at]));
            ++at;
            continue;
        }
        const gunichar value = point.value;
        if (value == '\n') {
            printable += "\\n";
        } else if (value == '\r') {
            printable += "\\r";
        } else if (value == '\t') {
            printable += "\\t";
        } else if (value == 0x1B) {
            printable += "\\e";
        } else if (value == '\\') {
            // Doubled so that escapes stay unambiguous: a name that really holds a backslash and
            // an n shows two backslashes, a newline only one.
            printable += "\\\\";
        } else if (value < 0x20 || value == 0x7F) {
            printable += hexEscape(false, value);
        } else if (value >= 0x80 && value <= 0x9F) {
            // The braces tell the code point U+009B, two bytes in the text, from a stray byte
            // 0x9B.
            printable += hexEscape(true, value);
        } else {
            printable.append(text, at, point.length);
        }
        at += point.length;
    }
    return printable;
}

std::string utf8Prefix(const std::string& text, size_t bytes) {
    if (text.size() <= bytes) {
        return text;
    }
    size_t end = bytes;
    // text[end] is the first byte left out; if it is a continuation byte (10xxxxxx), the cut would
    // split a sequence. For 61 C3 A9 and a limit of 2, A9 moves the end back to 1, leaving "a".
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

}  // namespace velnorzui::publish
