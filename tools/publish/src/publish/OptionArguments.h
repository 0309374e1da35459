#pragma once

// The long-option syntax both command-line tools read: "--name value" or "--name=value".

#include <optional>
#include <string>
#include <vector>

namespace velnorzui::publish {

// Whether `argument` is the option `name`, with its value after "=" or in the next argument.
inline bool isOption(const std::string& argument, const std::string& name) {
    return argument == name || argument.compare(0, name.size() + 1, name + "=") == 0;
}

// The value of the option `name` at arguments[index]; advances `index` past a separate value.
// Empty when the option is the last argument and its value is missing.
inline std::optional<std::string> optionValue(const std::vector<std::string>& arguments, size_t& index,
                                              const std::string& name) {
    const std::string& argument = arguments[index];
    if (argument == name) {
        if (index + 1 >= arguments.size()) {
            return std::nullopt;
        }
        return arguments[++index];
    }
    return argument.substr(name.size() + 1);
}

}  // namespace velnorzui::publish
