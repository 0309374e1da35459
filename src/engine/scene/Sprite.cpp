/*
 * Draws one texture as a single tinted quad and gives up its reference to that texture on
 * destruction. The file-name factories fetch through the director's texture cache and end in
 * createWithTexture. Setting a texture also sets the content size, from which the quad and the
 * draw bounds are taken, whereas replacing it swaps the pixels alone.
 */
#include "engine/scene/Sprite.h"

#include "engine/base/Director.h"
#include "engine/renderer/QuadBuilder.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"

namespace engine {

Sprite::Sprite() {
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
}

Sprite::~Sprite() {
    if (_texture != nullptr) {
        _texture->release();
    }
}

Sprite* Sprite::create(const std::string& filename) {
    return create(filename, TextureFilter::Mipmapped);
}

Sprite* Sprite::create(const std::string& filename, TextureFilter filter) {
    Texture2D* texture = Director::getInstance()->getTextureCache()->addImage(filename, filter);
    return texture != nullptr ? createWithTexture(texture) : nullptr;
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    if (texture == nullptr) {
        return nullptr;
    }
    auto* sprite = new Sprite();
    // Autorelease comes last, so a sprite that fails here is still owned by this function and can
    // be deleted directly.
    if (!sprite->init()) {
        delete sprite;
        return nullptr;
    }
    sprite->setTexture(texture);
    sprite->autorelease();
    return sprite;
}

void Sprite::setTexture(Texture2D* texture) {
    if (texture == _texture) {
        return;
    }
    setRetained(_texture, texture);
    // Measures the texture just stored, so the swap has to come first; without a texture the size
    // falls to zero.
    setContentSize(_texture != nullptr ? _texture->getContentSize() : Size::ZERO);
    markBoundsDirty();
}

void Sprite::replaceTexture(Texture2D* texture) {
    if (texture == _texture) {
        return;
    }
    setRetained(_texture, texture);
    // Neither size nor bounds are touched here, so the change is reported to the frame demand
    // directly, if a director exists.
    if (Director* director = Director::peekInstance()) {
        director->getFrameDemand().noteChange();
    }
}

Rect Sprite::getDrawBounds() const {
    if (_texture == nullptr) {
        return Rect::ZERO;
    }
    const Size& size = getContentSize();
    return {0.0f, 0.0f, size.width, size.height};
}

bool Sprite::showsOwnContent() const {
    return _texture != nullptr && !_texture->isInvisible();
}

void Sprite::draw(Renderer& renderer, const AffineTransform& nodeToWorld) {
    // An arriving texture draws nothing yet, although showsOwnContent already counts it.
    if (_texture == nullptr || getOpacity() == 0 || _texture->isInvisible() || _texture->isArriving()) {
        return;
    }
    const Size& size = getContentSize();
    const Color3B& color = getColor();
    const Color4B tint(color.r, color.g, color.b, getOpacity());
    renderer.drawQuad(_texture, makeQuad(nodeToWorld, Rect(0.0f, 0.0f, size.width, size.height), tint));
}

}  // namespace engine
