/*
 * Turns the program's arguments into publishing options or one error message. A single pass
 * accepts options before, between or after the two folders and stops at the first fault or request
 * for help. The options are handed over only once the pass has succeeded and exactly two folders
 * were given, so their presence tells success from failure.
 */
#include "publish/PublishOptions.h"

#include <charconv>

#include "publish/OptionArguments.h"

namespace velnorzui::publish {

namespace {

// The error message for --jobs spells this limit out, so the two have to change together.
constexpr unsigned kMostJobs = 1024;

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A URL with a host after the scheme and nothing that would break out of a JSON string or a URL.
bool isUsableBaseUrl(const std::string& url) {
    // The comparison is case-sensitive, so a scheme in capitals is refused.
    const std::string scheme = startsWith(url, "http://")    ? "http://"
                               : startsWith(url, "https://") ? "https://"
                                                             : "";
    // Refuses a bare scheme and one followed directly by a slash, as neither names a host.
    if (scheme.empty() || url.size() == scheme.size() || url[scheme.size()] == '/') {
        return false;
    }
    for (char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        // File paths are appended to this URL, so after a '?' or '#' they would land in the query
        // or fragment. Bytes from 0x80 up pass.
        if (byte <= 0x20 || byte == 0x7F || c == '"' || c == '\\' || c == '?' || c == '#') {
            return false;
        }
    }
    return true;
}

}  // namespace

ParsedCommandLine parsePublishCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    PublishOptions options;
    std::vector<std::string> positional;
    for (size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--help" || argument == "-h") {
            parsed.helpRequested = true;
            return parsed;
        }
        if (isOption(argument, "--base-url")) {
            std::optional<std::string> value = optionValue(arguments, index, "--base-url");
            if (!value || !isUsableBaseUrl(*value)) {
                parsed.error = "--base-url needs an http:// or https:// URL (no query, fragment or spaces)";
                return parsed;
            }
            // Stops at the host at the latest, since the check above made sure that a character
            // other than a slash follows the scheme.
            while (value->back() == '/') {
                value->pop_back();
            }
            options.baseUrl = *value;
        } else if (isOption(argument, "--title")) {
            std::optional<std::string> value = optionValue(arguments, index, "--title");
            if (!value || value->empty()) {
                parsed.error = "--title needs a text";
                return parsed;
            }
            options.title = *value;
        } else if (isOption(argument, "--jobs")) {
            std::optional<std::string> value = optionValue(arguments, index, "--jobs");
            unsigned jobs = 0;
            const char* end = value ? value->data() + value->size() : nullptr;
            // The whole value has to be digits: "4x" stops before the end. An empty value or a
            // number too large for unsigned does reach the end but leaves jobs at 0, which the
            // zero test refuses.
            if (!value || std::from_chars(value->data(), end, jobs).ptr != end || jobs == 0 ||
                jobs > kMostJobs) {
                parsed.error = "--jobs needs a number from 1 to 1024";
                return parsed;
            }
            // A repeated option replaces the earlier value.
            options.jobs = jobs;
        } else if (argument.size() > 1 && argument[0] == '-') {
            parsed.error = "unknown option " + argument;
            return parsed;
        } else {
            // A lone "-" counts as a folder, while a longer name starting with a dash has to be
            // written with a path in front, such as ./-name.
            positional.push_back(argument);
        }
    }
    if (positional.size() != 2) {
        parsed.error = "give a SOURCE folder and an OUTPUT folder";
        return parsed;
    }
    options.source = positional[0];
    options.output = positional[1];
    parsed.options = std::move(options);
    return parsed;
}

std::string publishUsage() {
    return "usage: velnorzui-publish SOURCE OUTPUT [--base-url URL] [--title TEXT] [--jobs N]\n"
           "Publishes the pictures of the folder tree SOURCE as screens velnorzui opens: OUTPUT/index.json\n"
           "is the top folder's screen. Run it again to bring OUTPUT up to date with SOURCE.\n"
           "  --base-url URL  write every link as URL followed by the file's path in OUTPUT\n"
           "                  (default: links relative to the document that holds them)\n"
           "  --title TEXT    the top screen's title (default: the name of SOURCE)\n"
           "  --jobs N        pictures processed at once (default: one per core)\n";
}

}  // namespace velnorzui::publish
