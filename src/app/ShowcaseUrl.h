#pragma once

#include <string>

namespace velnorzui {

// Where the showcase server's picture feeds are fetched from: scheme and host without a trailing
// slash. `VELNORZUI_SHOWCASE_URL` overrides the built-in default, which matches the default port
// of velnorzui-showcase on this machine.
std::string showcaseBaseUrl();

inline constexpr const char* kDefaultShowcaseUrl = "http://127.0.0.1:8642";

}  // namespace velnorzui
