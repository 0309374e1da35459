#include "publish/Naming.h"

#include <cctype>

namespace velnorzui::publish {

namespace {

bool isUrlSafe(unsigned char c) {
    return (c < 0x80 && std::isalnum(c)) || c == '-' || c == '_';
}

}  // namespace

std::string captionFromStem(const std::string& stem) {
    std::string caption;
    for (char c : stem) {
        caption += (c == '-' || c == '_') ? ' ' : c;
    }
    if (!caption.empty()) {
        caption[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(caption[0])));
    }
    return caption;
}

std::string urlSafeStem(const std::string& stem) {
    std::string id;
    for (char c : stem) {
        id += isUrlSafe(static_cast<unsigned char>(c)) ? c : '-';
    }
    return id.empty() ? "picture" : id;
}

bool isAcceptableSourceName(const std::string& name) {
    if (name.empty() || name[0] == '.' || name.find("..") != std::string::npos) {
        return false;
    }
    for (char c : name) {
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
    for (int suffix = 2; _used.count(name) != 0; ++suffix) {
        name = base + "-" + std::to_string(suffix);
    }
    _used.insert(name);
    return name;
}

}  // namespace velnorzui::publish
