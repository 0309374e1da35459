#pragma once

#include <cstdint>
#include <string>

namespace velnorzui {

// The notice for a screen shown from the copy kept of it because its server could not be reached:
// whose copy and from when (local time), e.g. "Offline copy of example.org from 21 Dec 2026, 18:40".
std::string describeOfflineCopy(const std::string& url, std::int64_t receivedAt);

}  // namespace velnorzui
