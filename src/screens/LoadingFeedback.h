#pragma once

#include <cstdint>

#include "engine/math/Color.h"
#include "engine/math/Vec2.h"
#include "engine/scene/Node.h"

namespace engine {
class Label;
class LayerColor;
class Sprite;
}  // namespace engine

namespace velnorzui {

class Navigate2D;

// What a screen shows of the screens the user asked for (LoadingStatus): a small ring that turns
// while a screen document fetched from this screen is on its way, and a notice near the foot of
// the window when one did not come, shown for a few seconds and then faded. Pictures still
// loading do not turn the ring.
//
// One per screen, a child of its scene above the canvas. It lays itself out in window points
// every frame, after the scene has moved its view, so it follows the window's size and the
// toolbar's layout: on a screen with a toolbar the ring sits in the bar beside the buttons; on a
// screen without one (the home screen) it turns beside the jump that was tapped. Turning rotates
// the one ring sprite, and a notice's text is rasterised once, when it first shows: nothing is
// allocated from frame to frame.
class LoadingFeedback : public engine::Node {
  public:
    // A full turn of the ring takes this long.
    static constexpr float kTurnSeconds = 1.0f;

    // For a screen whose toolbar is `bar`: the ring turns at `ringInBar`, a point in the bar's own
    // coordinates. The bar is retained.
    static LoadingFeedback* createInToolbar(Navigate2D* scene, engine::Node* bar,
                                            const engine::Vec2& ringInBar);
    // For a screen without a toolbar: the ring turns beside the tapped jump, in `ringColour`.
    static LoadingFeedback* createBesideTappedJump(Navigate2D* scene, const engine::Color3B& ringColour);
    ~LoadingFeedback() override;

    void update(float deltaSeconds) override;
    // A screen covered or replaced keeps its ring as things stand when it leaves: a fetch that
    // ended in the frame it left (after its last update) turns no ring there any more.
    void onExit() override;

    // What it shows, as of the latest frame (null when a picture or the font is missing).
    engine::Sprite* ring() const { return _ring; }
    engine::LayerColor* noticeBox() const { return _noticeBox; }
    engine::Label* noticeLabel() const { return _noticeLabel; }
    bool isRingShown() const;
    bool isNoticeShown() const;

  private:
    LoadingFeedback() = default;
    static LoadingFeedback* create(Navigate2D* scene, engine::Node* bar, const engine::Vec2& ringInBar,
                                   const engine::Color3B& ringColour);
    bool initFor(Navigate2D* scene, engine::Node* bar, const engine::Vec2& ringInBar,
                 const engine::Color3B& ringColour);
    void updateRing(float deltaSeconds);
    void updateNotice();
    // Where the ring turns beside `jump`, in window points: right of it if there is room, else
    // below or above it, kept inside the window.
    engine::Vec2 ringBeside(const engine::Node& jump) const;

    Navigate2D* _scene = nullptr;
    engine::Node* _bar = nullptr;
    engine::Vec2 _ringInBar;
    engine::Sprite* _ring = nullptr;
    float _ringAngle = 0.0f;
    engine::LayerColor* _noticeBox = nullptr;
    engine::Label* _noticeLabel = nullptr;
    std::uint64_t _noticeSerial = 0;
};

}  // namespace velnorzui
