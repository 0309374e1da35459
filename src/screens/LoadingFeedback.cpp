#include "screens/LoadingFeedback.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Sprite.h"
#include "navigation/Navigate2D.h"
#include "navigation/ZUINode.h"
#include "screens/LoadingStatus.h"

namespace velnorzui {

namespace {

constexpr const char* kRingPicture = "toolbar/loading.png";
// The picture is drawn at half its size: 24 points, sharp on a display of twice the density.
constexpr float kRingScale = 0.5f;
constexpr float kRingGap = 12.0f;
constexpr float kWindowMargin = 4.0f;

constexpr const char* kNoticeFont = "fonts/Marker Felt.ttf";
constexpr float kNoticeFontSize = 22.0f;
const engine::Color4B kNoticeBoxColour(32, 33, 36, 230);
const engine::Color3B kNoticeTextColour(255, 255, 255);
// A notice longer than this (a very long server name) breaks at its spaces.
constexpr int kNoticeMaxLineWidth = 720;
constexpr float kNoticePaddingX = 16.0f;
constexpr float kNoticePaddingY = 10.0f;
// The notice's lower edge above the window's.
constexpr float kNoticeBottom = 32.0f;
// Updated after the scene, which moves the view in its own update: the ring beside a jump is placed
// where the view shows that jump in this frame.
constexpr int kAfterTheSceneUpdate = 1;

}  // namespace

LoadingFeedback* LoadingFeedback::createInToolbar(Navigate2D* scene, engine::Node* bar,
                                                  const engine::Vec2& ringInBar) {
    return create(scene, bar, ringInBar, engine::Color3B::WHITE);
}

LoadingFeedback* LoadingFeedback::createBesideTappedJump(Navigate2D* scene,
                                                         const engine::Color3B& ringColour) {
    return create(scene, nullptr, engine::Vec2(), ringColour);
}

LoadingFeedback* LoadingFeedback::create(Navigate2D* scene, engine::Node* bar, const engine::Vec2& ringInBar,
                                         const engine::Color3B& ringColour) {
    auto* feedback = new LoadingFeedback();
    if (!feedback->initFor(scene, bar, ringInBar, ringColour)) {
        delete feedback;
        return nullptr;
    }
    feedback->autorelease();
    return feedback;
}

LoadingFeedback::~LoadingFeedback() {
    if (_bar != nullptr) {
        _bar->release();
    }
}

bool LoadingFeedback::initFor(Navigate2D* scene, engine::Node* bar, const engine::Vec2& ringInBar,
                              const engine::Color3B& ringColour) {
    if (scene == nullptr || !init()) {
        return false;
    }
    _scene = scene;
    _bar = bar;
    if (_bar != nullptr) {
        _bar->retain();
    }
    _ringInBar = ringInBar;

    _ring = engine::Sprite::create(kRingPicture);
    if (_ring != nullptr) {
        _ring->setScale(kRingScale);
        _ring->setColor(ringColour);
        _ring->setVisible(false);
        addChild(_ring);
    }

    engine::TTFConfig font;
    font.fontFilePath = kNoticeFont;
    font.fontSize = kNoticeFontSize;
    _noticeLabel =
        engine::Label::createWithTTF(font, "", engine::TextHAlignment::CENTER, kNoticeMaxLineWidth);
    if (_noticeLabel != nullptr) {
        _noticeBox = engine::LayerColor::create(kNoticeBoxColour, 0.0f, 0.0f);
        _noticeBox->setVisible(false);
        _noticeLabel->setColor(kNoticeTextColour);
        // Placed by its lower-left corner on whole points, so the text's pixels meet the window's.
        _noticeLabel->setAnchorPoint(engine::Vec2(0.0f, 0.0f));
        _noticeBox->addChild(_noticeLabel);
        addChild(_noticeBox);
    }
    scheduleUpdateWithPriority(kAfterTheSceneUpdate);
    return true;
}

void LoadingFeedback::update(float deltaSeconds) {
    updateRing(deltaSeconds);
    updateNotice();
}

void LoadingFeedback::onExit() {
    updateRing(0.0f);
    engine::Node::onExit();
}

bool LoadingFeedback::isRingShown() const {
    return _ring != nullptr && _ring->isVisible();
}

bool LoadingFeedback::isNoticeShown() const {
    return _noticeBox != nullptr && _noticeBox->isVisible() && _noticeBox->getOpacity() > 0;
}

// [SECTION] The ring ------------------------------------------------------------------------------

void LoadingFeedback::updateRing(float deltaSeconds) {
    if (_ring == nullptr) {
        return;
    }
    const LoadingStatus& status = LoadingStatus::shared();
    bool show = false;
    if (_bar != nullptr) {
        show = status.isLoading(_scene);
        if (show) {
            _ring->setPosition(_bar->convertToWorldSpace(_ringInBar));
        }
    } else if (const engine::Node* jump = status.loadingAnchor(_scene)) {
        show = true;
        _ring->setPosition(ringBeside(*jump));
    } else if (status.isLoading(_scene)) {
        // A screen asked for without a tap (the one named on the command line): the ring turns
        // at the window's centre.
        show = true;
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        _ring->setPosition(visible.width / 2, visible.height / 2);
    }
    _ring->setVisible(show);
    if (!show) {
        _ringAngle = 0.0f;
        return;
    }
    _ringAngle = std::fmod(_ringAngle + 360.0f * deltaSeconds / kTurnSeconds, 360.0f);
    _ring->setRotation(_ringAngle);
}

engine::Vec2 LoadingFeedback::ringBeside(const engine::Node& jump) const {
    const engine::Node* canvas = jump.getParent();
    const engine::Rect inCanvas = jump.getSubtreeBoundsInParent();
    const engine::Rect box =
        canvas != nullptr ? canvas->getNodeToWorldTransform().applyToRect(inCanvas) : inCanvas;
    const engine::Size window = engine::Director::getInstance()->getVisibleSize();
    const float radius = _ring->getContentSize().width * kRingScale / 2;
    const float reach = kRingGap + radius;
    engine::Vec2 place(box.getMaxX() + reach, box.getMidY());
    if (place.x + radius > window.width - kWindowMargin) {
        place = engine::Vec2(box.getMidX(), box.getMinY() - reach);
        if (place.y - radius < kWindowMargin) {
            place.y = box.getMaxY() + reach;
        }
    }
    const float low = radius + kWindowMargin;
    place.x = std::clamp(place.x, low, std::max(low, window.width - low));
    place.y = std::clamp(place.y, low, std::max(low, window.height - low));
    return place;
}

// [SECTION] The notice ----------------------------------------------------------------------------

void LoadingFeedback::updateNotice() {
    if (_noticeBox == nullptr) {
        return;
    }
    LoadingStatus& status = LoadingStatus::shared();
    engine::Director* director = engine::Director::getInstance();
    // Only the running screen's feedback updates, so the notice ages once per frame. It ages by
    // the time that passed, a rest of the loop included, and wakes the loop when it starts to fade.
    status.advanceNotice(director->getSecondsSinceLastFrame());
    if (status.noticeOpacity() > 0.0f) {
        // Held in full it needs no frame until it fades; fading, it needs every frame.
        director->getFrameDemand().requestFrameIn(status.secondsUntilNoticeFades());
    }
    if (status.noticeSerial() != _noticeSerial) {
        _noticeSerial = status.noticeSerial();
        _noticeLabel->setString(status.noticeText());
        const engine::Size text = _noticeLabel->getContentSize();
        _noticeBox->setContentSize(
            engine::Size(text.width + 2 * kNoticePaddingX, text.height + 2 * kNoticePaddingY));
        _noticeLabel->setPosition(kNoticePaddingX, kNoticePaddingY);
    }
    const float opacity = status.noticeOpacity();
    const bool show = opacity > 0.0f && !_noticeLabel->getString().empty();
    _noticeBox->setVisible(show);
    if (!show) {
        return;
    }
    _noticeBox->setOpacity(static_cast<std::uint8_t>(std::lround(kNoticeBoxColour.a * opacity)));
    _noticeLabel->setOpacity(static_cast<std::uint8_t>(std::lround(255.0f * opacity)));
    const engine::Size window = engine::Director::getInstance()->getVisibleSize();
    const engine::Size box = _noticeBox->getContentSize();
    _noticeBox->setPosition(std::round((window.width - box.width) / 2), kNoticeBottom);
}

}  // namespace velnorzui
