#include "engine/renderer/TextureCache.h"

#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"

namespace engine {

TextureCache::~TextureCache() {
    removeAllTextures();
}

Texture2D* TextureCache::addImage(const std::string& path) {
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) {
        return nullptr;
    }
    if (Texture2D* cached = getTextureForKey(fullPath)) {
        return cached;
    }
    Image image;
    if (!image.initWithImageFile(fullPath)) {
        return nullptr;
    }
    return addImage(&image, fullPath);
}

Texture2D* TextureCache::addImage(const Image* image, const std::string& key) {
    if (Texture2D* cached = getTextureForKey(key)) {
        return cached;
    }
    if (image == nullptr) {
        return nullptr;
    }
    Texture2D* texture = Texture2D::createWithImage(*image);
    if (texture == nullptr) {
        return nullptr;
    }
    texture->retain();
    _textures.emplace(key, texture);
    return texture;
}

void TextureCache::addImageAsync(Image* image, const std::string& key,
                                 std::function<void(Texture2D*)> done) {
    Texture2D* texture = addImage(image, key);
    if (done) {
        done(texture);
    }
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    const auto it = _textures.find(key);
    return it != _textures.end() ? it->second : nullptr;
}

void TextureCache::removeAllTextures() {
    auto textures = std::move(_textures);
    _textures.clear();
    for (auto& entry : textures) {
        entry.second->release();
    }
}

}  // namespace engine
