#include "engine/renderer/Texture2D.h"

#include "engine/base/Director.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"

namespace engine {

Texture2D* Texture2D::createWithImage(const Image& image) {
    if (image.getData().empty()) {
        return nullptr;
    }
    return createWithPixels(image.getData().data(), image.getWidth(), image.getHeight());
}

Texture2D* Texture2D::createWithPixels(const std::uint8_t* rgba, int width, int height) {
    if (rgba == nullptr) {
        return nullptr;
    }
    Texture2D* texture = createWithSize(width, height);
    if (texture != nullptr) {
        texture->updateRows(0, height, rgba);
    }
    return texture;
}

Texture2D* Texture2D::createWithSize(int width, int height) {
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    auto* texture = new Texture2D();
    texture->_width = width;
    texture->_height = height;
    Director* director = Director::peekInstance();
    if (Renderer* renderer = director != nullptr ? director->getRenderer() : nullptr) {
        texture->_name = renderer->createTexture(width, height);
        if (texture->_name != 0) {
            texture->_renderer = renderer;
            texture->_rendererSerial = renderer->getSerial();
        }
    }
    texture->autorelease();
    return texture;
}

Renderer* Texture2D::liveRenderer() const {
    return _renderer != nullptr && Renderer::isAlive(_renderer, _rendererSerial) ? _renderer : nullptr;
}

void Texture2D::updateRows(int firstRow, int rowCount, const std::uint8_t* rgba) {
    if (Renderer* renderer = liveRenderer()) {
        renderer->uploadTextureRows(_name, firstRow, rowCount, rgba);
    }
}

Texture2D::~Texture2D() {
    if (Renderer* renderer = liveRenderer()) {
        renderer->releaseTexture(_name);
    }
}

}  // namespace engine
