#include "widgets/Jump.h"

#include <optional>
#include <utility>

#include "engine/actions/Action.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "navigation/Navigate2D.h"
#include "navigation/Tolerance.h"
#include "net/HttpFetch.h"
#include "net/ImageCompletion.h"
#include "screens/DataPaths.h"
#include "screens/RemoteScreens.h"
#include "screens/ScreenBuilder.h"

// [SECTION] Creation
// [SECTION] Images
// [SECTION] Taps
// [SECTION] Factory

namespace velnorzui::widgets {

namespace {
constexpr int kNormalImageZOrder = 1;
// On a screen read from a file, a screen path starting with these letters is a URL.
constexpr const char* kWebPrefix = "http";
constexpr int kSelectedImageZOrder = 2;
constexpr std::uint8_t kHiddenOpacity = 0;
}  // namespace

// -------------------------------------------------------------------------------------------------
// [SECTION] Creation
// -------------------------------------------------------------------------------------------------

Jump* Jump::create() {
    auto* jump = new Jump();
    if (!jump->init()) {
        delete jump;
        return nullptr;
    }
    jump->autorelease();
    return jump;
}

bool Jump::init() {
    // Touches are not swallowed: the scene's own listener pans with the same touches.
    engine::EventListenerTouchOneByOne* listener = engine::EventListenerTouchOneByOne::create();
    listener->onTouchBegan = [this](engine::Touch* touch, engine::Event* event) {
        return onTouchBegan(touch, event);
    };
    listener->onTouchEnded = [this](engine::Touch* touch, engine::Event* event) {
        onTouchEnded(touch, event);
    };
    getEventDispatcher()->addEventListenerWithSceneGraphPriority(listener, this);
    return true;
}

// -------------------------------------------------------------------------------------------------
// [SECTION] Images
// -------------------------------------------------------------------------------------------------

void Jump::setNormalImage(std::string path) {
    setImage(ImageRole::Normal, std::move(path));
}

void Jump::setSelectedImage(std::string path) {
    setImage(ImageRole::Selected, std::move(path));
}

void Jump::setImage(ImageRole role, std::string path) {
    const bool remote = _ownerScene != nullptr && _ownerScene->isRemote;
    if (!remote) {
        const int zOrder = role == ImageRole::Normal ? kNormalImageZOrder : kSelectedImageZOrder;
        adoptSprite(role, engine::Sprite::create(path), zOrder);
        return;
    }
    // Nothing shows while the image is on its way; until the normal image is here the jump has no
    // hit area. The completion runs from the owner scene's queue, which only exists with the scene.
    fetchWidgetImage(path, this, 0.0f, [role](CallData* record) {
        auto* jump = static_cast<Jump*>(record->widget);
        jump->adoptSprite(role, createSpriteFromRecord(*record), std::nullopt);
    });
}

void Jump::adoptSprite(ImageRole role, engine::Sprite* sprite, std::optional<int> localZOrder) {
    if (sprite == nullptr) {
        return;
    }
    engine::Sprite*& slot = role == ImageRole::Normal ? _normalSprite : _selectedSprite;
    if (slot != nullptr) {
        // A second image for the same role replaces the first rather than piling up under it.
        slot->removeFromParent();
    }
    slot = sprite;
    sprite->setPosition(0.0f, 0.0f);
    if (role == ImageRole::Selected) {
        sprite->setOpacity(kHiddenOpacity);
    }
    // Downloads keep z-order 0 and stack in arrival order: the normal image is always asked for
    // first and answers come in request order, so the highlight lands above it.
    if (localZOrder) {
        addChild(sprite, *localZOrder);
    } else {
        addChild(sprite);
    }
}

// -------------------------------------------------------------------------------------------------
// [SECTION] Taps
// -------------------------------------------------------------------------------------------------

bool Jump::onTouchBegan(engine::Touch* touch, engine::Event* /*event*/) {
    _touchStart = convertToNodeSpace(touch->getLocation());
    if (_normalSprite != nullptr && _normalSprite->getBoundingBox().containsPoint(_touchStart)) {
        if (_selectedSprite != nullptr) {
            _selectedSprite->runAction(engine::FadeIn::create(kHighlightFadeSeconds));
        }
        _pressed = true;
    }
    // Claim every touch, on the jump or not, so that its end is heard.
    return true;
}

void Jump::onTouchEnded(engine::Touch* touch, engine::Event* /*event*/) {
    if (!_pressed) {
        return;
    }
    const engine::Vec2 end = convertToNodeSpace(touch->getLocation());
    const bool tap = pointsNear(kTapTolerance, _touchStart, end) && _normalSprite != nullptr &&
                     _normalSprite->getBoundingBox().containsPoint(end);
    if (tap && _ownerScene != nullptr) {
        _ownerScene->animateToViewRect(_targetView);
        if (_screenCreator) {
            // The task lives in the owner scene's queue, which goes with the scene and its widgets;
            // the watch is a second guard for a jump that was ever taken off its scene.
            _ownerScene->postTask([this, watch = lifetime()] {
                if (!watch.expired()) {
                    openTargetScreen();
                }
            });
        }
    }
    if (_selectedSprite != nullptr) {
        _selectedSprite->runAction(engine::FadeOut::create(kHighlightFadeSeconds));
    }
    _pressed = false;
}

void Jump::openTargetScreen() {
    if (!_screenCreator) {
        return;
    }
    // Pushed on top, so this jump's screen stays underneath for the toolbar's back.
    if (engine::Scene* scene = _screenCreator()) {
        engine::Director::getInstance()->pushScene(scene);
    }
}

// -------------------------------------------------------------------------------------------------
// [SECTION] Factory
// -------------------------------------------------------------------------------------------------

namespace {

const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    const auto found = object.FindMember(name);
    return found != object.MemberEnd() ? &found->value : nullptr;
}

const rapidjson::Value* stringMember(const rapidjson::Value& object, const char* name) {
    const rapidjson::Value* value = member(object, name);
    return value != nullptr && value->IsString() ? value : nullptr;
}

std::string text(const rapidjson::Value& value) {
    return {value.GetString(), value.GetStringLength()};
}

// An image path as written in a document: a URL on a remote screen, otherwise a file that must lie
// inside the data folder. Nothing when a file path is refused.
std::optional<std::string> imageLocation(const rapidjson::Value& value, const Navigate2D& scene) {
    if (scene.isRemote) {
        return text(value);
    }
    return dataFolderPath(text(value));
}

// Where "screen_path" leads and whether it is fetched. Nothing when a file path is refused.
std::optional<std::pair<std::string, bool>> screenLocation(const rapidjson::Value& value,
                                                           const Navigate2D& scene) {
    std::string path = text(value);
    if (scene.isRemote || path.rfind(kWebPrefix, 0) == 0) {
        return std::make_pair(std::move(path), true);
    }
    std::optional<std::string> file = dataFolderPath(path);
    if (!file) {
        return std::nullopt;
    }
    return std::make_pair(std::move(*file), false);
}

}  // namespace

void createJumpWidget(const rapidjson::Value& object, Navigate2D* scene) {
    if (scene == nullptr || !object.IsObject()) {
        return;
    }
    const rapidjson::Value* normalImage = stringMember(object, "image_normal");
    const rapidjson::Value* targetView = member(object, "target_view");
    const rapidjson::Value* x = member(object, "x");
    const rapidjson::Value* y = member(object, "y");
    if (normalImage == nullptr || targetView == nullptr || !targetView->IsObject() || x == nullptr ||
        !x->IsNumber() || y == nullptr || !y->IsNumber()) {
        return;
    }
    Jump* jump = Jump::create();
    if (jump == nullptr) {
        return;
    }
    try {
        jump->_targetView = readRect(*targetView);
    } catch (const RectFormatError&) {
        return;  // the autoreleased jump goes with the frame, never attached
    }
    if (const rapidjson::Value* screenPath = stringMember(object, "screen_path")) {
        if (auto location = screenLocation(*screenPath, *scene)) {
            jump->_screenCreator = [path = std::move(location->first), remote = location->second]() {
                return velnorzui::openScreen(path, remote);
            };
        }
    }
    applyWidgetProperties(jump, object, scene);
    // After attaching: the owner scene decides between files and URLs.
    if (auto location = imageLocation(*normalImage, *scene)) {
        jump->setNormalImage(std::move(*location));
    }
    if (const rapidjson::Value* selectedImage = stringMember(object, "image_selected")) {
        if (auto location = imageLocation(*selectedImage, *scene)) {
            jump->setSelectedImage(std::move(*location));
        }
    }
}

}  // namespace velnorzui::widgets
