/*
 * Gives scenes and layers the size of the visible area and a pivot at their centre, while their
 * position stays the lower-left corner. Creation runs init before autorelease, so an object whose
 * init fails can be deleted directly.
 */
#include "engine/scene/Scene.h"

#include "engine/base/Director.h"

namespace engine {

Scene::Scene() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
}

Scene* Scene::create() {
    auto* scene = new Scene();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool Scene::init() {
    Director* director = Director::peekInstance();
    // Without a director a scene has no size to take and fails; a layer falls back to zero size.
    if (director == nullptr) {
        return false;
    }
    setContentSize(director->getVisibleSize());
    return true;
}

void Scene::onVisibleSizeChanged(const Size& /*previous*/) {
    if (Director* director = Director::peekInstance()) {
        setContentSize(director->getVisibleSize());
    }
}

Layer::Layer() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint(Vec2::ANCHOR_MIDDLE);
}

Layer* Layer::create() {
    auto* layer = new Layer();
    if (!layer->init()) {
        delete layer;
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool Layer::init() {
    Director* director = Director::peekInstance();
    setContentSize(director != nullptr ? director->getVisibleSize() : Size::ZERO);
    return true;
}

}  // namespace engine
