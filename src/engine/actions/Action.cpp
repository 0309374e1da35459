/*
 * Turns elapsed time into changes of a node's opacity or position. startWithTarget records the
 * start value, step converts the accumulated time into a progress from 0 to 1, and update sets the
 * value interpolated for it. An easing action keeps the clock itself and passes a reshaped
 * progress straight to its inner action's update, so the inner step is not used. The create
 * functions return autoreleased objects, which outlive the frame's drain if someone retains them.
 */
#include "engine/actions/Action.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Node.h"

namespace engine {

namespace {
constexpr float kPi = 3.14159265358979f;
}

// --- ActionInterval -----------------------------------------------------------------------------

ActionInterval::ActionInterval(float duration) : _duration(std::max(duration, 0.0f)) {}

// Resetting the clock here lets one action object be run again from its beginning.
void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _elapsed = 0.0f;
    _firstStep = true;
}

void ActionInterval::step(float deltaSeconds) {
    // The first step only starts the clock, so an action begins from its start value in the frame
    // in which it was started.
    if (_firstStep) {
        _firstStep = false;
        _elapsed = 0.0f;
    } else {
        _elapsed += deltaSeconds;
    }
    // A zero duration jumps to 1 without dividing. With 0.5 s and steps of 0.2 s the progress is
    // 0, 0.4, 0.8 and then 1, clamped from 1.2.
    update(_duration > 0.0f ? std::clamp(_elapsed / _duration, 0.0f, 1.0f) : 1.0f);
}

// --- FadeTo -------------------------------------------------------------------------------------

FadeTo::FadeTo(float duration, unsigned char targetOpacity)
    : ActionInterval(duration), _toOpacity(targetOpacity) {}

FadeTo* FadeTo::create(float duration, unsigned char targetOpacity) {
    auto* action = new FadeTo(duration, targetOpacity);
    action->autorelease();
    return action;
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _fromOpacity = target != nullptr ? target->getOpacity() : 0;
}

void FadeTo::update(float progress) {
    if (_target == nullptr) {
        return;
    }
    const float value = static_cast<float>(_fromOpacity) +
                        (static_cast<float>(_toOpacity) - static_cast<float>(_fromOpacity)) * progress;
    // Rounds instead of truncating: from 255 to 0 at progress 0.5 the value 127.5 becomes 128.
    _target->setOpacity(static_cast<unsigned char>(std::lround(std::clamp(value, 0.0f, 255.0f))));
}

FadeIn* FadeIn::create(float duration) {
    auto* action = new FadeIn(duration);
    action->autorelease();
    return action;
}

FadeOut* FadeOut::create(float duration) {
    auto* action = new FadeOut(duration);
    action->autorelease();
    return action;
}

// --- MoveTo -------------------------------------------------------------------------------------

MoveTo::MoveTo(float duration, const Vec2& position) : ActionInterval(duration), _to(position) {}

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* action = new MoveTo(duration, position);
    action->autorelease();
    return action;
}

void MoveTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target != nullptr ? target->getPosition() : Vec2::ZERO;
}

void MoveTo::update(float progress) {
    if (_target != nullptr) {
        // Computed from the stored start, not the current position, so rounding does not add up
        // and moves made by others meanwhile are overwritten.
        _target->setPosition(_from + (_to - _from) * progress);
    }
}

// --- Easing -------------------------------------------------------------------------------------

ActionEase::ActionEase(ActionInterval* inner) : ActionInterval(inner->getDuration()), _inner(inner) {
    _inner->retain();
}

ActionEase::~ActionEase() {
    _inner->release();
}

void ActionEase::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void ActionEase::stop() {
    _inner->stop();
    ActionInterval::stop();
}

void ActionEase::update(float progress) {
    _inner->update(ease(progress));
}

EaseSineInOut* EaseSineInOut::create(ActionInterval* inner) {
    auto* action = new EaseSineInOut(inner);
    action->autorelease();
    return action;
}

// Half a cosine wave, slow at both ends: 0, 0.25, 0.5 and 1 map to 0, about 0.146, 0.5 and 1.
float EaseSineInOut::ease(float progress) const {
    return -0.5f * (std::cos(kPi * progress) - 1.0f);
}

}  // namespace engine
