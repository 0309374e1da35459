#pragma once

#include <optional>
#include <string>

namespace engine::network {

// Where `reference` (a link as written in a fetched document: absolute, "/rooted", "sibling.json",
// "../up/x.png", "//host/path", "?query") points when read in the document at `base`, by the
// standard rules for URL references. Nothing when either does not parse. The result keeps the
// scheme of whichever supplied it, so callers still check that they may fetch it.
std::optional<std::string> resolveUrlReference(const std::string& base, const std::string& reference);

}  // namespace engine::network
