/*
 * Makes outside text fit to show on a terminal. printable takes the login out of a URL first and
 * then escapes what is left. escapeControls walks the text by bytes, deals with ASCII itself and
 * asks utf8SequenceAt about bytes from 0x80 up, so a sequence is copied, escaped or skipped over
 * as a whole.
 */
#include "printable/PrintableText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace velnorzui::printable {

namespace {

void appendByteEscape(std::string& out, unsigned char byte) {
    // Exactly enough for a backslash, an x, two digits and the terminator.
    char escape[5];
    std::snprintf(escape, sizeof escape, "\\x%02x", byte);
    out += escape;
}

// The length of the valid UTF-8 sequence at `index` and its code point; 0 when the bytes there
// are not one (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8SequenceAt(const std::string& text, std::size_t index, std::uint32_t& codePoint) {
    const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(index);
    std::size_t length = 0;
    std::uint32_t smallest = 0;
    // 0xc0 and 0xc1 are left out because they could only begin overlong forms.
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        codePoint = lead & 0x1fu;
        smallest = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        codePoint = lead & 0x0fu;
        smallest = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        codePoint = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return 0;
    }
    // Must come before the loop, which reads up to length - 1 bytes past the lead.
    if (index + length > text.size()) {
        return 0;
    }
    for (std::size_t next = 1; next < length; ++next) {
        if ((byte(index + next) & 0xc0u) != 0x80u) {
            return 0;
        }
        codePoint = (codePoint << 6) | (byte(index + next) & 0x3fu);
    }
    const bool surrogate = codePoint >= 0xd800 && codePoint <= 0xdfff;
    // The bytes e0 80 80 decode to 0, below 0x800, so they are overlong; f4 90 80 80 gives
    // 0x110000, past the last code point.
    if (codePoint < smallest || codePoint > 0x10ffff || surrogate) {
        return 0;
    }
    return length;
}

}  // namespace

std::string escapeControls(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size();) {
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byte == '\\') {
            out += "\\\\";
            ++index;
        } else if (byte < 0x20 || byte == 0x7f) {
            appendByteEscape(out, byte);
            ++index;
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++index;
        } else {
            std::uint32_t codePoint = 0;
            const std::size_t length = utf8SequenceAt(text, index, codePoint);
            if (length == 0) {
                // Only one byte is used up, so the next one gets its own try: c3 41 becomes
                // "\xc3A".
                appendByteEscape(out, byte);
                ++index;
            } else if (codePoint <= 0x9f) {
                char escape[7];
                std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(codePoint));
                out += escape;
                index += length;
            } else {
                out.append(text, index, length);
                index += length;
            }
        }
    }
    return out;
}

std::string withoutCredentials(const std::string& url) {
    const std::size_t scheme = url.find("://");
    // A slash, '?' or '#' ahead of "://" means that it sits inside a path or query and starts no
    // authority.
    if (scheme == std::string::npos || url.find_first_of("/?#") < scheme) {
        return url;
    }
    const std::size_t start = scheme + 3;
    const std::size_t end = std::min(url.find_first_of("/?#", start), url.size());
    const std::size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start) {
        return url;
    }
    return url.substr(0, start) + url.substr(at + 1);
}

std::string printable(const std::string& text) {
    return escapeControls(withoutCredentials(text));
}

}  // namespace velnorzui::printable
