#include "showcase/Catalogue.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "showcase/FeedDocuments.h"
#include "showcase/PictureCodec.h"

namespace velnorzui::showcase {

namespace {

constexpr const char* kPngType = "image/png";
constexpr const char* kJsonType = "application/json";
constexpr const char* kBlankPath = "/blank.png";
constexpr int kHighlightFrame = 6;

std::optional<std::string> readFile(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    if (stream.bad()) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

void Catalogue::add(std::string path, Resource resource) {
    _resources[std::move(path)] = std::move(resource);
}

const Resource* Catalogue::find(const std::string& path) const {
    auto found = _resources.find(path);
    return found == _resources.end() ? nullptr : &found->second;
}

std::vector<std::string> Catalogue::paths() const {
    std::vector<std::string> keys;
    keys.reserve(_resources.size());
    for (const auto& entry : _resources) {
        keys.push_back(entry.first);
    }
    return keys;
}

Catalogue buildCatalogue(const std::vector<FeedFolder>& feeds, const std::string& baseUrl,
                         std::ostream& warnings) {
    Catalogue catalogue;
    if (auto blank = makeBlankPng()) {
        catalogue.add(kBlankPath, {kPngType, std::move(blank->bytes)});
    }

    for (const FeedFolder& feed : feeds) {
        const std::string prefix = "/r_" + feed.name;
        FeedDescription description{"r/" + feed.name, baseUrl + kBlankPath, {}};
        for (const FeedPicture& picture : feed.pictures) {
            std::optional<std::string> bytes = readFile(picture.file);
            std::optional<PngPicture> full = bytes ? pictureAsPng(*bytes) : std::nullopt;
            std::optional<PngPicture> thumbnail =
                full ? makeThumbnail(full->bytes, kThumbnailMaxWidth, kThumbnailMaxHeight) : std::nullopt;
            std::optional<PngPicture> highlight =
                thumbnail ? makeHighlight(thumbnail->bytes, kHighlightFrame) : std::nullopt;
            if (!highlight) {
                warnings << "velnorzui-showcase: leaving out " << picture.file.string()
                         << ": not a readable picture\n";
                continue;
            }
            const std::string thumbnailPath = prefix + "/thumbnails/" + picture.id + ".png";
            const std::string highlightPath = prefix + "/highlights/" + picture.id + ".png";
            const std::string fullPath = prefix + "/pictures/" + picture.id + ".png";
            const std::string screenPath = prefix + "/screens/" + picture.id + ".json";
            description.pictures.push_back({picture.caption, thumbnail->width, thumbnail->height, full->width,
                                            full->height, baseUrl + thumbnailPath, baseUrl + highlightPath,
                                            baseUrl + fullPath, baseUrl + screenPath});
            catalogue.add(thumbnailPath, {kPngType, std::move(thumbnail->bytes)});
            catalogue.add(highlightPath, {kPngType, std::move(highlight->bytes)});
            catalogue.add(fullPath, {kPngType, std::move(full->bytes)});
        }

        catalogue.add(prefix + ".json", {kJsonType, buildFeedDocument(description)});
        for (size_t index = 0; index < description.pictures.size(); ++index) {
            const std::string& screenUrl = description.pictures[index].screenUrl;
            catalogue.add(screenUrl.substr(baseUrl.size()),
                          {kJsonType, buildPictureDocument(description, index)});
        }
    }
    return catalogue;
}

}  // namespace velnorzui::showcase
