#pragma once

#include <string>

namespace velnorzui::publish {

// How one published document names another file of the site. Every name here is a path relative
// to the output folder ("holidays/thumbnails/beach.jpg"), made of sanitised names only.
//
// Without a base URL a link is relative to the document that holds it ("../thumbnails/beach.jpg"
// from "holidays/screens/beach.json"), so the site can be moved or served under any prefix. With
// one, every link is that URL followed by the target's path. Bytes outside the unreserved ASCII
// characters of a URL (the letters of other scripts that names keep) are percent-encoded.
class SiteLinks {
  public:
    SiteLinks() = default;
    // `baseUrl` without the trailing slashes it may have been given; empty means relative links.
    explicit SiteLinks(std::string baseUrl);

    std::string link(const std::string& fromDocument, const std::string& target) const;
    const std::string& baseUrl() const { return _baseUrl; }

  private:
    std::string _baseUrl;
};

// The folder part of a site path: "a/b/index.json" -> "a/b", "index.json" -> "".
std::string parentOf(const std::string& sitePath);

// "a" + "b.json" -> "a/b.json"; "" + "b.json" -> "b.json".
std::string joinSitePath(const std::string& folder, const std::string& name);

}  // namespace velnorzui::publish
