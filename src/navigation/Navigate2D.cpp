#include "navigation/Navigate2D.h"

#include <cmath>

#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "engine/platform/Cursor.h"
#include "engine/platform/GLState.h"
#include "engine/platform/GLView.h"
#include "navigation/CanvasLayer.h"
#include "navigation/Tolerance.h"
#include "navigation/ZUINode.h"

namespace velnorzui {

using engine::Director;
using engine::Rect;
using engine::Size;
using engine::Vec2;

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
    // Its portals draw over the canvas (see ScreenPortal).
    contentLayer = CanvasLayer::create(this, &_portals);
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

    _input.listen(*getEventDispatcher());
    return true;
}

Navigate2D::~Navigate2D() {
    if (Director* director = Director::peekInstance()) {
        _input.stopListening(*director->getEventDispatcher());
    }
    // Queued tasks are discarded unrun; undelivered records go with their queue.
    for (std::size_t index = _portals.size(); index-- > 0;) {
        if (index < _portals.size()) {
            _portals[index]->hostGone(*this);
        }
    }
}

void Navigate2D::onEnter() {
    engine::Scene::onEnter();
    // A screen taken off the history and shown again (through a jump, then entered once more) was
    // cleaned up when it left: its frame step is scheduled again.
    scheduleUpdate();
    // The cursor sprite stands in for the system pointer while the scene is on screen; without
    // one the system pointer stays.
    _hidesSystemPointer = cursorEnabled && cursorSprite != nullptr;
    if (_hidesSystemPointer) {
        engine::ShowCursor(false);
    }
    engine::glClearColor(static_cast<float>(backgroundColor.r) / 255.0f,
                         static_cast<float>(backgroundColor.g) / 255.0f,
                         static_cast<float>(backgroundColor.b) / 255.0f, 1.0f);
    if (_returnView) {
        animateToViewRect(*_returnView);
        _returnView.reset();
        _glidingBack = true;
    }
}

void Navigate2D::onExit() {
    engine::Scene::onExit();
    _queues.dropTasksLetGo();
    if (_hidesSystemPointer) {
        engine::ShowCursor(true);
        _hidesSystemPointer = false;
    }
}

// [SECTION] View arithmetic ---------------------------------------------------------------------------

LayerPlacement Navigate2D::shownPlacement() const {
    return {contentLayer->getPosition(), contentLayer->getScale()};
}

Rect Navigate2D::getViewRect() const {
    const Size visible = Director::getInstance()->getVisibleSize();
    const Vec2 origin = canvasPointAt(shownPlacement(), Vec2::ZERO);
    return {origin.x, origin.y, visible.width / targetScale, visible.height / targetScale};
}

Rect Navigate2D::shownViewRect() const {
    return shownRect(shownPlacement(), Director::getInstance()->getVisibleSize());
}

void Navigate2D::applyViewRect(const Rect& rect) {
    const float scale = fittingScale(rect, Director::getInstance()->getVisibleSize());
    if (scale <= 0.0f) {
        return;
    }
    targetScale = scale;
    contentLayer->setScale(scale);
    targetPosition += (canvasPointAt(shownPlacement(), Vec2::ZERO) - rect.origin) * scale;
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
    _glidingBack = false;
}

void Navigate2D::clampToViewportLimit() {
    if (!viewportLimit) {
        return;
    }
    const LayerPlacement clamped = clampedToLimit({targetPosition, targetScale}, *viewportLimit,
                                                  Director::getInstance()->getVisibleSize());
    targetPosition = clamped.position;
    targetScale = clamped.scale;
}

// [SECTION] Frame step --------------------------------------------------------------------------------

void Navigate2D::update(float deltaSeconds) {
    // Before the view moves: a fade that a hand-over in this step starts shows from this frame's draw.
    if (chromeFade && chromeFade->advance(deltaSeconds)) {
        Director::getInstance()->getFrameDemand().noteChange();
    }
    const float scale = contentLayer->getScale();
    Vec2 position = contentLayer->getPosition();
    bool changed = false;

    if (std::fabs(targetScale - scale) >= kSettleTolerance) {
        // Zoom about the focus: the canvas point under it stays under it.
        const float nextScale = glideStep(scale, targetScale);
        const Vec2 shift = zoomShift({position, scale}, nextScale, zoomFocus);
        contentLayer->setScale(nextScale);
        targetPosition += shift;
        clampToViewportLimit();
        position += shift;
        changed = true;
    }
    if (!pointsNear(kSettleTolerance, targetPosition, position)) {
        position = glideStep(position, targetPosition);
        changed = true;
    }

    const Rect view = getViewRect();
    if (changed) {
        contentLayer->setPosition(position);
        desiredViewRect = view;
        _glidingToDesired = false;
        // The user moved on from where a tap left: a screen opened later does not bring that back.
        _returnView.reset();
        notifyWidgets();
        Director::getInstance()->noteViewMoving();
    } else {
        bool settled = rectsNear(kSettleTolerance, desiredViewRect, view);
        if (!settled) {
            applyViewRect(glideStep(view, desiredViewRect));
            settled = rectsNear(kTaskReleaseTolerance, view, getViewRect());
            if (!settled) {
                Director::getInstance()->noteViewMoving();
            }
        }
        if (settled) {
            _glidingToDesired = false;
            _queues.runPendingTasks();
        }
    }
    _queues.runTasksWhoseWorkIsDone();
    // Widgets added or changed since the last view change are met even while the view rests.
    meetNewWidgets();
    _keyboardFocus.follow();
    _queues.deliverPendingResponses();
    for (std::size_t index = _portals.size(); index-- > 0;) {
        if (index < _portals.size()) {
            _portals[index]->hostFrame(*this, deltaSeconds);
        }
    }
}

void Navigate2D::notifyWidgets() {
    _widgetViewIndex.update(shownViewRect(), contentLayer->getScale(), WidgetViewIndex::ViewChange::Moved);
    tellPortalsViewChanged();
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
    postTask(std::move(task), nullptr);
}

void Navigate2D::postTask(Task task, FrameQueues::DoneMark waitsFor) {
    _queues.postTask(std::move(task), std::move(waitsFor));
    wakeForQueuedWork();
}

void Navigate2D::postResponse(Task delivery) {
    _queues.postResponse(std::move(delivery));
    wakeForQueuedWork();
}

// The queues are drained by the frame step: a resting loop runs a frame for them.
void Navigate2D::wakeForQueuedWork() {
    if (Director* director = Director::peekInstance()) {
        director->getFrameDemand().requestFrame();
    }
}

}  // namespace velnorzui
