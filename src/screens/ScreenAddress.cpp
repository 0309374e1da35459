/*
 * Turns what a person typed into a document's location or a URL to fetch, or into a few words on
 * why it is neither. The text first loses its view fragment, then is judged by its scheme as a URL
 * or else as a path; a path goes on through the file system and the data folder until the file it
 * names has been read and parsed. A file that exists wins over a URL reading of the same text.
 * Nothing is remembered between calls, and refusals come back as words in the result.
 */
#include "screens/ScreenAddress.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/platform/FileUtils.h"
#include "net/HttpFetch.h"
#include "screens/DataFolder.h"
#include "screens/DataPaths.h"
#include "screens/DocumentParser.h"
#include "screens/ViewLink.h"

namespace velnorzui {

namespace fs = std::filesystem;

namespace {

// [SECTION] Telling URLs from paths ---------------------------------------------------------------

std::string lowercase(std::string text) {
    for (char& c : text) {
        // std::tolower is undefined for negative values, which a plain char can hold for bytes
        // above 0x7f, hence the cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The scheme of "scheme:..." (letters, digits, '+', '-', '.' after a first letter), or empty.
std::string schemeOf(const std::string& argument) {
    const std::size_t colon = argument.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(argument[0]))) {
        return {};
    }
    for (std::size_t i = 1; i < colon; ++i) {
        const auto c = static_cast<unsigned char>(argument[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') {
            return {};
        }
    }
    return argument.substr(0, colon);
}

// C0, DEL, and C1 (U+0080 to U+009F) characters; an argument holding any is refused.
bool hasControlCharacters(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto code = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (code < 0x20 || code == 0x7f || (code == 0xC2 && next >= 0x80 && next <= 0x9F)) {
            return true;
        }
    }
    return false;
}

// Why an http(s) URL cannot be fetched, or empty when it can: a host is required, a port must be
// a number from 1 to 65535, and nothing may be a space or a control character.
std::string urlProblem(const std::string& url, const std::string& scheme) {
    const std::string separator = "://";
    // The scheme is passed as the URL spells it, so its length is where "://" has to begin;
    // "http:/host" fails here.
    if (url.compare(scheme.size(), separator.size(), separator) != 0) {
        return "a URL needs \"" + scheme + "://\" and a host";
    }
    if (!isFetchableUrl(url)) {
        return "a URL may not hold spaces or control characters";
    }
    const std::size_t start = scheme.size() + separator.size();
    const std::size_t end = url.find_first_of("/?#", start);
    std::string authority = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // The user part ends at the last '@' and goes before the port is looked for; otherwise the
    // colon in "me:pw@host" would be taken for the port's.
    const std::size_t at = authority.rfind('@');
    if (at != std::string::npos) {
        authority.erase(0, at + 1);
    }
    std::size_t hostEnd = authority.find(':');
    // An IPv6 host has colons of its own, so in "[::1]:8080" the port's colon is looked for only
    // from the closing bracket on.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t bracket = authority.find(']');
        if (bracket == std::string::npos) {
            return "the URL's host has an unclosed '['";
        }
        hostEnd = authority.find(':', bracket);
    }
    if (hostEnd == 0 || authority.empty()) {
        return "the URL names no host";
    }
    if (hostEnd != std::string::npos) {
        const std::string port = authority.substr(hostEnd + 1);
        // The length and digit tests come before std::stoul, so it neither throws nor overflows:
        // 99999 is the largest value it is given. A colon with nothing after it is refused too.
        if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(port) == 0 || std::stoul(port) > 65535) {
            return "the URL's port \"" + port + "\" is not a number from 1 to 65535";
        }
    }
    return {};
}

// [SECTION] file: URLs --------------------------------------------------------------------------

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The answer is 0 to 15, or -1 for a character that is no hex digit; the caller tells a bad
    // escape by the sign.
    return lower >= 'a' && lower <= 'f' ? lower - 'a' + 10 : -1;
}

// An empty `problem` means `path` holds the decoded absolute path; a refusal leaves `path` empty.
struct FileUrlPath {
    std::string path;
    std::string problem;
};

// The path a "file:" URL of this machine names ("file:///home/me/a.json", "file://localhost/..."
// or "file:/home/me/a.json"), its percent escapes decoded, or why it names none.
FileUrlPath pathOfFileUrl(const std::string& url) {
    std::string rest = url.substr(std::string("file:").size());
    if (rest.compare(0, 2, "//") == 0) {
        const std::size_t slash = rest.find('/', 2);
        const std::string host = rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
        if (!host.empty() && lowercase(host) != "localhost") {
            return {{}, "a file: URL of another machine (\"" + host + "\") is not opened"};
        }
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    if (rest.empty() || rest.front() != '/') {
        return {{}, "a file: URL needs an absolute path (file:///folder/screen.json)"};
    }
    std::string path;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Both digits must lie inside the text, so a trailing "%4" counts as bad. "%20" gives 2 *
        // 16 + 0 = 32, a space, and the index then passes over the two digits.
        const int high = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
        const int low = i + 2 < rest.size() ? hexValue(rest[i + 2]) : -1;
        if (high < 0 || low < 0) {
            return {{}, "the file: URL has a '%' that is not followed by two hex digits"};
        }
        path += static_cast<char>(high * 16 + low);
        i += 2;
    }
    // Checked again after decoding, because "%0A" is harmless text until it becomes a line feed.
    if (hasControlCharacters(path) || path.find('\0') != std::string::npos) {
        return {{}, "its path holds control characters"};
    }
    return {path, {}};
}

// [SECTION] Paths of documents ----------------------------------------------------------------------

std::string dataFolderLocation() {
    return dataFolderDirectory(std::string());
}

// The data folder an absolute path marks with "/./" (as the address field shows a screen opened
// from a document of that folder), when the file really lies inside it.
std::optional<fs::path> markedFolder(const std::string& argument, const fs::path& file) {
    // The first "/./" is the mark: "/home/me/site/./pages/a.json" names the folder
    // "/home/me/site". With the mark at 0 the text before it is empty, so the root is meant.
    const std::size_t mark = argument.find("/./");
    if (argument.empty() || argument.front() != '/' || mark == std::string::npos) {
        return std::nullopt;
    }
    std::error_code error;
    // `file` arrives with its links resolved, and lexically_relative compares names only, so the
    // folder must be resolved as well or a linked folder would not match.
    const fs::path folder = fs::canonical(fs::path(mark == 0 ? "/" : argument.substr(0, mark)), error);
    if (error) {
        return std::nullopt;
    }
    const fs::path relative = file.lexically_relative(folder);
    // A first part ".." means the file lies outside the marked folder, and "." that it is the
    // folder itself; the caller then falls back to the file's parent.
    if (relative.empty() || *relative.begin() == ".." || relative == ".") {
        return std::nullopt;
    }
    return folder;
}

}  // namespace

// Links are resolved before the folders are compared, so a link elsewhere that leads to a file in
// the data folder still gives a "data/" name. When both fields are empty, `readPath` goes on to
// try the name in the data folder.
DocumentFile locateDocumentFile(const std::string& argument) {
    std::error_code error;
    if (!fs::exists(fs::path(argument), error)) {
        return {};
    }
    const fs::path file = fs::canonical(fs::path(argument), error);
    if (error) {
        return {{}, "it cannot be read (" + error.message() + ")"};
    }
    // The program's own data folder keeps its documents' names ("data/<path>") wherever they
    // are named from; any other document's data folder is the folder it sits in.
    const fs::path ownFolder = fs::canonical(fs::path(dataFolderLocation()), error);
    if (!error) {
        if (file == ownFolder) {
            return {{}, "it is the data folder itself, not a screen document in it"};
        }
        const fs::path relative = file.lexically_relative(ownFolder);
        if (!relative.empty() && *relative.begin() != "..") {
            return {kDataFolderPrefix + relative.generic_string(), {}};
        }
    }
    if (fs::is_directory(file, error)) {
        return {{}, "it is not a file"};
    }
    // Without a usable mark, "/home/me/a.json" gets the folder "/home/me" and the relative part
    // "a.json".
    const fs::path folder = markedFolder(argument, file).value_or(file.parent_path());
    return {joinDataLocation(folder.string(), file.lexically_relative(folder).generic_string()), {}};
}

namespace {

// The reason a data file is no screen document to open, or empty when it is one.
std::string screenFileProblem(const std::string& resourceName) {
    // The file is read and parsed in full just to judge it, and the parsed document is dropped;
    // only the reason is kept.
    const DataFile file = readDataFile(resourceName);
    if (file.status == DataFileStatus::Missing) {
        return "there is no such file in the data folder (" +
               dataFolderDirectory(dataFolderOf(resourceName)) + ")";
    }
    if (file.status != DataFileStatus::Read) {
        return std::string("it is ") + describeStatus(file.status);
    }
    rapidjson::Document document;
    ParseFailure failure;
    if (!parseDocument(file.contents.c_str(), document, &failure)) {
        return "it is not a screen document (at byte " + std::to_string(failure.offset) + ": " +
               failure.message + ")";
    }
    return {};
}

ScreenAddressReading refused(const std::string& reason) {
    ScreenAddressReading reading;
    reading.problem = reason;
    return reading;
}

// The view stays empty here; `readScreenAddress` fills it in once the address is accepted.
ScreenAddressReading accepted(ScreenAddress::Kind kind, std::string location) {
    ScreenAddressReading reading;
    reading.address = ScreenAddress{kind, std::move(location), std::nullopt};
    return reading;
}

// "~/..." is the user's home folder, as a shell would have it, unless a file of that name is here.
std::string withHomeFolder(const std::string& path) {
    const char* home = std::getenv("HOME");
    std::error_code error;
    // All of this must hold before the '~' is replaced: HOME is set and absolute, and no file of
    // the literal name exists. With HOME "/home/me", "~/a.json" becomes "/home/me/a.json".
    if (path.rfind("~/", 0) != 0 || home == nullptr || home[0] != '/' || fs::exists(fs::path(path), error)) {
        return path;
    }
    return std::string(home) + path.substr(1);
}

// `argument` must not be empty, since its first character is read. Both callers see to that.
ScreenAddressReading readPath(const std::string& argument) {
    DocumentFile resolved = locateDocumentFile(argument);
    if (!resolved.problem.empty()) {
        return refused(resolved.problem);
    }
    if (resolved.location.empty()) {
        if (!hasDataFolderForm(argument)) {
            return refused(argument.front() == '/'
                               ? "there is no such file"
                               : "it leads outside the data folder (" + dataFolderLocation() + ")");
        }
        // The address field shows a file screen by its resource name.
        const bool isResourceName =
            argument.rfind(kDataFolderPrefix, 0) == 0 &&
            hasDataFolderForm(argument.substr(std::string(kDataFolderPrefix).size())) &&
            screenFileProblem(argument).empty();
        // "pages/a.json" becomes "data/pages/a.json". "data/a.json" is kept when that document
        // reads well, and otherwise means "data/data/a.json", a folder "data" inside the data
        // folder.
        resolved.location = isResourceName ? argument : kDataFolderPrefix + argument;
    }
    const std::string problem = screenFileProblem(resolved.location);
    if (!problem.empty()) {
        return refused(problem);
    }
    return accepted(ScreenAddress::Kind::DataFile, resolved.location);
}

ScreenAddressReading readPlainAddress(const std::string& argument) {
    if (argument.empty()) {
        return refused("an empty name is neither a path nor a URL");
    }
    if (hasControlCharacters(argument)) {
        return refused("it holds control characters");
    }
    const std::string scheme = schemeOf(argument);
    std::error_code error;
    // A file whose name holds a colon, such as "notes:1.json", looks like a URL with a scheme; its
    // existence makes it a path.
    if (!scheme.empty() && !fs::exists(fs::path(argument), error)) {
        const std::string lower = lowercase(scheme);
        if (lower == "file") {
            const FileUrlPath file = pathOfFileUrl(argument);
            if (!file.problem.empty()) {
                return refused(file.problem);
            }
            // A path from a URL skips the home folder step, as it is already absolute.
            return readPath(file.path);
        }
        if (lower != "http" && lower != "https") {
            return refused("\"" + scheme +
                           ":\" is not a scheme velnorzui opens (only http://, https:// and file:// "
                           "URLs, or paths of screen documents)");
        }
        const std::string problem = urlProblem(argument, scheme);
        if (!problem.empty()) {
            return refused(problem);
        }
        return accepted(ScreenAddress::Kind::Url, argument);
    }
    return readPath(withHomeFolder(argument));
}

}  // namespace

ScreenAddressReading readScreenAddress(const std::string& text) {
    const ViewLink link = splitViewLink(text);
    // A shorter address means a view fragment was cut off; without a view its numbers were
    // unusable, and the whole text is refused rather than opened at another place.
    if (link.address.size() != text.size() && !link.view) {
        return refused("its \"#view=\" is not four numbers x,y,w,h with a positive width and height");
    }
    ScreenAddressReading reading = readPlainAddress(link.address);
    if (reading.address) {
        reading.address->view = link.view;
    }
    return reading;
}

std::string shownAddress(const std::string& text) {
    std::string shown = text;
    const std::size_t separator = shown.find("://");
    if (separator != std::string::npos) {
        const std::size_t start = separator + 3;
        const std::size_t end = std::min(shown.find_first_of("/?#", start), shown.size());
        const std::size_t at = shown.rfind('@', end == 0 ? 0 : end - 1);
        if (at != std::string::npos && at >= start && at < end) {
            shown.erase(start, at + 1 - start);
        }
    }
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            c = '?';
        }
    }
    return shown;
}

}  // namespace velnorzui
