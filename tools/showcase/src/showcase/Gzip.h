#pragma once

#include <string>
#include <string_view>

namespace velnorzui::showcase {

// `bytes` in the gzip format; empty when the compression fails.
std::string gzipped(std::string_view bytes);

}  // namespace velnorzui::showcase
