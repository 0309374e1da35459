#pragma once

#include <optional>
#include <string>

namespace engine::network {

// Where `reference` (a link as written in a fetched document: absolute, "/rooted", "sibling.json",
// "../up/x.png", "//host/path", "?query") points when read in the document at `base`, by the
// standard rules for URL references. Nothing when either does not parse. The result keeps the
// scheme of whichever supplied it, so callers still check that they may fetch it.
std::optional<std::string> resolveUrlReference(const std::string& base, const std::string& reference);

// Resolves the many links of one document, each exactly as resolveUrlReference would. The base is
// read once; a link that is a plain relative path ("pictures/a.jpg", "../blank.png": letters,
// digits, "-._~" and single slashes) is joined to the base's folder directly, which keeps reading
// a document of tens of thousands of links quick. Any other link takes the general way.
class UrlReferenceResolver {
  public:
    explicit UrlReferenceResolver(std::string base);

    std::optional<std::string> resolve(const std::string& reference) const;

  private:
    std::string _base;
    // Of the base as the general way writes it: "scheme://authority" and the path up to its last
    // slash. Empty when the base is no http or https URL, and every link takes the general way.
    std::string _origin;
    std::string _folder;
};

}  // namespace engine::network
