/*
 * Splits an http or https URL into scheme, credentials, host, port, path and query, puts the parts
 * into one spelling and joins them again, so that equal results can serve as one key. Anything
 * without "://" or with another scheme comes back untouched before any of this starts. The helpers
 * are pure text functions that keep no state. Their order matters for the path: escapes are
 * normalised first and dot segments resolved second, because an escaped dot only counts as a dot
 * once it is decoded.
 */
#include "check/DocumentUrl.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <vector>

namespace velnorzui::check {

namespace {

std::string lowerCase(std::string text) {
    for (char& character : text) {
        character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
    }
    return text;
}

// Gives 0 to 15, or -1 for a character that is no hex digit; normalisedEscapes relies on the
// negative value to recognise a malformed escape.
int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    const int lower = std::tolower(static_cast<unsigned char>(digit));
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

bool isUnreserved(unsigned char character) {
    return std::isalnum(character) != 0 || character == '-' || character == '.' || character == '_' ||
           character == '~';
}

// Percent-escapes in one spelling: unreserved characters decoded, the rest with upper-case digits.
std::string normalisedEscapes(const std::string& text) {
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        // An escape needs two characters after the '%', so a cut-off "%4" or a malformed "%zz" is
        // copied through as it stands. Each escape is decoded once: "%2541" stays "%2541", since
        // the '%' it encodes is not unreserved.
        const int high = index + 2 < text.size() && text[index] == '%' ? hexValue(text[index + 1]) : -1;
        const int low = high >= 0 ? hexValue(text[index + 2]) : -1;
        if (low < 0) {
            out += text[index];
            continue;
        }
        const auto decoded = static_cast<unsigned char>(high * 16 + low);
        if (isUnreserved(decoded)) {
            out += static_cast<char>(decoded);
        } else {
            out += '%';
            out += kDigits[high];
            out += kDigits[low];
        }
        index += 2;
    }
    return out;
}

// The path with its "." and ".." segments resolved, as a reference is resolved against a base.
std::string withoutDotSegments(const std::string& path) {
    // Works as a stack: "/a/./b/../c" pushes a, skips ".", pushes b, pops it at ".." and pushes c,
    // giving "/a/c". Empty segments are pushed too, which keeps double and trailing slashes.
    std::vector<std::string> kept;
    std::size_t start = 1;  // after the leading '/'
    bool endsInFolder = false;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string segment = path.substr(start, end - start);
        const bool last = end == path.size();
        if (segment == ".") {
            endsInFolder = last;
        } else if (segment == "..") {
            // A ".." above the root has nothing to pop and is dropped, so "/../a" becomes "/a".
            if (!kept.empty()) {
                kept.pop_back();
            }
            endsInFolder = last;
        } else {
            kept.push_back(segment);
            endsInFolder = false;
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& segment : kept) {
        out += "/" + segment;
    }
    // A final "." or ".." names a folder, so "/a/b/.." must end as "/a/" and not "/a".
    if (endsInFolder || out.empty()) {
        out += "/";
    }
    return out;
}

}  // namespace

std::string normalisedUrl(const std::string& url) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos) {
        return url;
    }
    const std::string scheme = lowerCase(url.substr(0, schemeEnd));
    if (scheme != "http" && scheme != "https") {
        return url;
    }
    std::string rest = url.substr(schemeEnd + 3);
    // The fragment goes first, so that a '/', '?' or '@' inside it cannot be mistaken for a part
    // of the URL.
    rest = rest.substr(0, rest.find('#'));
    const std::size_t authorityEnd = std::min(rest.find_first_of("/?"), rest.size());
    std::string authority = rest.substr(0, authorityEnd);
    std::string pathAndQuery = rest.substr(authorityEnd);

    std::string credentials;
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        credentials = authority.substr(0, at + 1);
        authority.erase(0, at + 1);
    }
    // The port follows the last ':' outside an IPv6 literal's brackets.
    const std::size_t colon = authority.rfind(':');
    // In "[::1]:8080" the last ':' lies after the bracket and starts the port; in "[::1]" it lies
    // before it, so the whole text is the host.
    const std::size_t bracket = authority.rfind(']');
    std::string host = authority;
    std::string port;
    if (colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    // Leading zeros go before the comparison, so "0080" counts as port 80; the last digit stays,
    // leaving "0" for "000".
    while (port.size() > 1 && port[0] == '0') {
        port.erase(0, 1);
    }
    const bool defaultPort = (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
    if (defaultPort) {
        port.clear();
    }

    const std::size_t queryStart = std::min(pathAndQuery.find('?'), pathAndQuery.size());
    std::string path = normalisedEscapes(pathAndQuery.substr(0, queryStart));
    if (path.empty()) {
        path = "/";
    }
    const std::string query = normalisedEscapes(pathAndQuery.substr(queryStart));
    return scheme + "://" + credentials + normalisedEscapes(lowerCase(host)) +
           (port.empty() ? "" : ":" + port) + withoutDotSegments(path) + query;
}

}  // namespace velnorzui::check
