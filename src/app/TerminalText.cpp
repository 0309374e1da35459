/*
 * Turns outside text into printable text and strips the user part from URLs. forTerminal walks the
 * bytes once: ASCII is decided on the spot, while a higher byte goes to sequenceLength, whose
 * result tells whether to copy the sequence, escape its code point or escape the single byte.
 * withoutCredentials works on its own and escapes nothing, so printing a URL takes both calls.
 */
#include "app/TerminalText.h"

#include <cstdio>

namespace velnorzui {

namespace {

std::string byteEscape(unsigned byte) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    return escaped;
}

std::string codePointEscape(unsigned codePoint) {
    char escaped[12];
    std::snprintf(escaped, sizeof escaped, "\\u%04X", codePoint);
    return escaped;
}

// The length of the valid UTF-8 sequence at `text[at]`, or 0 when none starts there.
std::size_t sequenceLength(const std::string& text, std::size_t at, unsigned& codePoint) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    unsigned smallest = 0;
    // Leads 0xC0 and 0xC1 could encode nothing but overlong ASCII, and those above 0xF4 go past
    // U+10FFFF, so none of them is accepted.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1Fu;
        smallest = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0Fu;
        smallest = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07u;
        smallest = 0x10000;
    } else {
        return 0;
    }
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) {
            return 0;
        }
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    // `smallest` rejects overlong forms: E0 80 AF decodes to 0x2F, below 0x800. UTF-16 surrogates
    // are refused too.
    if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return 0;
    }
    return length;
}

}  // namespace

std::string forTerminal(const std::string& text) {
    std::string shown;
    shown.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x20 || byte == 0x7F) {
            shown += byteEscape(byte);
            ++at;
            continue;
        }
        if (byte < 0x80) {
            shown += text[at];
            ++at;
            continue;
        }
        unsigned codePoint = 0;
        const std::size_t length = sequenceLength(text, at, codePoint);
        if (length == 0) {
            // Just one byte is consumed, so the rest is examined again: E2 82 41 comes out as
            // \xE2\x82A.
            shown += byteEscape(byte);
            ++at;
        } else if (codePoint >= 0x80 && codePoint <= 0x9F) {
            shown += codePointEscape(codePoint);
            at += length;
        } else {
            shown.append(text, at, length);
            at += length;
        }
    }
    return shown;
}

std::string withoutCredentials(const std::string& url) {
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos) {
        return url;
    }
    const std::size_t start = scheme + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    // Searching back from the authority's end takes the last '@', so me:p@w@host leaves host,
    // while an '@' in the path is not considered.
    const std::size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end - 1);
    if (at == std::string::npos || at < start) {
        return url;
    }
    return url.substr(0, start) + url.substr(at + 1);
}

}  // namespace velnorzui
