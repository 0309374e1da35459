/*
 * Manages one texture's storage in the renderer that made it, from creation through uploads to
 * release. Storage is made at once or put off until the first rows arrive, and the renderer's
 * address and serial are kept with it. Uploads, mipmaps and release go through `liveRenderer`, so
 * they do nothing once that renderer is gone. Incoming rows are also scanned to learn whether the
 * picture has any visible pixel.
 */
#include "engine/renderer/Texture2D.h"

#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureCache.h"

namespace engine {

Texture2D* Texture2D::createWithImage(const Image& image, TextureFilter filter) {
    if (image.getData().empty()) {
        return nullptr;
    }
    return createWithPixels(image.getData().data(), image.getWidth(), image.getHeight(), filter);
}

Texture2D* Texture2D::createWithPixels(const std::uint8_t* rgba, int width, int height,
                                       TextureFilter filter) {
    if (rgba == nullptr) {
        return nullptr;
    }
    Texture2D* texture = createWithSize(width, height, filter);
    if (texture != nullptr) {
        texture->updateRows(0, height, rgba);
        // Comes after the rows, since the smaller levels belong to a picture that is fully
        // uploaded.
        texture->generateMipmaps(rgba);
    }
    return texture;
}

Texture2D* Texture2D::createWithSize(int width, int height, TextureFilter filter) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    Texture2D* texture = createWithSizeForLater(width, height, filter);
    texture->makeStorage();
    return texture;
}

Texture2D* Texture2D::createWithSizeForLater(int width, int height, TextureFilter filter) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    auto* texture = new Texture2D();
    texture->_width = width;
    texture->_height = height;
    texture->_filter = filter;
    texture->_storagePending = true;
    // The caller gets an autoreleased object and must retain it to keep it.
    texture->autorelease();
    return texture;
}

void Texture2D::makeStorage() {
    if (!_storagePending) {
        return;
    }
    // Cleared before the attempt, so storage is asked for once only, even when there is no
    // renderer at that moment.
    _storagePending = false;
    Director* director = Director::peekInstance();
    if (Renderer* renderer = director != nullptr ? director->getRenderer() : nullptr) {
        _name = renderer->createTexture(_width, _height, _filter);
        // A name of 0 means the renderer keeps no textures. `_renderer` then stays null and later
        // uploads and the release are skipped.
        if (_name != 0) {
            _renderer = renderer;
            _rendererSerial = renderer->getSerial();
        }
    }
}

Renderer* Texture2D::liveRenderer() const {
    return _renderer != nullptr && Renderer::isAlive(_renderer, _rendererSerial) ? _renderer : nullptr;
}

namespace {

bool hasVisiblePixel(const std::uint8_t* rgba, std::size_t pixelCount) {
    for (std::size_t pixel = 0; pixel < pixelCount; ++pixel) {
        // The fourth byte of each pixel is its alpha.
        if (rgba[pixel * 4 + 3] != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

void Texture2D::updateRows(int firstRow, int rowCount, const std::uint8_t* rgba) {
    // Pictures are nearly always seen from their first pixel on, so this stops at once for them.
    if (_visibility != Visibility::Visible && rgba != nullptr && rowCount > 0) {
        const std::size_t pixels = static_cast<std::size_t>(rowCount) * static_cast<std::size_t>(_width);
        if (hasVisiblePixel(rgba, pixels)) {
            // One visible pixel settles the matter for good. Otherwise the rows are added up: for
            // a height of 100, transparent bands of 60 and 40 rows reach 100 and make the texture
            // invisible, while after the first band alone it is still undecided.
            _visibility = Visibility::Visible;
        } else if ((_rowsSeen += rowCount) >= _height) {
            _visibility = Visibility::Invisible;
        }
    }
    // Gives a texture from `createWithSizeForLater` its storage before the first upload.
    makeStorage();
    if (Renderer* renderer = liveRenderer()) {
        renderer->uploadTextureRows(_name, firstRow, rowCount, rgba);
    }
}

void Texture2D::generateMipmaps(const std::uint8_t* rgba) {
    if (_filter != TextureFilter::Mipmapped || rgba == nullptr) {
        return;
    }
    if (Renderer* renderer = liveRenderer()) {
        renderer->generateMipmaps(_name, rgba);
    }
}

Texture2D::~Texture2D() {
    if (Renderer* renderer = liveRenderer()) {
        renderer->releaseTexture(_name);
    }
}

// Tells the cache, if the texture is in one, that a single reference remains;
// `onSecondReferenceTaken` reports the opposite change.
void Texture2D::onOneReferenceLeft() {
    if (_cache != nullptr) {
        _cache->textureUnused(*_cacheEntry);
    }
}

void Texture2D::onSecondReferenceTaken() {
    if (_cache != nullptr) {
        _cache->textureUsedAgain(*_cacheEntry);
    }
}

}  // namespace engine
