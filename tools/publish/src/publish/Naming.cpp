/*
 * Turns names from the source tree into captions and output names. Both paths pass the stem
 * through validUtf8 first, since the GLib calls after it expect valid UTF-8. UniqueNames builds on
 * urlSafeStem and remembers what it gave out, so one object has to serve all names of a folder.
 */
#include "publish/Naming.h"

#include <glib.h>

#include "publish/PrintableText.h"

namespace velnorzui::publish {

namespace {

// Letters and digits of any script, and the marks that belong to them (accents, vowel signs).
bool isNameCharacter(gunichar c) {
    return g_unichar_isalnum(c) || g_unichar_ismark(c) || c == '-' || c == '_';
}

}  // namespace

std::string captionFromStem(const std::string& stem) {
    std::string caption;
    for (char c : validUtf8(stem)) {
        // Working by bytes cannot split a character, as ASCII values never occur inside a longer
        // UTF-8 sequence.
        caption += (c == '-' || c == '_') ? ' ' : c;
    }
    if (caption.empty()) {
        return caption;
    }
    const char* first = caption.c_str();
    const gunichar title = g_unichar_totitle(g_utf8_get_char(first));
    char encoded[8];
    const gint length = g_unichar_to_utf8(title, encoded);
    // Measured on the old first character, because its title-case form may take a different number
    // of bytes.
    const size_t replaced = static_cast<size_t>(g_utf8_next_char(first) - first);
    return std::string(encoded, static_cast<size_t>(length)) + caption.substr(replaced);
}

std::string urlSafeStem(const std::string& stem) {
    const std::string valid = validUtf8(stem);
    std::string id;
    for (const char* at = valid.c_str(); *at != '\0'; at = g_utf8_next_char(at)) {
        const char* next = g_utf8_next_char(at);
        if (isNameCharacter(g_utf8_get_char(at))) {
            id.append(at, static_cast<size_t>(next - at));
        } else {
            id += '-';
        }
    }
    id = utf8Prefix(id, kLongestOutputName);
    return id.empty() ? "picture" : id;
}

bool isAcceptableSourceName(const std::string& name) {
    if (name.empty() || name[0] == '.' || name.find("..") != std::string::npos) {
        return false;
    }
    for (char c : name) {
        // Where char is signed, bytes of "é" would otherwise be negative and be refused as control
        // characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7F) {
            return false;
        }
    }
    return true;
}

std::string UniqueNames::claim(const std::string& stem) {
    const std::string base = urlSafeStem(stem);
    std::string name = base;
    // "a b" and "a.b" both become "a-b", so the second gets "a-b-2", or "a-b-3" if that is taken
    // too. The number comes after the cut, so a name can exceed kLongestOutputName.
    for (int suffix = 2; _used.count(name) != 0; ++suffix) {
        name = base + "-" + std::to_string(suffix);
    }
    _used.insert(name);
    return name;
}

}  // namespace velnorzui::publish
