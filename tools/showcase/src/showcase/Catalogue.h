#pragma once

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "showcase/FeedFolder.h"

namespace velnorzui::showcase {

// One response body the server can send, with its media type.
struct Resource {
    std::string contentType;
    std::string body;
};

// Every resource the server serves, keyed by its exact request path ("/r_aww.json",
// "/r_aww/pictures/ginger-kitten.png", ...). It is built once before the server listens and read
// only afterwards, so the request threads share it without locks. A request is answered only when
// its path is one of these keys: nothing is ever looked up on disk from a request.
class Catalogue {
  public:
    void add(std::string path, Resource resource);
    // The resource at `path`, or null.
    const Resource* find(const std::string& path) const;
    std::vector<std::string> paths() const;
    size_t size() const { return _resources.size(); }

  private:
    std::map<std::string, Resource> _resources;
};

// Reads, converts and lays out the feeds for clients that reach the server at `baseUrl` (scheme,
// host and port, no trailing slash). A feed NAME is served at /r_NAME.json; its pictures below
// /r_NAME/. Pictures that cannot be read are left out with a note on `warnings`.
Catalogue buildCatalogue(const std::vector<FeedFolder>& feeds, const std::string& baseUrl,
                         std::ostream& warnings);

}  // namespace velnorzui::showcase
