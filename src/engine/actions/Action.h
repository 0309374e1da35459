#pragma once

#include "engine/base/Ref.h"
#include "engine/math/Vec2.h"

namespace engine {

class Node;

// Something that changes a node over time. The action manager steps it once per frame with the
// frame's elapsed time until it is done.
class Action : public Ref {
  public:
    virtual void startWithTarget(Node* target) { _target = target; }
    virtual void stop() { _target = nullptr; }
    virtual void step(float deltaSeconds) = 0;
    virtual bool isDone() const = 0;

  protected:
    Action() = default;
    Node* _target = nullptr;
};

// An action that runs for a duration; `update` receives the progress from 0 to 1.
class ActionInterval : public Action {
  public:
    float getDuration() const { return _duration; }

    void startWithTarget(Node* target) override;
    void step(float deltaSeconds) override;
    bool isDone() const override { return _elapsed >= _duration; }
    virtual void update(float progress) = 0;

  protected:
    explicit ActionInterval(float duration);

  private:
    float _duration;
    float _elapsed = 0.0f;
    bool _firstStep = true;
};

// Changes the opacity from its value when the action starts to `targetOpacity`.
class FadeTo : public ActionInterval {
  public:
    static FadeTo* create(float duration, unsigned char targetOpacity);
    void startWithTarget(Node* target) override;
    void update(float progress) override;

  protected:
    FadeTo(float duration, unsigned char targetOpacity);

  private:
    unsigned char _fromOpacity = 0;
    unsigned char _toOpacity;
};

class FadeIn : public FadeTo {
  public:
    static FadeIn* create(float duration);

  private:
    explicit FadeIn(float duration) : FadeTo(duration, 255) {}
};

class FadeOut : public FadeTo {
  public:
    static FadeOut* create(float duration);

  private:
    explicit FadeOut(float duration) : FadeTo(duration, 0) {}
};

// Moves the node from its position when the action starts to `position`.
class MoveTo : public ActionInterval {
  public:
    static MoveTo* create(float duration, const Vec2& position);
    void startWithTarget(Node* target) override;
    void update(float progress) override;

  private:
    MoveTo(float duration, const Vec2& position);
    Vec2 _from;
    Vec2 _to;
};

// Runs an inner action with its progress reshaped by an easing curve.
class ActionEase : public ActionInterval {
  public:
    ~ActionEase() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float progress) override;

  protected:
    explicit ActionEase(ActionInterval* inner);
    virtual float ease(float progress) const = 0;

  private:
    ActionInterval* _inner;
};

class EaseSineInOut : public ActionEase {
  public:
    static EaseSineInOut* create(ActionInterval* inner);

  protected:
    float ease(float progress) const override;

  private:
    explicit EaseSineInOut(ActionInterval* inner) : ActionEase(inner) {}
};

}  // namespace engine
