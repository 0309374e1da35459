/*
 * Turns mouse, touch and keyboard events into changes of the scene's target view. Handlers write
 * the target position or scale, and for zooming the focus point, then have the scene clamp the
 * result; they do not move the content layer themselves. Drag and pinch state lives in the scene,
 * except for the fingers' latest locations, which are kept here. Key presses take a detour through
 * the scene's runKeyCommand, which returns the view commands to runViewCommand.
 */
#include "navigation/ViewInput.h"

#include <iterator>

#include "engine/base/Director.h"
#include "engine/events/EventDispatcher.h"
#include "navigation/Navigate2D.h"
#include "navigation/ViewGeometry.h"

namespace velnorzui {

using engine::Director;
using engine::Size;
using engine::Vec2;

// The callbacks capture this object and the listeners are tied to the scene, so both must exist
// for as long as events can arrive. Each listener is also stored in the scene for stopListening.
// Calling this twice without stopListening between would overwrite those pointers and leave the
// first set out of its reach.
void ViewInput::listen(engine::EventDispatcher& dispatcher) {
    auto* mouse = engine::EventListenerMouse::create();
    mouse->onMouseScroll = [this](engine::Event* event) {
        onMouseScroll(*static_cast<engine::EventMouse*>(event));
    };
    mouse->onMouseMove = [this](engine::Event* event) {
        onMouseMove(*static_cast<engine::EventMouse*>(event));
    };
    dispatcher.addEventListenerWithSceneGraphPriority(mouse, &_scene);
    _scene.mouseListener = mouse;

    auto* touch = engine::EventListenerTouchOneByOne::create();
    touch->onTouchBegan = [this](engine::Touch* began, engine::Event*) { return onTouchBegan(began); };
    touch->onTouchMoved = [this](engine::Touch* moved, engine::Event*) { onTouchMoved(moved); };
    // A drag needs nothing at its end; a cancelled touch ends like any other.
    touch->onTouchEnded = [](engine::Touch*, engine::Event*) {};
    // This copies the handler, so onTouchEnded has to be assigned first.
    touch->onTouchCancelled = touch->onTouchEnded;
    dispatcher.addEventListenerWithSceneGraphPriority(touch, &_scene);
    _scene.touchListener = touch;

    // Pinches need all fingers together, while the listener above follows single touches for
    // dragging. The same finger can reach both, which is why onTouchMoved gives way while two are
    // down.
    auto* multiTouch = engine::EventListenerTouchAllAtOnce::create();
    multiTouch->onTouchesBegan = [this](const std::vector<engine::Touch*>& touches, engine::Event*) {
        onTouchesBegan(touches);
    };
    multiTouch->onTouchesEnded = [this](const std::vector<engine::Touch*>& touches, engine::Event*) {
        onTouchesEnded(touches);
    };
    multiTouch->onTouchesMoved = [this](const std::vector<engine::Touch*>& touches, engine::Event*) {
        onTouchesMoved(touches);
    };
    // Otherwise a cancelled finger would keep its record and block the next pinch.
    multiTouch->onTouchesCancelled = multiTouch->onTouchesEnded;
    dispatcher.addEventListenerWithSceneGraphPriority(multiTouch, &_scene);
    _scene.multiTouchListener = multiTouch;

    auto* keyboard = engine::EventListenerKeyboard::create();
    keyboard->onKeyPressed = [this](engine::KeyCode key, engine::Event* event) {
        const auto* pressed = static_cast<engine::EventKeyboard*>(event);
        // Keys with no command are passed on too; runKeyCommand does nothing for None.
        _scene.runKeyCommand(keyCommandFor(key, pressed->getModifiers(), pressed->isRepeat()));
    };
    dispatcher.addEventListenerWithSceneGraphPriority(keyboard, &_scene);
    _scene.keyboardListener = keyboard;
}

// Relies on listen having run, since it removes exactly the four listeners stored there.
void ViewInput::stopListening(engine::EventDispatcher& dispatcher) {
    dispatcher.removeEventListener(_scene.mouseListener);
    dispatcher.removeEventListener(_scene.touchListener);
    dispatcher.removeEventListener(_scene.multiTouchListener);
    dispatcher.removeEventListener(_scene.keyboardListener);
}

// [SECTION] Pointer -----------------------------------------------------------------------------------

Vec2 ViewInput::mouseWindowPosition(const engine::EventMouse& event) const {
    const Size visible = Director::getInstance()->getVisibleSize();
    // The event's Y is treated as counted from the top edge, negative downwards. Adding the height
    // measures it from the bottom, as window points are: -100 in a window 600 high becomes 500.
    return {event.getCursorX(), event.getCursorY() + visible.height};
}

void ViewInput::onMouseScroll(const engine::EventMouse& event) {
    _scene.zoomFocus = mouseWindowPosition(event);
    // A positive scroll zooms out. The step is a factor, not a sum, so one notch each way returns
    // to the same scale, apart from rounding and the bounds.
    const float scale = event.getScrollY() > 0.0f ? _scene.targetScale / kWheelZoomFactor
                                                  : _scene.targetScale * kWheelZoomFactor;
    _scene.targetScale = boundedUserScale(scale);
    _scene.clampToViewportLimit();
}

void ViewInput::onMouseMove(const engine::EventMouse& event) {
    if (_scene.cursorEnabled && _scene.cursorSprite != nullptr) {
        _scene.cursorSprite->setPosition(mouseWindowPosition(event));
    }
}

// [SECTION] Fingers -----------------------------------------------------------------------------------

bool ViewInput::onTouchBegan(engine::Touch* touch) {
    _scene.dragStartTouch = touch->getLocation();
    // The drag starts from where the layer is now, not from its target, so catching the canvas in
    // mid-glide continues from what is on screen.
    _scene.dragStartPosition = _scene.contentLayer->getPosition();
    return true;
}

void ViewInput::onTouchMoved(engine::Touch* touch) {
    if (_scene.activeTouches.size() == 2) {
        return;  // a pinch is in progress
    }
    // The whole travel since the touch began is added to the starting position, so errors do not
    // pile up over many moves. From position 10, a finger going from 100 to 130 gives 10 - (100 -
    // 130) = 40.
    _scene.targetPosition = _scene.dragStartPosition - (_scene.dragStartTouch - touch->getLocation());
    _scene.clampToViewportLimit();
    _scene.notifyWidgets();
}

void ViewInput::onTouchesBegan(const std::vector<engine::Touch*>& touches) {
    for (engine::Touch* touch : touches) {
        // The scene's record keeps where the finger came down and is not updated by moves;
        // _lastTouchLocations follows the finger.
        _scene.activeTouches[touch->getID()] = touch->getLocation();
        _lastTouchLocations[touch->getID()] = touch->getLocation();
    }
    // The pinch is measured from the moment the second finger lands, and from the target scale, so
    // a zoom still gliding is not lost.
    if (_scene.activeTouches.size() == 2) {
        const Vec2 first = _scene.activeTouches.begin()->second;
        const Vec2 second = std::next(_scene.activeTouches.begin())->second;
        _scene.pinchStartDistance = first.distance(second);
        _scene.pinchStartScale = _scene.targetScale;
    }
}

void ViewInput::onTouchesEnded(const std::vector<engine::Touch*>& touches) {
    for (engine::Touch* touch : touches) {
        // Both records are erased together so that they hold the same fingers. Falling to one
        // finger also ends the pinch, and dragging is allowed again.
        _scene.activeTouches.erase(touch->getID());
        _lastTouchLocations.erase(touch->getID());
    }
}

void ViewInput::onTouchesMoved(const std::vector<engine::Touch*>& touches) {
    const auto& active = _scene.activeTouches;
    for (engine::Touch* touch : touches) {
        // A finger whose start was not recorded is ignored; storing it would leave a location with
        // no matching active touch.
        if (active.count(touch->getID()) != 0) {
            _lastTouchLocations[touch->getID()] = touch->getLocation();
        }
    }
    // The starting distance is a divisor below, so two fingers that came down on the same point do
    // not zoom.
    if (active.size() != 2 || _scene.pinchStartDistance <= 0.0f) {
        return;
    }
    // A move event may carry only one of the two fingers; the other is where it was last seen.
    const Vec2 first = _lastTouchLocations[active.begin()->first];
    const Vec2 second = _lastTouchLocations[std::next(active.begin())->first];
    // The focus is the present midpoint, so the zoom centre follows the hand as both fingers move.
    _scene.zoomFocus = first.getMidpoint(second);
    // The scale follows the ratio to the starting distance, not to the previous move: fingers
    // going from 100 to 150 apart at a starting scale of 2 give 3.
    _scene.targetScale =
        boundedUserScale(_scene.pinchStartScale * first.distance(second) / _scene.pinchStartDistance);
    _scene.clampToViewportLimit();
}

// [SECTION] View keys ---------------------------------------------------------------------------------

bool ViewInput::runViewCommand(KeyCommand command) {
    switch (command) {
        case KeyCommand::PanLeft:
            panByKey(-kKeyPanFraction, 0.0f);
            return true;
        case KeyCommand::PanRight:
            panByKey(kKeyPanFraction, 0.0f);
            return true;
        case KeyCommand::PanUp:
            panByKey(0.0f, kKeyPanFraction);
            return true;
        case KeyCommand::PanDown:
            panByKey(0.0f, -kKeyPanFraction);
            return true;
        case KeyCommand::ZoomIn:
        case KeyCommand::ZoomOut:
            zoomByKey(command == KeyCommand::ZoomIn);
            return true;
        // Other commands change nothing, and false tells the caller that they were not handled.
        default:
            return false;
    }
}

void ViewInput::panByKey(float windowFractionX, float windowFractionY) {
    const Size visible = Director::getInstance()->getVisibleSize();
    // Moving the layer one way moves the view the other, hence the subtraction: panning right in a
    // window 800 wide lowers x by 80. The share is of the window, so a key press covers the same
    // distance on screen at every zoom.
    _scene.targetPosition -= Vec2(visible.width * windowFractionX, visible.height * windowFractionY);
    _scene.clampToViewportLimit();
}

void ViewInput::zoomByKey(bool zoomIn) {
    const Size visible = Director::getInstance()->getVisibleSize();
    // A key has no pointer position to zoom about, so the centre of the window is used. This also
    // replaces a focus left by an earlier wheel or pinch.
    _scene.zoomFocus = Vec2(visible.width / 2, visible.height / 2);
    const float scale =
        zoomIn ? _scene.targetScale * kWheelZoomFactor : _scene.targetScale / kWheelZoomFactor;
    _scene.targetScale = boundedUserScale(scale);
    _scene.clampToViewportLimit();
}

}  // namespace velnorzui
