#include "engine/renderer/Texture2D.h"

#include "engine/base/Director.h"
#include "engine/platform/GLState.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Renderer.h"

namespace engine {

namespace {

// The renderer of the director's view, which holds textures on its GPU; null without a view.
Renderer* viewRenderer() {
    Director* director = Director::peekInstance();
    GLView* view = director != nullptr ? director->getOpenGLView() : nullptr;
    return view != nullptr ? &view->getRenderer() : nullptr;
}

}  // namespace

Texture2D* Texture2D::createWithImage(const Image& image) {
    if (image.getData().empty()) {
        return nullptr;
    }
    return createWithPixels(image.getData().data(), image.getWidth(), image.getHeight());
}

Texture2D* Texture2D::createWithPixels(const std::uint8_t* rgba, int width, int height) {
    if (rgba == nullptr || width <= 0 || height <= 0) {
        return nullptr;
    }
    auto* texture = new Texture2D();
    texture->_width = width;
    texture->_height = height;
    if (Renderer* renderer = viewRenderer()) {
        texture->_name = renderer->createTexture(rgba, width, height);
    }
    texture->autorelease();
    return texture;
}

Texture2D::~Texture2D() {
    // Without a context (the window already closed) the texture went with it.
    if (_name != 0 && hasGLContext()) {
        if (Renderer* renderer = viewRenderer()) {
            renderer->deleteTexture(_name);
        }
    }
}

}  // namespace engine
