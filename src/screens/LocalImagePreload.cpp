#include "screens/LocalImagePreload.h"

#include <algorithm>
#include <optional>

#include "engine/base/Director.h"
#include "engine/image/DecodePool.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/TextureCache.h"
#include "screens/DataPaths.h"
#include "screens/DocumentValues.h"

namespace velnorzui {

namespace {

bool isWidgetOfType(const rapidjson::Value& element, const char* type) {
    const rapidjson::Value* widget = findString(element, "widget");
    return widget != nullptr && stringOf(*widget) == type;
}

void addName(const rapidjson::Value* path, std::vector<std::string>& names) {
    if (path == nullptr) {
        return;
    }
    std::optional<std::string> name = dataFolderPath(stringOf(*path));
    if (name && std::find(names.begin(), names.end(), *name) == names.end()) {
        names.push_back(std::move(*name));
    }
}

}  // namespace

std::vector<std::string> localImageNames(const rapidjson::Value& document) {
    std::vector<std::string> names;
    if (!document.IsObject()) {
        return names;
    }
    const rapidjson::Value* widgets = findTyped(document, "widgets", JsonType::Array);
    if (widgets == nullptr) {
        return names;
    }
    for (const rapidjson::Value& element : widgets->GetArray()) {
        if (!element.IsObject()) {
            continue;
        }
        if (isWidgetOfType(element, "jump")) {
            addName(findString(element, "image_normal"), names);
            addName(findString(element, "image_selected"), names);
        } else if (isWidgetOfType(element, "image")) {
            const rapidjson::Value* images = findTyped(element, "images", JsonType::Array);
            if (images == nullptr) {
                continue;
            }
            for (const rapidjson::Value& image : images->GetArray()) {
                if (image.IsObject()) {
                    addName(findString(image, "image_path"), names);
                }
            }
        }
    }
    return names;
}

void preloadLocalImages(const rapidjson::Value& document) {
    engine::TextureCache* cache = engine::Director::getInstance()->getTextureCache();
    std::vector<std::string> fullPaths;
    for (const std::string& name : localImageNames(document)) {
        std::string fullPath = engine::FileUtils::getInstance()->fullPathForFilename(name);
        if (!fullPath.empty() && cache->getTextureForKey(fullPath) == nullptr &&
            std::find(fullPaths.begin(), fullPaths.end(), fullPath) == fullPaths.end()) {
            fullPaths.push_back(std::move(fullPath));
        }
    }
    if (fullPaths.empty()) {
        return;
    }
    engine::DecodePool::getInstance()->decodeFiles(
        fullPaths, [cache, &fullPaths](std::size_t index, engine::Image* image) {
            if (image != nullptr) {
                cache->addImage(image, fullPaths[index]);
            }
        });
}

}  // namespace velnorzui
