/*
 * Turns a pair of site paths, the document that holds the link and the file it names, into the
 * text of a link. `link` strips what the two paths share, climbs out of the rest with "../" and
 * encodes the result last. The two path helpers at the end work on plain text and touch no disk.
 */
#include "publish/SiteLinks.h"

#include <vector>

namespace velnorzui::publish {

namespace {

std::vector<std::string> componentsOf(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty components are dropped, so "a//b/" gives "a" and "b", and an empty path gives an empty
    // list.
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        if (end > start) {
            parts.push_back(path.substr(start, end - start));
        }
        if (slash == std::string::npos) {
            break;
        }
        start = slash + 1;
    }
    return parts;
}

// Site paths hold letters of any script; in a link every byte outside the URL's unreserved ASCII
// characters (and the slashes between components) is percent-encoded.
std::string percentEncoded(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(path.size());
    for (char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || c == '-' || c == '_' || c == '.' || c == '~' ||
                           c == '/';
        if (plain) {
            encoded += c;
        } else {
            encoded += '%';
            // High half first: the byte 0xC3 becomes "%C3".
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

}  // namespace

SiteLinks::SiteLinks(std::string baseUrl) : _baseUrl(std::move(baseUrl)) {
    while (!_baseUrl.empty() && _baseUrl.back() == '/') {
        _baseUrl.pop_back();
    }
}

std::string SiteLinks::link(const std::string& fromDocument, const std::string& target) const {
    if (!_baseUrl.empty()) {
        return _baseUrl + "/" + percentEncoded(target);
    }
    const std::vector<std::string> from = componentsOf(parentOf(fromDocument));
    const std::vector<std::string> to = componentsOf(target);
    size_t common = 0;
    // The target's last component is never counted as shared, so a link keeps a name at its end:
    // from "a/b/index.json" to "a/b" the count stops at 1 and the link is "../b".
    while (common < from.size() && common + 1 < to.size() && from[common] == to[common]) {
        ++common;
    }
    std::string relative;
    for (size_t index = common; index < from.size(); ++index) {
        relative += "../";
    }
    for (size_t index = common; index < to.size(); ++index) {
        relative += to[index];
        if (index + 1 < to.size()) {
            relative += '/';
        }
    }
    // Encoding the joined text is harmless to the "../" steps, as dots and slashes pass through
    // unchanged.
    return percentEncoded(relative);
}

std::string parentOf(const std::string& sitePath) {
    const size_t slash = sitePath.rfind('/');
    return slash == std::string::npos ? std::string() : sitePath.substr(0, slash);
}

std::string joinSitePath(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

}  // namespace velnorzui::publish
