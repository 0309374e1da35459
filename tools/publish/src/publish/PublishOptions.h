#pragma once

#include <optional>
#include <string>
#include <vector>

#include "publish/Publisher.h"

namespace velnorzui::publish {

// The command line of velnorzui-publish, parsed: the options, or a message saying what is wrong.
struct ParsedCommandLine {
    std::optional<PublishOptions> options;
    bool helpRequested = false;
    std::string error;
};

// Reads the arguments after the program name: SOURCE OUTPUT [--base-url URL] [--title TEXT]
// [--jobs N]. A base URL must be http:// or https://; its trailing slashes are dropped.
ParsedCommandLine parsePublishCommandLine(const std::vector<std::string>& arguments);

std::string publishUsage();

}  // namespace velnorzui::publish
