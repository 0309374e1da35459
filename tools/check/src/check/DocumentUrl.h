#pragma once

#include <string>

namespace velnorzui::check {

// The one spelling of an http or https URL under which the checker counts it, so a document that
// is linked under several spellings is fetched once: scheme and host in lower case, the scheme's
// default port and an empty port dropped, "." and ".." segments of the path resolved, an empty
// path written "/", percent-escapes of unreserved characters decoded and the others written in
// upper case, the fragment dropped. Other text is returned unchanged.
std::string normalisedUrl(const std::string& url);

}  // namespace velnorzui::check
