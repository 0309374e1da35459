#include "screens/LocalImagePreload.h"

#include <algorithm>
#include <optional>

#include "engine/base/Director.h"
#include "engine/image/DecodePool.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/TextureCache.h"
#include "screens/DataPaths.h"

namespace velnorzui {

namespace {

const rapidjson::Value* stringMember(const rapidjson::Value& object, const char* name) {
    const auto member = object.FindMember(name);
    return member != object.MemberEnd() && member->value.IsString() ? &member->value : nullptr;
}

bool hasType(const rapidjson::Value& element, const char* type) {
    const rapidjson::Value* widget = stringMember(element, "widget");
    return widget != nullptr && std::string(widget->GetString(), widget->GetStringLength()) == type;
}

void addName(const rapidjson::Value* path, std::vector<std::string>& names) {
    if (path == nullptr) {
        return;
    }
    std::optional<std::string> name = dataFolderPath(std::string(path->GetString(), path->GetStringLength()));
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
    const auto widgets = document.FindMember("widgets");
    if (widgets == document.MemberEnd() || !widgets->value.IsArray()) {
        return names;
    }
    for (const rapidjson::Value& element : widgets->value.GetArray()) {
        if (!element.IsObject()) {
            continue;
        }
        if (hasType(element, "jump")) {
            addName(stringMember(element, "image_normal"), names);
            addName(stringMember(element, "image_selected"), names);
        } else if (hasType(element, "image")) {
            const auto images = element.FindMember("images");
            if (images == element.MemberEnd() || !images->value.IsArray()) {
                continue;
            }
            for (const rapidjson::Value& image : images->value.GetArray()) {
                if (image.IsObject()) {
                    addName(stringMember(image, "image_path"), names);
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
