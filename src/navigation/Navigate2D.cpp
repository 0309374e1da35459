#include "navigation/Navigate2D.h"

#include <cmath>

#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/Cursor.h"
#include "engine/platform/GLState.h"
#include "engine/platform/GLView.h"
#include "navigation/Tolerance.h"
#include "navigation/ZUINode.h"

namespace velnorzui {

using engine::Director;
using engine::Rect;
using engine::Size;
using engine::Vec2;

namespace {

bool isFinite(float value) {
    return std::isfinite(value);
}

// A rectangle the view can show: finite, with a positive width and height.
bool isUsableRect(const Rect& rect) {
    return isFinite(rect.origin.x) && isFinite(rect.origin.y) && isFinite(rect.size.width) &&
           isFinite(rect.size.height) && rect.size.width > 0.0f && rect.size.height > 0.0f;
}

float boundedUserScale(float scale) {
    if (scale < kMinimumUserScale) {
        return kMinimumUserScale;
    }
    if (scale > kMaximumUserScale) {
        return kMaximumUserScale;
    }
    return scale;
}

// Clamps the span [low, high] of a target view to the limit's span on one axis: a span smaller
// than the limit is moved inside it, a larger one is cut to it. A larger span that misses the
// limit altogether would be cut to nothing; it takes the limit's whole span instead.
void clampSpan(float& low, float& high, float limitLow, float limitHigh) {
    if (limitHigh - limitLow > high - low) {
        float shift = 0.0f;
        if (low < limitLow) {
            shift = limitLow - low;
        }
        if (high > limitHigh) {
            shift = limitHigh - high;
        }
        low += shift;
        high += shift;
        return;
    }
    if (low < limitLow) {
        low = limitLow;
    }
    if (high > limitHigh) {
        high = limitHigh;
    }
    if (!(high > low)) {
        low = limitLow;
        high = limitHigh;
    }
}

}  // namespace

// [SECTION] Creation, entry and exit -----------------------------------------------------------------

Navigate2D* Navigate2D::create() {
    auto* scene = new Navigate2D();
    if (!scene->init()) {
        delete scene;
        return nullptr;
    }
    scene->autorelease();
    return scene;
}

bool Navigate2D::init() {
    if (!engine::Scene::init()) {
        return false;
    }
    contentLayer = engine::Layer::create();
    contentLayer->setAnchorPoint(Vec2::ZERO);
    addChild(contentLayer);

    targetScale = 1.0f;
    targetPosition = Vec2::ZERO;
    desiredViewRect = getViewRect();
    initialViewRect = desiredViewRect;
    cursorEnabled = false;
    backgroundColor = engine::Color3B(0, 0, 0);
    viewportLimit.reset();
    isRemote = false;

    scheduleUpdate();

    engine::EventDispatcher* dispatcher = getEventDispatcher();
    mouseListener = engine::EventListenerMouse::create();
    mouseListener->onMouseScroll = [this](engine::Event* event) { onMouseScroll(event); };
    mouseListener->onMouseMove = [this](engine::Event* event) { onMouseMove(event); };
    dispatcher->addEventListenerWithSceneGraphPriority(mouseListener, this);

    touchListener = engine::EventListenerTouchOneByOne::create();
    touchListener->onTouchBegan = [this](engine::Touch* touch, engine::Event* event) {
        return onTouchBegan(touch, event);
    };
    touchListener->onTouchEnded = [this](engine::Touch* touch, engine::Event* event) {
        onTouchEnded(touch, event);
    };
    touchListener->onTouchMoved = [this](engine::Touch* touch, engine::Event* event) {
        onTouchMoved(touch, event);
    };
    // A cancelled touch ends like any other, so its drag state does not linger.
    touchListener->onTouchCancelled = touchListener->onTouchEnded;
    dispatcher->addEventListenerWithSceneGraphPriority(touchListener, this);

    multiTouchListener = engine::EventListenerTouchAllAtOnce::create();
    multiTouchListener->onTouchesBegan = [this](const std::vector<engine::Touch*>& touches,
                                                engine::Event* event) { onTouchesBegan(touches, event); };
    multiTouchListener->onTouchesEnded = [this](const std::vector<engine::Touch*>& touches,
                                                engine::Event* event) { onTouchesEnded(touches, event); };
    multiTouchListener->onTouchesMoved = [this](const std::vector<engine::Touch*>& touches,
                                                engine::Event* event) { onTouchesMoved(touches, event); };
    // Otherwise a cancelled finger would keep its record and block the next pinch.
    multiTouchListener->onTouchesCancelled = multiTouchListener->onTouchesEnded;
    dispatcher->addEventListenerWithSceneGraphPriority(multiTouchListener, this);

    keyboardListener = engine::EventListenerKeyboard::create();
    keyboardListener->onKeyPressed = [this](engine::KeyCode key, engine::Event* event) {
        onKeyPressed(key, event);
    };
    dispatcher->addEventListenerWithSceneGraphPriority(keyboardListener, this);
    return true;
}

Navigate2D::~Navigate2D() {
    if (Director* director = Director::peekInstance()) {
        engine::EventDispatcher* dispatcher = director->getEventDispatcher();
        dispatcher->removeEventListener(mouseListener);
        dispatcher->removeEventListener(touchListener);
        dispatcher->removeEventListener(multiTouchListener);
        dispatcher->removeEventListener(keyboardListener);
    }
    // Queued tasks are discarded unrun; undelivered records go with their queue.
}

void Navigate2D::onEnter() {
    engine::Scene::onEnter();
    // The cursor sprite stands in for the system pointer while the scene is on screen; without
    // one the system pointer stays.
    _hidesSystemPointer = cursorEnabled && cursorSprite != nullptr;
    if (_hidesSystemPointer) {
        engine::ShowCursor(false);
    }
    engine::glClearColor(static_cast<float>(backgroundColor.r) / 255.0f,
                         static_cast<float>(backgroundColor.g) / 255.0f,
                         static_cast<float>(backgroundColor.b) / 255.0f, 1.0f);
}

void Navigate2D::onExit() {
    engine::Scene::onExit();
    if (_hidesSystemPointer) {
        engine::ShowCursor(true);
        _hidesSystemPointer = false;
    }
}

// [SECTION] View arithmetic ---------------------------------------------------------------------------

Rect Navigate2D::getViewRect() const {
    const Size visible = Director::getInstance()->getVisibleSize();
    const Vec2 origin = contentLayer->convertToNodeSpace(Vec2::ZERO);
    return {origin.x, origin.y, visible.width / targetScale, visible.height / targetScale};
}

void Navigate2D::applyViewRect(const Rect& rect) {
    if (!isUsableRect(rect)) {
        return;
    }
    const Size visible = Director::getInstance()->getVisibleSize();
    const float scaleX = visible.width / rect.size.width;
    const float scaleY = visible.height / rect.size.height;
    const float scale = scaleY > scaleX ? scaleX : scaleY;
    if (!isFinite(scale) || scale <= 0.0f) {
        return;
    }
    targetScale = scale;
    contentLayer->setScale(scale);
    const Vec2 shownOrigin = contentLayer->convertToNodeSpace(Vec2::ZERO);
    targetPosition += (shownOrigin - rect.origin) * scale;
    contentLayer->setPosition(targetPosition);
    notifyWidgets();
}

void Navigate2D::setViewRect(const Rect& rect) {
    if (!isUsableRect(rect)) {
        return;
    }
    targetScale = contentLayer->getScale();
    targetPosition = contentLayer->getPosition();
    desiredViewRect = rect;
    _glidingToDesired = false;
    applyViewRect(rect);
}

void Navigate2D::animateToViewRect(const Rect& rect) {
    if (!isUsableRect(rect)) {
        return;
    }
    targetScale = contentLayer->getScale();
    targetPosition = contentLayer->getPosition();
    desiredViewRect = rect;
    _glidingToDesired = true;
}

void Navigate2D::clampToViewportLimit() {
    if (!viewportLimit || !isUsableRect(*viewportLimit)) {
        return;
    }
    const Rect& limit = *viewportLimit;
    const Size visible = Director::getInstance()->getVisibleSize();
    const Vec2 origin = (-targetPosition) / targetScale;
    const Rect target(origin, visible / targetScale);

    float lowX = target.getMinX();
    float highX = target.getMaxX();
    float lowY = target.getMinY();
    float highY = target.getMaxY();
    clampSpan(lowX, highX, limit.getMinX(), limit.getMaxX());
    clampSpan(lowY, highY, limit.getMinY(), limit.getMaxY());
    const Rect clamped(lowX, lowY, highX - lowX, highY - lowY);
    if (rectsNear(kTaskReleaseTolerance, target, clamped)) {
        return;
    }
    const float scale = visible.width / clamped.size.width;
    if (!isFinite(scale) || scale <= 0.0f) {
        return;
    }
    targetScale = scale;
    targetPosition = (-clamped.origin) * targetScale;
}

// [SECTION] Frame step --------------------------------------------------------------------------------

void Navigate2D::update(float /*deltaSeconds*/) {
    const float scale = contentLayer->getScale();
    Vec2 position = contentLayer->getPosition();
    bool changed = false;

    if (std::fabs(targetScale - scale) >= kSettleTolerance) {
        // Zoom about the focus: the canvas point under it stays under it.
        const Vec2 before = contentLayer->convertToNodeSpace(zoomFocus);
        const float nextScale = (targetScale - scale) * kGlideFactor + scale;
        contentLayer->setScale(nextScale);
        const Vec2 after = contentLayer->convertToNodeSpace(zoomFocus);
        const Vec2 shift = (after - before) * nextScale;
        targetPosition += shift;
        clampToViewportLimit();
        position += shift;
        changed = true;
    }
    if (!pointsNear(kSettleTolerance, targetPosition, position)) {
        position += (targetPosition - position) * kGlideFactor;
        changed = true;
    }

    const Rect view = getViewRect();
    if (changed) {
        contentLayer->setPosition(position);
        desiredViewRect = view;
        _glidingToDesired = false;
        notifyWidgets();
        Director::getInstance()->noteViewMoving();
    } else {
        bool settled = rectsNear(kSettleTolerance, desiredViewRect, view);
        if (!settled) {
            const Rect& desired = desiredViewRect;
            Rect next;
            next.origin = view.origin.lerp(desired.origin, kGlideFactor);
            next.size = Size(view.size.width + (desired.size.width - view.size.width) * kGlideFactor,
                             view.size.height + (desired.size.height - view.size.height) * kGlideFactor);
            applyViewRect(next);
            settled = rectsNear(kTaskReleaseTolerance, view, getViewRect());
            if (!settled) {
                Director::getInstance()->noteViewMoving();
            }
        }
        if (settled) {
            _glidingToDesired = false;
            runPendingTasks();
        }
    }
    // Widgets added or changed since the last view change are met even while the view rests.
    meetNewWidgets();
    _keyboardFocus.follow();
    deliverPendingResponses();
}

// Tells the widgets concerned by the view as it is now: each near widget whose zoom boundaries
// were crossed, each widget that came near the view, and every widget that hears every change.
void Navigate2D::notifyWidgets() {
    _widgetViewIndex.update(shownViewRect(), contentLayer->getScale(), WidgetViewIndex::ViewChange::Moved);
}

Rect Navigate2D::shownViewRect() const {
    const Size visible = Director::getInstance()->getVisibleSize();
    const float scale = contentLayer->getScale();
    const Vec2 origin = contentLayer->convertToNodeSpace(Vec2::ZERO);
    return {origin.x, origin.y, visible.width / scale, visible.height / scale};
}

float Navigate2D::viewWidthsFromCentre(const Vec2& canvasPoint) const {
    const Rect shown = shownViewRect();
    const Vec2 centre(shown.getMidX(), shown.getMidY());
    const float distance = centre.distance(canvasPoint) / shown.size.width;
    return std::isfinite(distance) ? distance : 0.0f;
}

// [SECTION] Widgets and queues ------------------------------------------------------------------------

void Navigate2D::addWidget(ZUINode* widget) {
    registeredWidgets.push_back(widget);
    _widgetViewIndex.add(widget);
}

void Navigate2D::widgetContentChanged(ZUINode* widget) {
    _widgetViewIndex.contentChanged(widget);
}

void Navigate2D::meetNewWidgets() {
    if (_widgetViewIndex.hasPendingWork()) {
        _widgetViewIndex.update(shownViewRect(), contentLayer->getScale(),
                                WidgetViewIndex::ViewChange::Unchanged);
    }
}

void Navigate2D::postTask(Task task) {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        pendingTasks.push_back(std::move(task));
    }
    wakeForQueuedWork();
}

void Navigate2D::postResponse(Task delivery) {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        pendingResponses.push_back(std::move(delivery));
    }
    wakeForQueuedWork();
}

// The queues are drained by the frame step: a resting loop runs a frame for them.
void Navigate2D::wakeForQueuedWork() {
    if (Director* director = Director::peekInstance()) {
        director->getFrameDemand().requestFrame();
    }
}

std::size_t Navigate2D::pendingTaskCount() const {
    std::lock_guard<std::mutex> lock(queueMutex);
    return pendingTasks.size();
}

std::size_t Navigate2D::pendingResponseCount() const {
    std::lock_guard<std::mutex> lock(queueMutex);
    return pendingResponses.size();
}

// The queues are swapped out under the lock and run outside it, so a callable may post to this
// scene again; what it posts waits for the next drain.
void Navigate2D::runPendingTasks() {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (pendingTasks.empty()) {
            return;
        }
        _drainingTasks.swap(pendingTasks);
    }
    for (Task& task : _drainingTasks) {
        if (task) {
            task();
        }
    }
    _drainingTasks.clear();
}

void Navigate2D::deliverPendingResponses() {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (pendingResponses.empty()) {
            return;
        }
        _drainingResponses.swap(pendingResponses);
    }
    for (Task& delivery : _drainingResponses) {
        if (delivery) {
            delivery();
        }
        // What the delivery held (a response's bytes, a texture) goes now, not with the batch.
        delivery = nullptr;
    }
    _drainingResponses.clear();
}

// [SECTION] Pointer input -----------------------------------------------------------------------------

Vec2 Navigate2D::mouseWindowPosition(const engine::EventMouse& event) const {
    const Size visible = Director::getInstance()->getVisibleSize();
    return {event.getCursorX(), event.getCursorY() + visible.height};
}

void Navigate2D::onMouseScroll(engine::Event* event) {
    const auto* mouse = static_cast<engine::EventMouse*>(event);
    zoomFocus = mouseWindowPosition(*mouse);
    const float scale =
        mouse->getScrollY() > 0.0f ? targetScale / kWheelZoomFactor : targetScale * kWheelZoomFactor;
    targetScale = boundedUserScale(scale);
    clampToViewportLimit();
}

void Navigate2D::onMouseMove(engine::Event* event) {
    if (cursorEnabled && cursorSprite != nullptr) {
        cursorSprite->setPosition(mouseWindowPosition(*static_cast<engine::EventMouse*>(event)));
    }
}

bool Navigate2D::onTouchBegan(engine::Touch* touch, engine::Event* /*event*/) {
    dragStartTouch = touch->getLocation();
    dragStartPosition = contentLayer->getPosition();
    return true;
}

void Navigate2D::onTouchMoved(engine::Touch* touch, engine::Event* /*event*/) {
    if (activeTouches.size() == 2) {
        return;  // a pinch is in progress
    }
    const Vec2 location = touch->getLocation();
    targetPosition = dragStartPosition - (dragStartTouch - location);
    clampToViewportLimit();
    notifyWidgets();
}

void Navigate2D::onTouchEnded(engine::Touch* /*touch*/, engine::Event* /*event*/) {}

void Navigate2D::onTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event* /*event*/) {
    for (engine::Touch* touch : touches) {
        activeTouches[touch->getID()] = touch->getLocation();
        _lastTouchLocations[touch->getID()] = touch->getLocation();
    }
    if (activeTouches.size() == 2) {
        const Vec2 first = activeTouches.begin()->second;
        const Vec2 second = std::next(activeTouches.begin())->second;
        pinchStartDistance = first.distance(second);
        pinchStartScale = targetScale;
    }
}

void Navigate2D::onTouchesEnded(const std::vector<engine::Touch*>& touches, engine::Event* /*event*/) {
    for (engine::Touch* touch : touches) {
        activeTouches.erase(touch->getID());
        _lastTouchLocations.erase(touch->getID());
    }
}

void Navigate2D::onTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event* /*event*/) {
    for (engine::Touch* touch : touches) {
        if (activeTouches.count(touch->getID()) != 0) {
            _lastTouchLocations[touch->getID()] = touch->getLocation();
        }
    }
    if (activeTouches.size() != 2 || pinchStartDistance <= 0.0f) {
        return;
    }
    // A move event may carry only one of the two fingers; the other is where it was last seen.
    const Vec2 first = _lastTouchLocations[activeTouches.begin()->first];
    const Vec2 second = _lastTouchLocations[std::next(activeTouches.begin())->first];
    zoomFocus = first.getMidpoint(second);
    targetScale = boundedUserScale(pinchStartScale * first.distance(second) / pinchStartDistance);
    clampToViewportLimit();
}

// [SECTION] Keyboard ----------------------------------------------------------------------------------

void Navigate2D::onKeyPressed(engine::KeyCode key, engine::Event* event) {
    const auto* keyboard = static_cast<engine::EventKeyboard*>(event);
    runKeyCommand(keyCommandFor(key, keyboard->getModifiers(), keyboard->isRepeat()));
}

void Navigate2D::runKeyCommand(KeyCommand command) {
    const auto runToolbar = [](const std::function<void()>& action) {
        if (action) {
            action();
        }
    };
    switch (command) {
        case KeyCommand::None:
            break;
        case KeyCommand::PanLeft:
            panByKey(-kKeyPanFraction, 0.0f);
            break;
        case KeyCommand::PanRight:
            panByKey(kKeyPanFraction, 0.0f);
            break;
        case KeyCommand::PanUp:
            panByKey(0.0f, kKeyPanFraction);
            break;
        case KeyCommand::PanDown:
            panByKey(0.0f, -kKeyPanFraction);
            break;
        case KeyCommand::ZoomIn:
        case KeyCommand::ZoomOut:
            zoomByKey(command);
            break;
        case KeyCommand::FocusNext:
        case KeyCommand::FocusPrevious:
            // Widgets added or changed since the last frame are met first, so that Tab sees them.
            if (_widgetViewIndex.hasPendingWork()) {
                _widgetViewIndex.update(shownViewRect(), contentLayer->getScale(),
                                        WidgetViewIndex::ViewChange::Unchanged);
            }
            _keyboardFocus.move(command == KeyCommand::FocusNext ? KeyboardFocus::Direction::Forward
                                                                 : KeyboardFocus::Direction::Backward,
                                _widgetViewIndex, *this, Director::getInstance()->getVisibleSize());
            break;
        case KeyCommand::ActivateFocused:
            if (ZUINode* focused = _keyboardFocus.focused(); focused != nullptr && focused->isFocusable()) {
                focused->activate();
            }
            break;
        case KeyCommand::Back:
            runToolbar(_toolbarActions.back);
            break;
        case KeyCommand::Home:
            runToolbar(_toolbarActions.home);
            break;
        case KeyCommand::Refresh:
            runToolbar(_toolbarActions.refresh);
            break;
        case KeyCommand::Reload:
            runToolbar(_toolbarActions.reload);
            break;
        case KeyCommand::ClosePanel:
            runToolbar(_toolbarActions.closePanel);
            break;
        case KeyCommand::ToggleFullScreen:
            if (engine::GLView* view = Director::getInstance()->getOpenGLView()) {
                view->toggleFullscreen();
            }
            break;
        case KeyCommand::Quit:
            // As closing the window does: the application loop ends after this frame.
            if (engine::GLView* view = Director::getInstance()->getOpenGLView()) {
                view->end();
            } else {
                Director::getInstance()->end();
            }
            break;
    }
}

// The view moves by the given shares of itself; the canvas moves the other way.
void Navigate2D::panByKey(float windowFractionX, float windowFractionY) {
    const Size visible = Director::getInstance()->getVisibleSize();
    targetPosition -= Vec2(visible.width * windowFractionX, visible.height * windowFractionY);
    clampToViewportLimit();
}

// As a wheel step does, about the window's centre.
void Navigate2D::zoomByKey(KeyCommand zoomCommand) {
    const Size visible = Director::getInstance()->getVisibleSize();
    zoomFocus = Vec2(visible.width / 2, visible.height / 2);
    const float scale =
        zoomCommand == KeyCommand::ZoomIn ? targetScale * kWheelZoomFactor : targetScale / kWheelZoomFactor;
    targetScale = boundedUserScale(scale);
    clampToViewportLimit();
}

}  // namespace velnorzui
