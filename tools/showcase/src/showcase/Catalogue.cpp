/*
 * Publishes each feed folder to disk, loads the results into a map keyed by request path, and
 * answers lookups from that map first and from an optional mounted site folder second. Resources
 * in memory get their validators from their bytes when they are added; site files get theirs from
 * the open file on each lookup. Adding and mounting change the catalogue without a lock, so both
 * must be finished before threads share it. The file extension decides the media type in both
 * routes, and a name without a known type is not served.
 */
#include "showcase/Catalogue.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <system_error>

#include "printable/PrintableText.h"
#include "publish/OutputFolder.h"
#include "publish/PictureProcessor.h"
#include "publish/Publisher.h"

namespace velnorzui::showcase {

namespace fs = std::filesystem;

namespace {

constexpr const char* kBlankPath = "/blank.png";

bool endsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Publishing reports nothing while it runs; the server says what it left out when it is done.
class QuietListener : public publish::PublishListener {
  public:
    void started(size_t, size_t) override {}
    void pictureDone(const std::string&, const std::string&) override {}
};

// A folder for one start's publishing when no cache is kept, removed with the object.
class TemporaryFolder {
  public:
    // Only the name is chosen here; nothing is created on disk until something is published into
    // it.
    TemporaryFolder() {
        std::random_device seed;
        _path = fs::temp_directory_path() /
                ("velnorzui-showcase-" + std::to_string(seed()) + std::to_string(seed()));
    }
    ~TemporaryFolder() {
        // The overload with an error code reports a failed removal without throwing
        // filesystem_error, which would end the program if it left a destructor.
        std::error_code ignored;
        fs::remove_all(_path, ignored);
    }
    const fs::path& path() const { return _path; }

  private:
    fs::path _path;
};

// Every published file of `folder` into the catalogue below `prefix` ("/r_aww").
void addPublishedFiles(Catalogue& catalogue, const fs::path& folder, const std::string& prefix) {
    publish::OutputFolder published(folder.string());
    std::error_code error;
    // An error while opening or advancing the walk ends it quietly, and the files added so far
    // stay in the catalogue.
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string relative = fs::relative(it->path(), folder, error).generic_string();
        if (!relative.empty() && relative[0] == '.') {
            // Skipping the entry alone would still let the walk descend into a hidden folder and
            // meet its files one by one.
            it.disable_recursion_pending();
            continue;
        }
        const std::string type = siteMediaType(relative);
        if (type.empty() || !it->is_regular_file(error)) {
            continue;
        }
        if (std::optional<std::string> bytes = published.read(relative)) {
            // With prefix "/r_aww", the file "pictures/cat.jpg" gets the key
            // "/r_aww/pictures/cat.jpg".
            catalogue.add(prefix + "/" + relative, {type, std::move(*bytes)});
        }
    }
}

// A strong validator of the bytes themselves (64-bit FNV-1a), quoted.
std::string etagOfBytes(const std::string& bytes) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const char byte : bytes) {
        // The cast matters where char is signed: a byte such as 0xFF would be sign-extended and
        // flip the upper bits of the hash too.
        hash = (hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
    }
    // Sixteen hex digits, two quotes and the final zero take 19 of the 24 places.
    char text[24];
    std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(hash));
    return text;
}

}  // namespace

SiteFile::~SiteFile() {
    if (_descriptor >= 0) {
        ::close(_descriptor);
    }
}

int SiteFile::release() {
    const int descriptor = _descriptor;
    _descriptor = -1;
    return descriptor;
}

Catalogue::Catalogue() : _created(std::time(nullptr)) {}
// The destructor and the moves are defaulted here because the header only declares OutputFolder,
// and unique_ptr needs the complete type to delete one.
Catalogue::~Catalogue() = default;
Catalogue::Catalogue(Catalogue&&) noexcept = default;
Catalogue& Catalogue::operator=(Catalogue&&) noexcept = default;

// Any validators the caller set are overwritten, and a second resource at the same path replaces
// the first.
void Catalogue::add(std::string path, Resource resource) {
    resource.etag = etagOfBytes(resource.body);
    resource.modified = _created;
    _resources[std::move(path)] = std::make_shared<const Resource>(std::move(resource));
}

// The pointer is borrowed: it holds until the path is added again or the catalogue goes.
const Resource* Catalogue::find(const std::string& path) const {
    auto found = _resources.find(path);
    return found == _resources.end() ? nullptr : found->second.get();
}

std::vector<std::string> Catalogue::paths() const {
    std::vector<std::string> keys;
    keys.reserve(_resources.size());
    for (const auto& entry : _resources) {
        keys.push_back(entry.first);
    }
    return keys;
}

bool Catalogue::mountSite(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        return false;
    }
    _site = std::make_unique<publish::OutputFolder>(folder.string());
    return _site->isOpen();
}

std::shared_ptr<const Resource> Catalogue::lookup(const std::string& path) const {
    auto found = _resources.find(path);
    if (found != _resources.end()) {
        return found->second;
    }
    // "/" alone is too short to name a file, so the root is answered only if memory holds it.
    if (!_site || path.size() < 2 || path[0] != '/') {
        return nullptr;
    }
    const std::string relative = path.substr(1);
    const std::string type = siteMediaType(relative);
    // Hidden parts (the publisher's own state among them) are not part of the site.
    if (type.empty() || !publish::OutputFolder::isPlainPath(relative) || relative[0] == '.' ||
        relative.find("/.") != std::string::npos) {
        return nullptr;
    }
    // Size and times are taken from the open descriptor, not the path, so they describe the very
    // file that will be sent even if the name is replaced meanwhile.
    const int descriptor = _site->openFile(relative);
    struct stat information {};
    if (descriptor < 0 || ::fstat(descriptor, &information) != 0) {
        if (descriptor >= 0) {
            ::close(descriptor);
        }
        return nullptr;
    }
    // The file's identity and last change: a republished file gets a new validator.
    char etag[96];
    // Inode 26, size 2048 and a change at 16 s and 5 ns give "1a-800-10.000000005", in quotes.
    std::snprintf(etag, sizeof etag, "\"%llx-%llx-%llx.%09ld\"",
                  static_cast<unsigned long long>(information.st_ino),
                  static_cast<unsigned long long>(information.st_size),
                  static_cast<unsigned long long>(information.st_mtim.tv_sec), information.st_mtim.tv_nsec);
    Resource resource;
    resource.contentType = type;
    resource.etag = etag;
    resource.modified = information.st_mtim.tv_sec;
    // The descriptor now belongs to the SiteFile, which is why only the failure branch above
    // closes it by hand.
    resource.file = std::make_shared<SiteFile>(descriptor, static_cast<std::uint64_t>(information.st_size));
    return std::make_shared<const Resource>(std::move(resource));
}

// The match is case-sensitive and ".jpeg" is not in the list, so "a.JPG" and "a.jpeg" both give an
// empty type.
std::string siteMediaType(const std::string& path) {
    if (endsWith(path, ".json")) {
        return "application/json";
    }
    if (endsWith(path, ".jpg")) {
        return "image/jpeg";
    }
    if (endsWith(path, ".png")) {
        return "image/png";
    }
    return {};
}

Catalogue buildCatalogue(const std::vector<FeedFolder>& feeds, const std::string& baseUrl,
                         std::ostream& warnings, const fs::path& cacheFolder) {
    Catalogue catalogue;
    // The temporary folder lives until this function returns; by then the published bytes have
    // been copied into the catalogue.
    std::optional<TemporaryFolder> temporary;
    if (cacheFolder.empty()) {
        temporary.emplace();
    }
    const fs::path cache = cacheFolder.empty() ? temporary->path() : cacheFolder;
    if (std::string blank = publish::makeBlankPicture(1); !blank.empty()) {
        catalogue.add(kBlankPath, {"image/png", std::move(blank)});
    }

    for (const FeedFolder& feed : feeds) {
        // The same prefix goes into the base URL and the catalogue keys, so addresses built on
        // that URL lead back to these entries.
        const std::string prefix = "/r_" + feed.name;
        publish::PublishOptions options;
        options.source = feed.folder;
        options.output = cache / ("r_" + feed.name);
        options.baseUrl = baseUrl + prefix;
        options.title = "r/" + feed.name;
        QuietListener quiet;
        const publish::PublishSummary summary = publish::publishSite(options, quiet);
        if (!summary.ok) {
            warnings << "velnorzui-showcase: cannot publish "
                     << printable::escapeControls(feed.folder.string()) << ": "
                     << printable::escapeControls(summary.error) << "\n";
            // A feed that fails is left out with its warning, and the others are still served.
            continue;
        }
        for (const publish::SkippedEntry& entry : summary.skipped) {
            warnings << "velnorzui-showcase: leaving out "
                     << printable::escapeControls((feed.folder / entry.source).string()) << ": "
                     << printable::escapeControls(entry.reason) << "\n";
        }
        addPublishedFiles(catalogue, options.output, prefix);
        if (const Resource* index = catalogue.find(prefix + "/index.json")) {
            // The stored resource is const and stays at its own path, so the feed's short path
            // gets a copy. Equal bytes give both the same ETag.
            Resource feedScreen = *index;
            catalogue.add(prefix + ".json", std::move(feedScreen));
        }
    }
    return catalogue;
}

}  // namespace velnorzui::showcase
