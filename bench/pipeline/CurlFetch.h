#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pipeline_bench {

// The bound the program is measured against: the same files fetched with libcurl and nothing
// else done with them. Each call starts without any open connection, as the program does.

// One GET; the body, or nothing on any failure or a status outside 200-299.
std::optional<std::string> fetchBody(const std::string& url);

// Seconds to fetch `first` and then `rest` one after another over one kept-alive connection;
// negative when a transfer fails.
double fetchSequentially(const std::string& first, const std::vector<std::string>& rest);

// Seconds to fetch `first` and then `rest` with up to `connections` transfers at once.
double fetchInParallel(const std::string& first, const std::vector<std::string>& rest, int connections);

}  // namespace pipeline_bench
