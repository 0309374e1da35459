/*
 * Keeps HTTP responses as checksummed files in one private folder, within a bound on their total
 * size. A URL is hashed to a file name; storing encodes the response and renames a finished
 * temporary file into place, loading reads, checks and decodes it. An index in memory holds each
 * entry's size and last use, and eviction removes the least recently used first. The index is
 * rebuilt from the folder on construction, and each change to a file must be matched in `_entries`
 * and `_totalBytes`. The methods take no lock, so calls on one object must not overlap.
 */
#include "engine/network/DiskCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// [SECTION] Entry files: names, layout, checksum
// [SECTION] The folder and its index

namespace engine::network {

namespace {

constexpr char kMagic[4] = {'V', 'Z', 'C', '1'};
// Raise this whenever the fields in encode and decode change. decode refuses other versions, and
// load then deletes the file, so old entries simply become misses.
constexpr std::uint32_t kLayoutVersion = 1;
constexpr const char* kEntrySuffix = ".entry";
// The length of a SHA-256 digest; EVP_Digest writes this many bytes into the array.
constexpr std::size_t kChecksumBytes = 32;
// Far beyond the client's response cap: a bigger file is not one of ours.
constexpr std::uint64_t kMaxEntryBytes = std::uint64_t{256} * 1024 * 1024;
// Eviction goes a little below the bound so that it does not run again at every store.
constexpr double kEvictionTarget = 0.9;

// ---------------------------------------------------------------------------------------------------
// [SECTION] Entry files: names, layout, checksum
// ---------------------------------------------------------------------------------------------------

std::array<unsigned char, kChecksumBytes> sha256(const char* data, std::size_t size) {
    std::array<unsigned char, kChecksumBytes> digest{};
    unsigned int length = 0;
    EVP_Digest(data, size, digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

// Hashing gives every URL a name of fixed length without slashes, whatever characters it holds: 64
// hex digits and the 6 of the suffix, 70 in all. A byte 0x3f becomes "3f", high half first.
std::string entryName(const std::string& url) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto digest = sha256(url.data(), url.size());
    std::string name;
    name.reserve(2 * digest.size() + std::strlen(kEntrySuffix));
    for (const unsigned char byte : digest) {
        name += kHex[byte >> 4];
        name += kHex[byte & 0xf];
    }
    return name + kEntrySuffix;
}

bool isEntryName(const char* name) {
    const std::size_t length = std::strlen(name);
    const std::size_t suffix = std::strlen(kEntrySuffix);
    // The length is compared first, so that `name + length - suffix` cannot point before the start
    // of a short name. Temporary files lack the suffix and are never indexed as entries.
    return length == 2 * kChecksumBytes + suffix && std::strcmp(name + length - suffix, kEntrySuffix) == 0;
}

// Builds an entry file in memory. Numbers are copied in the machine's own byte order; on a machine
// with the other order version 1 would read as 16777216, and decode would refuse the file.
class Writer {
  public:
    void bytes(const void* data, std::size_t size) {
        const auto* begin = static_cast<const char*>(data);
        _out.insert(_out.end(), begin, begin + size);
    }
    void u32(std::uint32_t value) { bytes(&value, sizeof value); }
    void u64(std::uint64_t value) { bytes(&value, sizeof value); }
    void text(const std::string& value) {
        u32(static_cast<std::uint32_t>(value.size()));
        bytes(value.data(), value.size());
    }
    std::vector<char> finish() {
        // The digest covers everything written so far and is appended last, where decode expects
        // it. The buffer is moved out, so the writer is spent afterwards.
        const auto digest = sha256(_out.data(), _out.size());
        bytes(digest.data(), digest.size());
        return std::move(_out);
    }

  private:
    std::vector<char> _out;
};

// Reads back what Writer wrote, without owning the data, which must outlive it. `_at` never passes
// `_size`, and a read that would go beyond the end returns false and leaves its target's contents
// unread.
class Reader {
  public:
    Reader(const char* data, std::size_t size) : _data(data), _size(size) {}
    bool bytes(void* out, std::size_t size) {
        // Comparing with what is left, instead of adding `size` to `_at`, cannot overflow, even
        // for a huge length taken from a file.
        if (size > _size - _at) {
            return false;
        }
        std::memcpy(out, _data + _at, size);
        _at += size;
        return true;
    }
    bool u32(std::uint32_t& value) { return bytes(&value, sizeof value); }
    bool u64(std::uint64_t& value) { return bytes(&value, sizeof value); }
    bool text(std::string& value) {
        std::uint32_t size = 0;
        if (!u32(size) || size > _size - _at) {
            return false;
        }
        value.assign(_data + _at, size);
        _at += size;
        return true;
    }
    bool body(std::vector<char>& value) {
        std::uint64_t size = 0;
        if (!u64(size) || size > _size - _at) {
            return false;
        }
        value.assign(_data + _at, _data + _at + size);
        _at += size;
        return true;
    }
    bool atEnd() const { return _at == _size; }

  private:
    const char* _data;
    std::size_t _size;
    std::size_t _at = 0;
};

std::vector<char> encode(const CachedResponse& response) {
    Writer writer;
    writer.bytes(kMagic, sizeof kMagic);
    writer.u32(kLayoutVersion);
    writer.u64(static_cast<std::uint64_t>(response.requestTime));
    writer.u64(static_cast<std::uint64_t>(response.responseTime));
    const CacheHeaders& headers = response.headers;
    // The order is part of the file layout and must match the list in decode. With a URL of 20
    // characters, empty headers and a body of 100 bytes the file has 4 + 4 + 16 + (8 * 4 + 20) +
    // (8 + 100) + 32 = 216 bytes.
    for (const std::string* text :
         {&response.url, &headers.etag, &headers.lastModified, &headers.cacheControl, &headers.expires,
          &headers.date, &headers.age, &headers.vary}) {
        writer.text(*text);
    }
    writer.u64(response.body.size());
    writer.bytes(response.body.data(), response.body.size());
    return writer.finish();
}

std::optional<CachedResponse> decode(const std::vector<char>& file) {
    // A file under 36 bytes cannot hold magic and checksum; without this test the subtraction
    // below would wrap round.
    if (file.size() < sizeof kMagic + kChecksumBytes ||
        std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) {
        return std::nullopt;
    }
    const std::size_t contentSize = file.size() - kChecksumBytes;
    const auto digest = sha256(file.data(), contentSize);
    if (std::memcmp(digest.data(), file.data() + contentSize, kChecksumBytes) != 0) {
        return std::nullopt;
    }
    Reader reader(file.data() + sizeof kMagic, contentSize - sizeof kMagic);
    CachedResponse response;
    std::uint32_t version = 0;
    std::uint64_t requestTime = 0;
    std::uint64_t responseTime = 0;
    CacheHeaders& headers = response.headers;
    bool read = reader.u32(version) && version == kLayoutVersion && reader.u64(requestTime) &&
                reader.u64(responseTime);
    for (std::string* text : {&response.url, &headers.etag, &headers.lastModified, &headers.cacheControl,
                              &headers.expires, &headers.date, &headers.age, &headers.vary}) {
        // After the first failure `read` stays false and the remaining fields are skipped, so one
        // test at the end covers them all.
        read = read && reader.text(*text);
    }
    // Bytes left over after the body make the entry invalid too, as the layout accounts for the
    // whole file.
    if (!read || !reader.body(response.body) || !reader.atEnd()) {
        return std::nullopt;
    }
    response.requestTime = static_cast<std::int64_t>(requestTime);
    response.responseTime = static_cast<std::int64_t>(responseTime);
    return response;
}

bool writeAll(int descriptor, const std::vector<char>& data) {
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t result = ::write(descriptor, data.data() + written, data.size() - written);
        // A signal may interrupt the call before anything is written, which is no failure. A short
        // write just goes round again with the rest.
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(result);
    }
    return true;
}

std::optional<std::vector<char>> readAll(int descriptor) {
    struct stat status {};
    // The size is checked before the buffer is allocated, so an oversized file costs no memory.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
        static_cast<std::uint64_t>(status.st_size) > kMaxEntryBytes) {
        return std::nullopt;
    }
    std::vector<char> data(static_cast<std::size_t>(status.st_size));
    std::size_t read = 0;
    while (read < data.size()) {
        const ssize_t result = ::read(descriptor, data.data() + read, data.size() - read);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        // Zero means the file ended before the size fstat gave, so it shrank meanwhile and is
        // given up.
        if (result <= 0) {
            return std::nullopt;
        }
        read += static_cast<std::size_t>(result);
    }
    return data;
}

// Makes the folder (its parents too) private to the user, then opens it without following a link, so
// a swap of the path afterwards changes nothing: every entry is reached through the open folder.
int openPrivateFolder(const std::string& folder) {
    // Only absolute paths are taken. The empty result of defaultFolder ends here as well, and the
    // cache then has no folder.
    if (folder.empty() || folder.front() != '/') {
        return -1;
    }
    // For "/a/b/c" this makes "/a" and "/a/b"; the search starts at 1 to pass over the root.
    // Failures are ignored, since existing folders fail too, and the open below decides.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
    }
    ::mkdir(folder.c_str(), 0700);
    const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return -1;
    }
    struct stat status {};
    // An existing folder keeps its owner, as mkdir does not touch it, so one that belongs to
    // another user is turned down here.
    if (::fstat(descriptor, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid()) {
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// [SECTION] The folder and its index
// ---------------------------------------------------------------------------------------------------

DiskCache::DiskCache(std::string folder, std::uint64_t maxBytes)
    : _folder(openPrivateFolder(folder)), _maxBytes(maxBytes) {
    if (isUsable()) {
        indexFolder();
    }
}

DiskCache::~DiskCache() {
    if (_folder >= 0) {
        ::close(_folder);
    }
}

std::string DiskCache::defaultFolder() {
    const char* cacheHome = std::getenv("XDG_CACHE_HOME");
    if (cacheHome != nullptr && cacheHome[0] == '/') {
        return std::string(cacheHome) + "/velnorzui";
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        return std::string(home) + "/.cache/velnorzui";
    }
    return {};
}

// Recency survives the process in each file's modification time, which loading touches.
void DiskCache::indexFolder() {
    // closedir closes the descriptor it was given, so it gets a duplicate and `_folder` stays
    // open. Both share one read position, hence the rewind before listing.
    const int listed = ::dup(_folder);
    DIR* directory = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (directory == nullptr) {
        if (listed >= 0) {
            ::close(listed);
        }
        return;
    }
    ::rewinddir(directory);
    std::vector<std::pair<std::int64_t, std::string>> byAge;
    while (const dirent* item = ::readdir(directory)) {
        struct stat status {};
        if (!isEntryName(item->d_name) ||
            ::fstatat(_folder, item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) {
            continue;
        }
        byAge.emplace_back(static_cast<std::int64_t>(status.st_mtime), item->d_name);
        _entries[item->d_name].bytes = static_cast<std::uint64_t>(status.st_size);
        _totalBytes += static_cast<std::uint64_t>(status.st_size);
    }
    ::closedir(directory);
    // Oldest first, with equal seconds ordered by name. Times 100, 50 and 100 get their counters
    // so that the file of 50 has 1 and the other two 2 and 3; later uses count on from there.
    std::sort(byAge.begin(), byAge.end());
    for (const auto& [modified, name] : byAge) {
        _entries[name].lastUse = ++_useCounter;
    }
    // The folder may hold more than the bound allows, for instance when the bound is now smaller
    // than in an earlier run.
    evictBeyond(_maxBytes);
}

std::optional<CachedResponse> DiskCache::load(const std::string& url) {
    if (!isUsable()) {
        return std::nullopt;
    }
    const std::string name = entryName(url);
    const int descriptor = ::openat(_folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        // Without a file that can be opened, the index must not go on counting its bytes.
        forget(name);
        return std::nullopt;
    }
    std::optional<std::vector<char>> file = readAll(descriptor);
    std::optional<CachedResponse> response = file ? decode(*file) : std::nullopt;
    // The stored URL is compared because the name is only a hash. Setting the file's time to now
    // carries this use over to the next indexFolder.
    if (response && response->url == url) {
        ::futimens(descriptor, nullptr);
        Entry& entry = _entries[name];
        // The index did not know this file, for example because another process stored it, and
        // `operator[]` has just made the entry. A decoded file is never empty, so 0 cannot be a
        // real size.
        if (entry.bytes == 0) {
            entry.bytes = file->size();
            _totalBytes += entry.bytes;
        }
        entry.lastUse = ++_useCounter;
    }
    ::close(descriptor);
    if (!response || response->url != url) {
        // Damaged, or (however unlikely) another URL's: it is of no use to anyone.
        remove(url);
        return std::nullopt;
    }
    return response;
}

bool DiskCache::store(const CachedResponse& response) {
    if (!isUsable()) {
        return false;
    }
    const std::vector<char> file = encode(response);
    // The second test also keeps `_maxBytes - file.size()` below from wrapping.
    if (file.size() > kMaxEntryBytes || file.size() > _maxBytes) {
        return false;
    }
    // Room is made before writing. With a bound of 100, a file of 10 and 95 in use, the limit is
    // 90, so entries go until at most 81 remain, and the store ends at 91 or less.
    evictBeyond(_maxBytes - file.size());
    // The process id and the counter keep processes that share the folder, and successive stores,
    // from picking the same name; O_EXCL refuses one that exists.
    const std::string temporary =
        ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++_temporaryCounter);
    const int descriptor =
        ::openat(_folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        return false;
    }
    const bool written = writeAll(descriptor, file);
    const bool closed = ::close(descriptor) == 0;
    const std::string name = entryName(response.url);
    // The rename replaces an older entry in one step, so a reader finds either the old file or the
    // complete new one. The result of close counts because some file systems report a failed write
    // only there.
    if (!written || !closed || ::renameat(_folder, temporary.c_str(), _folder, name.c_str()) != 0) {
        ::unlinkat(_folder, temporary.c_str(), 0);
        return false;
    }
    // The rename has replaced any older file of this URL, so its size is taken off before the new
    // one is added; otherwise it would be counted twice.
    forget(name);
    _entries[name] = Entry{file.size(), ++_useCounter};
    _totalBytes += file.size();
    return true;
}

void DiskCache::remove(const std::string& url) {
    if (!isUsable()) {
        return;
    }
    const std::string name = entryName(url);
    ::unlinkat(_folder, name.c_str(), 0);
    forget(name);
}

void DiskCache::forget(const std::string& name) {
    auto it = _entries.find(name);
    if (it != _entries.end()) {
        // The total is unsigned, so the subtraction is capped to stop at zero.
        _totalBytes -= std::min(_totalBytes, it->second.bytes);
        _entries.erase(it);
    }
}

void DiskCache::evictBeyond(std::uint64_t maxBytes) {
    if (_totalBytes <= maxBytes) {
        return;
    }
    // With a bound of 1000 nothing happens at 1000 bytes, but at 1001 entries go until at most 900
    // remain.
    const auto target = static_cast<std::uint64_t>(static_cast<double>(maxBytes) * kEvictionTarget);
    // Holds copies of the names, because forget erases from `_entries` while the loop below runs.
    std::vector<std::pair<std::int64_t, std::string>> byUse;
    byUse.reserve(_entries.size());
    for (const auto& [name, entry] : _entries) {
        byUse.emplace_back(entry.lastUse, name);
    }
    std::sort(byUse.begin(), byUse.end());
    for (const auto& [lastUse, name] : byUse) {
        if (_totalBytes <= target) {
            break;
        }
        ::unlinkat(_folder, name.c_str(), 0);
        forget(name);
    }
}

}  // namespace engine::network
