#pragma once

#include <map>
#include <vector>

#include "engine/events/Event.h"
#include "engine/events/EventListener.h"
#include "engine/events/Touch.h"
#include "engine/math/Vec2.h"
#include "navigation/KeyCommands.h"

namespace engine {
class EventDispatcher;
class EventMouse;
}  // namespace engine

namespace velnorzui {

class Navigate2D;

// What the pointer, the fingers and the view keys do to a navigation scene's view. Input never
// moves the content layer itself: the wheel, a pinch and the zoom keys set the scene's target
// scale about a focus, a drag and the arrow keys its target position, and the scene glides there
// (see Navigate2D::update). The listeners hang on the scene's event dispatcher, with the scene's
// place in the graph, from `listen` until `stopListening`.
class ViewInput {
  public:
    explicit ViewInput(Navigate2D& scene) : _scene(scene) {}
    ViewInput(const ViewInput&) = delete;
    ViewInput& operator=(const ViewInput&) = delete;

    // Creates the scene's mouse, touch, multi-touch and keyboard listeners.
    void listen(engine::EventDispatcher& dispatcher);
    void stopListening(engine::EventDispatcher& dispatcher);

    // Carries out a key command that pans or zooms the view; false for any other command.
    bool runViewCommand(KeyCommand command);

  private:
    // The view moves by the given shares of itself; the canvas moves the other way.
    void panByKey(float windowFractionX, float windowFractionY);
    // As a wheel step does, about the window's centre, in or out.
    void zoomByKey(bool zoomIn);
    bool onTouchBegan(engine::Touch* touch);
    void onTouchMoved(engine::Touch* touch);
    void onTouchesBegan(const std::vector<engine::Touch*>& touches);
    void onTouchesMoved(const std::vector<engine::Touch*>& touches);
    void onTouchesEnded(const std::vector<engine::Touch*>& touches);
    void onMouseMove(const engine::EventMouse& event);
    void onMouseScroll(const engine::EventMouse& event);
    engine::Vec2 mouseWindowPosition(const engine::EventMouse& event) const;

    Navigate2D& _scene;
    // Where each touch of a pinch was last seen, for move events that carry only one of them.
    std::map<int, engine::Vec2> _lastTouchLocations;
};

}  // namespace velnorzui
