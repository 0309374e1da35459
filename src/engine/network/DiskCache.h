#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/network/HttpCachePolicy.h"

namespace engine::network {

// A response kept on disk: the URL it answers, the headers that rule its reuse, the clock when it
// was asked for and when it arrived or was last confirmed by the server (seconds since the epoch).
struct CachedResponse {
    std::string url;
    CacheHeaders headers;
    std::int64_t requestTime = 0;
    std::int64_t responseTime = 0;
    std::vector<char> body;
};

// The HTTP cache's store: one file per URL in a folder of the user's, named by the SHA-256 of the
// whole URL, written to a temporary file and renamed into place, and checked on reading against the
// checksum and the URL it carries, so a truncated, corrupted or foreign file is a miss, never
// another URL's bytes. Bounded: past `maxBytes` the least recently used entries go first. Several
// programs may share the folder; each keeps its own view of the sizes and takes in stride entries
// that others remove.
//
// A folder that cannot be made safe (not a folder, a link, someone else's) leaves the cache unusable:
// every load misses and every store is dropped, and loading goes on without it. Not thread-safe:
// the caching transport uses it from its own thread only.
class DiskCache {
  public:
    static constexpr std::uint64_t kDefaultMaxBytes = std::uint64_t{512} * 1024 * 1024;

    DiskCache(std::string folder, std::uint64_t maxBytes = kDefaultMaxBytes);
    ~DiskCache();
    DiskCache(const DiskCache&) = delete;
    DiskCache& operator=(const DiskCache&) = delete;

    // `$XDG_CACHE_HOME/velnorzui` when that is an absolute path, else `~/.cache/velnorzui`; empty
    // when neither is known.
    static std::string defaultFolder();

    bool isUsable() const { return _folder >= 0; }
    std::optional<CachedResponse> load(const std::string& url);
    // False when the entry could not be written (a full disk, say); the cache stays consistent.
    bool store(const CachedResponse& response);
    void remove(const std::string& url);
    std::uint64_t sizeInBytes() const { return _totalBytes; }

  private:
    struct Entry {
        std::uint64_t bytes = 0;
        std::int64_t lastUse = 0;
    };

    void indexFolder();
    void evictBeyond(std::uint64_t maxBytes);
    void forget(const std::string& name);

    int _folder = -1;
    std::uint64_t _maxBytes;
    std::unordered_map<std::string, Entry> _entries;
    std::uint64_t _totalBytes = 0;
    std::uint64_t _temporaryCounter = 0;
    std::int64_t _useCounter = 0;
};

}  // namespace engine::network
