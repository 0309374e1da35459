#include "widgets/Jump.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/scene/LayerColor.h"
#include "navigation/Navigate2D.h"
#include "navigation/Tolerance.h"
#include "screens/DocumentReport.h"
#include "screens/DocumentValues.h"
#include "screens/LoadingStatus.h"
#include "screens/ScreenDocuments.h"
#include "screens/WidgetContext.h"
#include "widgets/JumpCoverage.h"
#include "widgets/WidgetImageRequests.h"

// [SECTION] Creation
// [SECTION] Images
// [SECTION] Taps
// [SECTION] Factory

namespace velnorzui::widgets {

namespace {
constexpr int kNormalImageZOrder = 1;
constexpr int kSelectedImageZOrder = 2;
constexpr std::uint8_t kHiddenOpacity = 0;
// Below the images.
constexpr int kPlaceholderZOrder = 0;
constexpr float kPlaceholderShare = 0.7f;
// From about a quarter of the window (kPreviewZoom) to a little past all of it.
constexpr int kPreviewZoomSteps = 5;

// Held by the copies of a tap's open action: when the action goes unrun (its screen was left while
// the document was still on its way), the tap ends all the same.
class UnrunOpening {
  public:
    explicit UnrunOpening(std::function<void()> end) : _end(std::move(end)) {}
    ~UnrunOpening() {
        if (_end) {
            _end();
        }
    }
    UnrunOpening(const UnrunOpening&) = delete;
    UnrunOpening& operator=(const UnrunOpening&) = delete;
    void ran() { _end = nullptr; }

  private:
    std::function<void()> _end;
};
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

Jump::~Jump() {
    if (_touchListener != nullptr) {
        _touchListener->release();
    }
    if (_hoverListener != nullptr) {
        _hoverListener->release();
    }
}

bool Jump::init() {
    setZoomBoundaries({});  // nothing it shows changes with the zoom
    // Touches are not swallowed: the scene's own listener pans with the same touches.
    engine::EventListenerTouchOneByOne* listener = engine::EventListenerTouchOneByOne::create();
    listener->retain();
    _touchListener = listener;
    _listening = true;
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
    // A soft tinted rectangle marks where the image will be while it is on its way; until the
    // normal image is here the jump has no hit area. It is fetched once the jump is near the view,
    // the highlight when it is about to be pressed.
    if (role == ImageRole::Normal) {
        showPlaceholder();
    }
    RemoteImage& image = role == ImageRole::Normal ? _remoteNormal : _remoteSelected;
    image.url = std::move(path);
    image.requested = false;
    fetchDueImages();
    updateHoverListening();
}

void Jump::onViewChanged(float /*zoom*/) {
    _awayFromView = !isNearView();
    updateTouchListening();
    updateHoverListening();
    fetchDueImages();
    if (isInView() && coversPrefetchShare()) {
        prefetchTargetDocument();
    }
    updatePrefetchBoundary();
    updatePreview();
}

// Only jumps whose highlight may still be asked for hear the pointer, and only near the view, so a
// pointer move costs nothing once the highlights in view are here.
void Jump::updateHoverListening() {
    const bool highlightToAskFor = !_remoteSelected.url.empty() && !_remoteSelected.requested;
    const bool documentToAskFor = _targetDocument && !_targetPrefetched;
    const bool listen = !_awayFromView && isNearView() && (highlightToAskFor || documentToAskFor);
    if (listen == _hoverListening) {
        return;
    }
    _hoverListening = listen;
    engine::EventDispatcher* dispatcher = getEventDispatcher();
    if (!listen) {
        dispatcher->removeEventListener(_hoverListener);
        return;
    }
    if (_hoverListener == nullptr) {
        _hoverListener = engine::EventListenerMouse::create();
        _hoverListener->retain();
        _hoverListener->onMouseMove = [this](engine::Event* event) { onMouseMove(event); };
    }
    dispatcher->addEventListenerWithSceneGraphPriority(_hoverListener, this);
}

void Jump::onMouseMove(engine::Event* event) {
    const auto* mouse = static_cast<const engine::EventMouse*>(event);
    // The mouse event counts y downwards from the top of the window.
    const float height = engine::Director::getInstance()->getVisibleSize().height;
    if (containsWindowPoint(engine::Vec2(mouse->getCursorX(), mouse->getCursorY() + height))) {
        fetchHighlight();
        prefetchTargetDocument();
    }
}

void Jump::setTargetDocument(DocumentAddress address, DocumentSource source) {
    _targetDocument = std::move(address);
    _targetSource = source;
    _targetPrefetched = false;
    updateHoverListening();
    updatePrefetchBoundary();
}

void Jump::prefetchTargetDocument() {
    if (!_targetDocument || _targetPrefetched) {
        return;
    }
    _targetPrefetched = true;
    askForTargetDocument(DocumentNeed::Ahead);
    updateHoverListening();
    updatePrefetchBoundary();
}

bool Jump::coversPrefetchShare() const {
    if (!_targetDocument || _targetPrefetched || _normalSprite == nullptr) {
        return false;
    }
    const engine::Rect inWindow = getNodeToWorldTransform().applyToRect(_normalSprite->getBoundingBox());
    return windowShareShown(inWindow, engine::Director::getInstance()->getVisibleSize()) >=
           kPrefetchWindowShare;
}

void Jump::updatePrefetchBoundary() {
    std::vector<float> boundaries;
    if (_targetDocument && !_targetPrefetched && _normalSprite != nullptr) {
        const engine::Size picture = _normalSprite->getBoundingBox().size * std::fabs(getScale());
        boundaries = zoomsCoveringWindowShare(picture, kPrefetchWindowShare,
                                              engine::Director::getInstance()->getVisibleSize());
    }
    setWaitsForView(!boundaries.empty());
    // And the zoom at which the target screen starts to be seen through the jump, and a few steps
    // closer: the neighbours' targets are in view too at first, and a preview that found no free
    // portal then asks again as they leave the view.
    float preview = previewZoomBoundary();
    for (int step = 0; preview > 0.0f && step < kPreviewZoomSteps; ++step, preview *= kShareZoomStep) {
        boundaries.insert(std::upper_bound(boundaries.begin(), boundaries.end(), preview), preview);
    }
    if (boundaries != zoomBoundaries()) {
        setZoomBoundaries(std::move(boundaries));
    }
}

bool Jump::containsWindowPoint(const engine::Vec2& windowPoint) const {
    return _normalSprite != nullptr &&
           _normalSprite->getBoundingBox().containsPoint(convertToNodeSpace(windowPoint));
}

void Jump::fetchHighlight() {
    if (_normalSprite == nullptr || _remoteSelected.url.empty() || _remoteSelected.requested) {
        return;
    }
    fetchImage(ImageRole::Selected);
    updateHoverListening();
}

// A jump away from the view cannot be under a finger; a pressed one waits for its touch to end.
void Jump::updateTouchListening() {
    const bool listen = !_awayFromView || _pressed;
    if (listen == _listening) {
        return;
    }
    _listening = listen;
    engine::EventDispatcher* dispatcher = getEventDispatcher();
    if (listen) {
        dispatcher->addEventListenerWithSceneGraphPriority(_touchListener, this);
    } else {
        dispatcher->removeEventListener(_touchListener);
    }
}

void Jump::fetchDueImages() {
    if (!isNearView()) {
        return;
    }
    if (!_remoteNormal.url.empty() && !_remoteNormal.requested) {
        fetchImage(ImageRole::Normal);
    }
}

// The arrival runs only while this jump exists, from its own scene's queue.
void Jump::fetchImage(ImageRole role) {
    RemoteImage& image = role == ImageRole::Normal ? _remoteNormal : _remoteSelected;
    image.requested = true;
    requestWidgetImage(image.url, this, [this, role](engine::Texture2D* texture) {
        if (role == ImageRole::Normal) {
            removePlaceholder();
        }
        if (texture == nullptr) {
            return;
        }
        adoptSprite(role, engine::Sprite::createWithTexture(texture), std::nullopt);
        if (role == ImageRole::Selected && _pressed) {
            _selectedSprite->runAction(engine::FadeIn::create(kHighlightFadeSeconds));
        }
    });
}

// The image's size is known only once it is here: the mark takes most of the view the jump glides
// onto, which frames the image on the screens sites publish, centred where the image will be.
void Jump::showPlaceholder() {
    const float scale = std::fabs(getScale());
    if (_placeholder.isShown() || !(scale > 0.0f)) {
        return;
    }
    const float width = _targetView.size.width * kPlaceholderShare / scale;
    const float height = _targetView.size.height * kPlaceholderShare / scale;
    if (_placeholder.show(this, engine::Rect(-width / 2, -height / 2, width, height), kPlaceholderZOrder)) {
        contentBoundsChanged();
    }
}

void Jump::removePlaceholder() {
    if (_placeholder.remove()) {
        contentBoundsChanged();
    }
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
    // Downloads keep z-order 0 and stack in arrival order: the highlight is only asked for once
    // the normal image is here, so it lands above it.
    if (localZOrder) {
        addChild(sprite, *localZOrder);
    } else {
        addChild(sprite);
    }
    contentBoundsChanged();
    if (role == ImageRole::Normal) {
        updatePrefetchBoundary();
    }
}

// -------------------------------------------------------------------------------------------------
// [SECTION] Taps
// -------------------------------------------------------------------------------------------------

bool Jump::onTouchBegan(engine::Touch* touch, engine::Event* /*event*/) {
    _windowToNodeAtPress = getWorldToNodeTransform();
    _touchStart = _windowToNodeAtPress.apply(touch->getLocation());
    // Right after back the view is still on the jump just left: a press then is not a new tap.
    const bool glidingBack = _ownerScene != nullptr && _ownerScene->isGlidingBack();
    if (!glidingBack && _normalSprite != nullptr &&
        _normalSprite->getBoundingBox().containsPoint(_touchStart)) {
        if (_selectedSprite != nullptr) {
            _selectedSprite->runAction(engine::FadeIn::create(kHighlightFadeSeconds));
        }
        _pressed = true;
        // A finger gives no hover: the highlight is asked for now and fades in when it comes.
        fetchHighlight();
        prefetchTargetDocument();
    }
    // Claim every touch, on the jump or not, so that its end is heard.
    return true;
}

void Jump::onTouchEnded(engine::Touch* touch, engine::Event* /*event*/) {
    if (!_pressed) {
        return;
    }
    const engine::Vec2 end = convertToNodeSpace(touch->getLocation());
    // The canvas may have moved with the finger meanwhile (a drag whose glide has caught up): then
    // the finger is back over the same point of the jump, but it moved on the window.
    const engine::Vec2 endAsAtPress = _windowToNodeAtPress.apply(touch->getLocation());
    const bool isTap = pointsNear(kTapTolerance, _touchStart, end) &&
                       pointsNear(kTapTolerance, _touchStart, endAsAtPress) && _normalSprite != nullptr &&
                       _normalSprite->getBoundingBox().containsPoint(end);
    if (isTap) {
        tap();
    }
    if (_selectedSprite != nullptr) {
        _selectedSprite->runAction(engine::FadeOut::create(kHighlightFadeSeconds));
    }
    _pressed = false;
    if (_awayFromView) {
        updateTouchListening();  // it went away while pressed
    }
}

void Jump::tap() {
    if (_ownerScene == nullptr) {
        return;
    }
    if (_screenCreator && _seamless) {
        _tapReturnView = _ownerScene->getViewRect();
        _ownerScene->rememberReturnView(*_tapReturnView);
        if (_preview != nullptr) {
            _preview->setReturnView(*_tapReturnView);
        }
    }
    _ownerScene->animateToViewRect(_targetView);
    // The document is asked for now, in parallel with the glide, and unless it is here already
    // the ring of a fetch turns from now on (a file is read in a moment). A fetch's answer is left
    // for the opening, which waits for both the glide and the answer and then takes it up: nothing
    // is called back on the way.
    ScreenDocuments::AnswerMark answer;
    if (_screenCreator && _targetDocument && _targetSource == DocumentSource::File) {
        askForTargetDocument(DocumentNeed::Tap);
    } else if (_screenCreator && _targetDocument) {
        const std::string document = _targetDocument();
        ScreenDocuments& documents = ScreenDocuments::shared();
        answer = documents.expect(document);
        if (documents.kept(document) == nullptr) {
            _tapFetch = LoadingStatus::shared().begin(_ownerScene, this);
        }
    }
    if (_screenCreator) {
        // The task lives in the owner scene's queue, which goes with the scene and its widgets;
        // the watch is a second guard for a jump that was ever taken off its scene.
        // Zooming on into the target may enter its screen before the glide ends.
        ++_pendingOpens;
        auto unrun = std::make_shared<UnrunOpening>([this, watch = lifetime()] {
            if (!watch.expired() && _pendingOpens > 0) {
                --_pendingOpens;
                _tapFetch.reset();
            }
        });
        _ownerScene->postTask(
            [this, watch = lifetime(), unrun = std::move(unrun)] {
                unrun->ran();
                if (!watch.expired() && _pendingOpens > 0) {
                    --_pendingOpens;
                    openTargetScreen();
                }
            },
            std::move(answer));
    }
}

bool Jump::isFocusable() const {
    return _normalSprite != nullptr;
}

engine::Rect Jump::focusBounds() const {
    return _normalSprite != nullptr ? _normalSprite->getBoundingBox() : engine::Rect();
}

void Jump::activate() {
    if (_normalSprite != nullptr) {
        tap();
    }
}

void Jump::openTargetScreen() {
    if (!_screenCreator) {
        return;
    }
    if (openSeamlessly()) {
        return;
    }
    // A screen fetched for this tap shows its loading beside this jump where there is no toolbar.
    const LoadingStatus::TappedJumpScope tapped(this);
    // Pushed on top, so this jump's screen stays underneath for the toolbar's back.
    if (engine::Scene* scene = _screenCreator()) {
        engine::Director::getInstance()->pushScene(scene);
    }
    // The screen's own fetch has begun (or it opened at once): the tap's ring is no longer needed.
    _tapFetch.reset();
}

// -------------------------------------------------------------------------------------------------
// [SECTION] Factory
// -------------------------------------------------------------------------------------------------

namespace {

// What the factory reads after its checks, in the same order, for a context that reads only.
void readJumpReferences(const rapidjson::Value& object, WidgetContext& context) {
    DocumentReport* report = context.report();
    optionalFlag(object, "seamless", context.seamless(), report);
    if (const rapidjson::Value* screenPath =
            optionalMember(object, "screen_path", JsonType::String, report)) {
        context.screenLink(*screenPath);
    }
    reportWidgetProperties(object, report);
    context.picturePath(*findMember(object, "image_normal"));
    if (const rapidjson::Value* selectedImage =
            optionalMember(object, "image_selected", JsonType::String, report)) {
        context.picturePath(*selectedImage);
    }
}

}  // namespace

void createJumpWidget(const rapidjson::Value& object, WidgetContext& context) {
    Navigate2D* scene = context.scene();
    DocumentReport* report = context.report();
    if (!object.IsObject()) {
        return;
    }
    if (!hasRequiredMembers(object, "jump",
                            {{"image_normal", JsonType::String},
                             {"target_view", JsonType::Object},
                             {"x", JsonType::Number},
                             {"y", JsonType::Number}},
                            report)) {
        return;
    }
    reportUnknownWidgetMembers(
        object, {"image_normal", "image_selected", "target_view", "screen_path", "seamless"}, report);
    engine::Rect targetView;
    try {
        targetView = readRect(*findMember(object, "target_view"), report,
                              "jump skipped, its target_view is incomplete");
    } catch (const RectFormatError&) {
        return;
    }
    if (report != nullptr && !hasUsableSize(targetView)) {
        report->skipped(findMember(object, "target_view"),
                        "jump's \"target_view\" has no positive, finite size: a tap does not move the view");
    }
    if (context.readsOnly()) {
        readJumpReferences(object, context);
        return;
    }
    Jump* jump = Jump::create();
    if (jump == nullptr) {
        return;
    }
    jump->_targetView = targetView;
    jump->_seamless = optionalFlag(object, "seamless", context.seamless(), report);
    if (const rapidjson::Value* screenPath =
            optionalMember(object, "screen_path", JsonType::String, report)) {
        if (const std::optional<ScreenLink> link = context.screenLink(*screenPath)) {
            jump->_screenCreator = context.screenOpener(*link);
            jump->setTargetDocument([location = link->location] { return location; },
                                    link->remote ? Jump::DocumentSource::Http : Jump::DocumentSource::File);
        } else {
            jump->_screenCreator = context.refusedScreenNotice(*screenPath);
        }
    }
    applyWidgetProperties(jump, object, scene, report);
    // After attaching: the owner scene decides between files and URLs.
    if (std::optional<std::string> location = context.picturePath(*findMember(object, "image_normal"))) {
        jump->setNormalImage(std::move(*location));
    }
    if (const rapidjson::Value* selectedImage =
            optionalMember(object, "image_selected", JsonType::String, report)) {
        if (std::optional<std::string> location = context.picturePath(*selectedImage)) {
            jump->setSelectedImage(std::move(*location));
        }
    }
}

}  // namespace velnorzui::widgets
