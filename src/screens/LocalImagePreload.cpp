/*
 * Gets the local pictures of a screen document into the texture cache ahead of their use.
 * `localImageNames` gathers the distinct names from the document's widgets, and
 * `preloadLocalImages` resolves them to full paths and drops those already cached. What is left
 * takes one of two ways: while a scene is running, textures are added first and filled as pictures
 * arrive; with no scene running, the pictures are decoded as one batch and added to the cache.
 */
#include "screens/LocalImagePreload.h"

#include <memory>
#include <optional>
#include <unordered_set>

#include "engine/base/Director.h"
#include "engine/image/DecodePool.h"
#include "engine/image/ImageHeader.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "screens/DataPaths.h"
#include "screens/DocumentValues.h"

namespace velnorzui {

namespace {

bool isWidgetOfType(const rapidjson::Value& element, const char* type) {
    const rapidjson::Value* widget = findString(element, "widget");
    return widget != nullptr && stringOf(*widget) == type;
}

// Names in the order the document first gives them, each once.
class NameList {
  public:
    // Only a reference to the folder is kept, so the caller's string must outlive the list.
    explicit NameList(const std::string& folder) : _folder(folder) {}
    void add(const rapidjson::Value* path) {
        if (path == nullptr) {
            return;
        }
        // A path for which `dataFolderPath` gives no name is skipped. Duplicates are judged by the
        // resulting name, not by the spelling in the document.
        std::optional<std::string> name = dataFolderPath(stringOf(*path), _folder);
        // The set takes its own copy, which leaves `name` free to be moved into the list.
        if (name && _seen.insert(*name).second) {
            _names.push_back(std::move(*name));
        }
    }
    // Moves the names out, so it is meant as the last call on a list.
    std::vector<std::string> take() { return std::move(_names); }

  private:
    const std::string& _folder;
    std::unordered_set<std::string> _seen;
    std::vector<std::string> _names;
};

}  // namespace

std::vector<std::string> localImageNames(const rapidjson::Value& document, const std::string& folder) {
    NameList names(folder);
    // A document that is not an object, or has no `widgets` array, gives an empty list rather than
    // an error.
    const rapidjson::Value* widgets =
        document.IsObject() ? findTyped(document, "widgets", JsonType::Array) : nullptr;
    if (widgets == nullptr) {
        return names.take();
    }
    for (const rapidjson::Value& element : widgets->GetArray()) {
        if (!element.IsObject()) {
            continue;
        }
        if (isWidgetOfType(element, "jump")) {
            // Either picture may be absent: `findString` then gives null, which `add` ignores.
            names.add(findString(element, "image_normal"));
            names.add(findString(element, "image_selected"));
        } else if (isWidgetOfType(element, "image")) {
            const rapidjson::Value* images = findTyped(element, "images", JsonType::Array);
            if (images == nullptr) {
                continue;
            }
            for (const rapidjson::Value& image : images->GetArray()) {
                if (image.IsObject()) {
                    names.add(findString(image, "image_path"));
                }
            }
        }
    }
    return names.take();
}

namespace {

// Each picture gets a texture of the size its header declares, cached at once, and is decoded on
// the pool; its pixels follow in bands when it arrives. A picture whose header does not read or
// is over the largest side is left for its widget to miss as before.
void preloadArriving(const std::vector<std::string>& fullPaths, engine::TextureCache* cache) {
    // A side exactly at the limit still passes; one pixel more in width or height leaves the
    // picture out.
    const int maxSide = engine::Image::maxImageDimension();
    for (const std::string& fullPath : fullPaths) {
        const std::optional<engine::ImageExtent> extent = engine::readImageFileExtent(fullPath);
        if (!extent || extent->width > maxSide || extent->height > maxSide) {
            continue;
        }
        engine::Texture2D* texture = cache->addArrivingTexture(fullPath, extent->width, extent->height);
        if (texture == nullptr) {
            continue;
        }
        // This reference belongs to `held`, whose deleter releases it. The texture therefore lives
        // until the last copy of the callback is gone, even if the cache lets go of it earlier.
        texture->retain();
        std::shared_ptr<engine::Texture2D> held(texture, [](engine::Texture2D* kept) { kept->release(); });
        engine::DecodePool::getInstance()->decodeFile(fullPath, [held, fullPath](engine::Image* image) {
            // The cache is asked for again when the picture arrives instead of being captured when
            // the decode was queued.
            engine::Director::getInstance()->getTextureCache()->fillArrivingTexture(held.get(), image,
                                                                                    fullPath);
        });
    }
}

}  // namespace

void preloadLocalImages(const rapidjson::Value& document, const std::string& folder) {
    engine::Director* director = engine::Director::getInstance();
    engine::TextureCache* cache = director->getTextureCache();
    std::vector<std::string> fullPaths;
    std::unordered_set<std::string> seen;
    for (const std::string& name : localImageNames(document, folder)) {
        std::string fullPath = engine::FileUtils::getInstance()->fullPathForFilename(name);
        // Different names can resolve to one file, so duplicates are checked again by full path.
        // Unresolved names and pictures already in the cache are dropped here too, which makes a
        // repeated preload cheap.
        if (!fullPath.empty() && cache->getTextureForKey(fullPath) == nullptr &&
            seen.insert(fullPath).second) {
            fullPaths.push_back(std::move(fullPath));
        }
    }
    if (fullPaths.empty()) {
        return;
    }
    // With a scene on show, the pictures may arrive later, into textures that already have their
    // size.
    if (director->getRunningScene() != nullptr) {
        preloadArriving(fullPaths, cache);
        return;
    }
    // The callback refers to the local `fullPaths`, so its last call has to come before this
    // function returns. `index` is the picture's place in that list and gives the key it is cached
    // under.
    engine::DecodePool::getInstance()->decodeFiles(
        fullPaths, [cache, &fullPaths](std::size_t index, engine::Image* image) {
            // A null image adds nothing to the cache, and the rest of the batch goes on.
            if (image != nullptr) {
                cache->addImageInBands(image, fullPaths[index]);
            }
        });
}

}  // namespace velnorzui
