/*
 * Builds a button from two sprite children laid over each other, of which at most one shows.
 * Creation loads both, takes the size from the normal one and ends in setHighlighted, which swaps
 * them by visibility; activate runs the stored callback.
 */
#include "engine/scene/MenuItemImage.h"

#include "engine/scene/Sprite.h"

namespace engine {

MenuItemImage* MenuItemImage::create(const std::string& normalImage, const std::string& pressedImage,
                                     Callback callback) {
    auto* item = new MenuItemImage();
    item->autorelease();
    item->setAnchorPoint(Vec2::ANCHOR_MIDDLE);
    item->_callback = std::move(callback);
    // Buttons are drawn at their own size: exact, not mipmapped.
    item->_normal = Sprite::create(normalImage, TextureFilter::Exact);
    item->_pressed = Sprite::create(pressedImage, TextureFilter::Exact);
    for (Sprite* image : {item->_normal, item->_pressed}) {
        if (image != nullptr) {
            // With a zero anchor the image's lower-left corner falls on the item's own origin, so
            // picture and content rectangle coincide.
            image->setAnchorPoint(Vec2::ZERO);
            item->addChild(image);
        }
    }
    if (item->_normal != nullptr) {
        item->setContentSize(item->_normal->getContentSize());
    }
    // Both images start out visible; this hides the pressed one.
    item->setHighlighted(false);
    return item;
}

void MenuItemImage::setHighlighted(bool highlighted) {
    _highlighted = highlighted;
    // Without a pressed image the normal one stays up.
    const bool showPressed = highlighted && _pressed != nullptr;
    if (_normal != nullptr) {
        _normal->setVisible(!showPressed);
    }
    if (_pressed != nullptr) {
        _pressed->setVisible(showPressed);
    }
}

void MenuItemImage::activate() {
    if (_callback) {
        _callback(this);
    }
}

}  // namespace engine
