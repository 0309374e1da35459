#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "showcase/FeedFolder.h"

namespace velnorzui::publish {
class OutputFolder;
}

namespace velnorzui::showcase {

// A file of a mounted site, open for the one request that asked for it: sent from disk as it is
// read, never held whole in memory. Closes its descriptor when it goes.
class SiteFile {
  public:
    SiteFile(int descriptor, std::uint64_t size) : _descriptor(descriptor), _size(size) {}
    ~SiteFile();
    SiteFile(const SiteFile&) = delete;
    SiteFile& operator=(const SiteFile&) = delete;

    // Hands the descriptor over (to the response that sends it); -1 afterwards.
    int release();
    std::uint64_t size() const { return _size; }

  private:
    int _descriptor;
    std::uint64_t _size;
};

// One response body the server can send, with its media type and validators: held in memory
// (`body`), or a site file (`file`) with an empty body.
struct Resource {
    Resource() = default;
    Resource(std::string type, std::string bytes) : contentType(std::move(type)), body(std::move(bytes)) {}

    std::string contentType;
    std::string body;
    // Quoted, as sent in ETag; set by the catalogue.
    std::string etag;
    std::time_t modified = 0;
    std::shared_ptr<SiteFile> file;
};

// Everything the server serves. Resources held in memory are keyed by their exact request path
// ("/r_aww.json", "/r_aww/pictures/ginger-kitten.png", ...): they are added before the server
// listens and only read afterwards, so the request threads share them without locks. A published
// site folder may be mounted too: its files are then served at "/<path in the folder>", opened
// on each request and sent from disk, through the publisher's output folder, which refuses any path that
// is not plain (no "..", no empty or hidden part, no backslash) and never follows a link, so no
// request can reach a file outside the folder. Only the kinds of file a site is made of (.json,
// .jpg, .png) are served from it.
class Catalogue {
  public:
    Catalogue();
    ~Catalogue();
    Catalogue(Catalogue&&) noexcept;
    Catalogue& operator=(Catalogue&&) noexcept;

    void add(std::string path, Resource resource);
    // The resource held in memory at `path`, or null.
    const Resource* find(const std::string& path) const;
    std::vector<std::string> paths() const;
    size_t size() const { return _resources.size(); }

    // Serves the published folder at the root, below the resources held in memory. False when it
    // is not a readable folder.
    bool mountSite(const std::filesystem::path& folder);
    // What to answer for `path`: a resource in memory, else a file of the mounted site; null when
    // neither has it. Safe from any thread once the server listens.
    std::shared_ptr<const Resource> lookup(const std::string& path) const;

  private:
    std::map<std::string, std::shared_ptr<const Resource>> _resources;
    std::unique_ptr<publish::OutputFolder> _site;
    // When the resources in memory were made: their Last-Modified.
    std::time_t _created;
};

// Publishes the feeds with velnorzui-publish's code for clients that reach the server at
// `baseUrl` (scheme, host and port, no trailing slash) and holds what was published in memory. A
// feed NAME is served at /r_NAME.json, titled "r/NAME", its files below /r_NAME/. The publishing
// runs into `cacheFolder`/r_NAME, so a later start reprocesses only pictures that changed; with no
// cache folder it runs into a temporary one, removed again. Pictures that cannot be read are left
// out with a note on `warnings`.
Catalogue buildCatalogue(const std::vector<FeedFolder>& feeds, const std::string& baseUrl,
                         std::ostream& warnings, const std::filesystem::path& cacheFolder = {});

// The media type a site file is served with, by its name; empty for any other kind of file.
std::string siteMediaType(const std::string& path);

}  // namespace velnorzui::showcase
