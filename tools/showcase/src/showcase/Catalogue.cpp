#include "showcase/Catalogue.h"

#include <fstream>
#include <iterator>
#include <optional>

#include "showcase/FeedDocuments.h"
#include "showcase/PictureCodec.h"
#include "showcase/PictureLevels.h"

namespace velnorzui::showcase {

namespace {

constexpr const char* kJsonType = "application/json";
constexpr const char* kBlankPath = "/blank.png";

const char* mediaType(PictureFormat format) {
    return format == PictureFormat::Jpeg ? "image/jpeg" : "image/png";
}

const char* extension(PictureFormat format) {
    return format == PictureFormat::Jpeg ? ".jpg" : ".png";
}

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
        catalogue.add(kBlankPath, {mediaType(PictureFormat::Png), std::move(blank->bytes)});
    }

    for (const FeedFolder& feed : feeds) {
        const std::string prefix = "/r_" + feed.name;
        FeedDescription description{"r/" + feed.name, baseUrl + kBlankPath, {}};
        for (const FeedPicture& picture : feed.pictures) {
            std::optional<std::string> bytes = readFile(picture.file);
            std::optional<PictureLevels> levels = bytes ? makePictureLevels(std::move(*bytes)) : std::nullopt;
            if (!levels) {
                warnings << "velnorzui-showcase: leaving out " << picture.file.string()
                         << ": not a readable picture\n";
                continue;
            }
            const std::string suffix = picture.id + extension(levels->thumbnail.format);
            auto publish = [&](const std::string& path, EncodedPicture& encoded) {
                PictureLevel level{baseUrl + path, encoded.width, encoded.height};
                catalogue.add(path, {mediaType(encoded.format), std::move(encoded.bytes)});
                return level;
            };
            PictureLinks links;
            links.caption = picture.caption;
            links.thumbnail = publish(prefix + "/thumbnails/" + suffix, levels->thumbnail);
            links.highlightUrl = publish(prefix + "/highlights/" + suffix, levels->highlight).url;
            // The close-up keeps the old name of the full picture; a level between is "medium".
            for (size_t index = 0; index < levels->larger.size(); ++index) {
                const bool closeUp = index + 1 == levels->larger.size();
                links.larger.push_back(
                    publish(prefix + (closeUp ? "/pictures/" : "/medium/") + suffix, levels->larger[index]));
            }
            links.screenUrl = baseUrl + prefix + "/screens/" + picture.id + ".json";
            description.pictures.push_back(std::move(links));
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
