#include "navigation/JumpPreview.h"

#include <algorithm>
#include <utility>

#include "engine/base/Director.h"
#include "navigation/ChromeLayer.h"
#include "navigation/Navigate2D.h"
#include "navigation/SeamlessZoom.h"

namespace velnorzui {

using engine::Director;
using engine::Rect;

namespace {

engine::Size windowSize() {
    return Director::getInstance()->getVisibleSize();
}

// The screen is the one the window shows, and stays so this frame.
bool isCurrent(const Navigate2D* scene) {
    const Director* director = Director::getInstance();
    return scene != nullptr && director->getRunningScene() == scene && !director->isSceneChangePending();
}

Rect windowRectOf(const Rect& canvasRect, const LayerPlacement& placement) {
    return {placement.position.x + canvasRect.origin.x * placement.scale,
            placement.position.y + canvasRect.origin.y * placement.scale,
            canvasRect.size.width * placement.scale, canvasRect.size.height * placement.scale};
}

Rect intersection(const Rect& a, const Rect& b) {
    const float minX = std::max(a.getMinX(), b.getMinX());
    const float minY = std::max(a.getMinY(), b.getMinY());
    const float maxX = std::min(a.getMaxX(), b.getMaxX());
    const float maxY = std::min(a.getMaxY(), b.getMaxY());
    if (!(maxX > minX) || !(maxY > minY)) {
        return Rect::ZERO;
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

// A screen seen through a jump is on no scene stack, so a resize meanwhile passed it by: it lays out
// for the window before it shows in it.
void layOutForTheWindow(Navigate2D& screen) {
    const engine::Size laidOutFor = screen.getContentSize();
    if (laidOutFor != windowSize()) {
        screen.onVisibleSizeChanged(laidOutFor);
    }
}

engine::Quad plainQuad(const Rect& rect, const engine::Color3B& colour) {
    const engine::Color4B tint(colour.r, colour.g, colour.b, 255);
    const auto vertex = [&](float x, float y) {
        return engine::QuadVertex{engine::Vec2(x, y), engine::Vec2::ZERO, tint};
    };
    return {vertex(rect.getMinX(), rect.getMinY()), vertex(rect.getMaxX(), rect.getMinY()),
            vertex(rect.getMinX(), rect.getMaxY()), vertex(rect.getMaxX(), rect.getMaxY())};
}

}  // namespace

JumpPreview::JumpPreview(Navigate2D& parent, Navigate2D& child, Hooks hooks, State state,
                         std::optional<Rect> returnView)
    : _parent(&parent),
      _child(&child),
      _hooks(std::move(hooks)),
      _state(state),
      _returnView(returnView),
      _tapOnItsWay(state == State::Previewing && returnView.has_value()) {
    _child->retain();
    _parent->addPortal(this);
    _child->addPortal(this);
    if (_state == State::Previewing) {
        followParent();
    }
}

JumpPreview::~JumpPreview() {
    if (_parent != nullptr) {
        _parent->removePortal(this);
    }
    _child->removePortal(this);
    _child->release();
}

std::optional<ScreenMapping> JumpPreview::mapping() const {
    if (!_hooks.target) {
        return std::nullopt;
    }
    return ScreenMapping::between(_hooks.target(), _child->initialViewRect, windowSize());
}

void JumpPreview::followParent() {
    const std::optional<ScreenMapping> map = mapping();
    if (!map || _parent == nullptr) {
        return;
    }
    const LayerPlacement placement = childPlacement(_parent->shownPlacement(), *map);
    _child->continueView(placement, placement, _parent->zoomFocus, std::nullopt);
    updateOpacity();
}

void JumpPreview::updateOpacity() {
    const float zoomOpacity = previewOpacity(_hooks.target(), _parent->shownViewRect(), windowSize(), _fade);
    _opacity = _fade == PreviewFade::ZoomingIn ? _fadeIn.opacity(zoomOpacity) : zoomOpacity;
}

void JumpPreview::hostViewChanged(Navigate2D& host) {
    if (&host == _child) {
        if (_state == State::Entered && isCurrent(_child) &&
            leavesToParent(_child->initialViewRect, _child->shownViewRect(), windowSize())) {
            leaveByZoom();
        }
        return;
    }
    if (&host != _parent) {
        return;
    }
    if (_state == State::Entered) {
        // Back or home took the child off the history: it is seen through the jump again.
        if (!isCurrent(_parent)) {
            return;
        }
        _state = State::Previewing;
    }
    followParent();
    const Rect target = _hooks.target ? _hooks.target() : Rect::ZERO;
    const Rect shown = _parent->shownViewRect();
    if (!wantsPreview(target, shown, windowSize())) {
        if (_hooks.unwanted) {
            _hooks.unwanted();  // may destroy this preview: nothing follows
        }
        return;
    }
    // Fully faded in (but for the rounding of a view that is the target itself).
    constexpr float kOpaque = 0.999f;
    if (_opacity >= kOpaque && isCurrent(_parent) && entersTarget(target, shown)) {
        enterFromZoom();
    }
}

void JumpPreview::hostFrame(Navigate2D& host, float deltaSeconds) {
    // The child is not the running screen: its pictures' arrivals are handed over in the parent's frames.
    if (&host == _parent && _state == State::Previewing) {
        _child->update(deltaSeconds);
        if (_surround.advance(deltaSeconds)) {
            Director::getInstance()->getFrameDemand().noteChange();
        }
        if (_fade == PreviewFade::ZoomingIn && _hooks.target && _opacity < 1.0f) {
            const bool readyToFade =
                zoomOnto(_hooks.target(), _parent->shownViewRect(), windowSize()) >= kPreviewFadeStartZoom;
            _fadeIn.advance(deltaSeconds,
                            _fadeIn.hasStarted() || (readyToFade && _child->showsWhatItsViewWants()));
            const float before = _opacity;
            updateOpacity();
            if (_opacity != before || _fadeIn.hasStarted()) {
                Director::getInstance()->getFrameDemand().noteChange();
            }
        }
    }
}

void JumpPreview::drawOver(Navigate2D& host, engine::Renderer& renderer) {
    if (&host != _parent || _state != State::Previewing || _opacity <= 0.0f || !_hooks.target) {
        return;
    }
    const engine::Size window = windowSize();
    const Rect clip = intersection(windowRectOf(_hooks.target(), _parent->shownPlacement()),
                                   Rect(0.0f, 0.0f, window.width, window.height));
    if (clip.size.width <= 0.0f) {
        return;
    }
    const Rect wholeWindow(0.0f, 0.0f, window.width, window.height);
    if (_surround.opacity() > 0.0f) {
        drawChildCanvas(renderer, wholeWindow, _surround.opacity());
    }
    drawChildCanvas(renderer, clip, _opacity);
    if (_child->chromeFade && _child->chromeFade->isFading()) {
        drawLeftChrome(renderer, wholeWindow);
    }
}

void JumpPreview::drawChildCanvas(engine::Renderer& renderer, const Rect& clip, float opacity) {
    _clipper.drawInto(&renderer, clip, opacity);
    _clipper.drawQuad(nullptr, plainQuad(clip, _child->backgroundColor));
    _child->contentLayer->visit(_clipper, engine::AffineTransform::IDENTITY, clip);
    _clipper.drawInto(nullptr, Rect::ZERO, 0.0f);
}

// The child's toolbar fades out over the parent it was left for by zooming out (see HandOverFade).
void JumpPreview::drawLeftChrome(engine::Renderer& renderer, const Rect& window) {
    for (engine::Node* node : _child->getChildren()) {
        if (dynamic_cast<ChromeLayer*>(node) != nullptr) {
            node->visit(renderer, engine::AffineTransform::IDENTITY, window);
        }
    }
}

void JumpPreview::hostGone(Navigate2D& host) {
    if (&host == _parent) {
        _parent = nullptr;
    }
}

void JumpPreview::enterFromZoom() {
    const std::optional<ScreenMapping> map = mapping();
    if (!map) {
        return;
    }
    std::optional<Rect> glide = _parent->rectGlidedTo();
    if (glide) {
        glide = map->toChild(*glide);
    }
    layOutForTheWindow(*_child);
    _child->continueView(childPlacement(_parent->shownPlacement(), *map),
                         childPlacement(_parent->targetPlacement(), *map), _parent->zoomFocus, glide);
    _parent->rememberReturnView(_returnView.value_or(
        viewOntoAtZoom(_hooks.target(), _parent->shownViewRect(), kPreviewZoom, windowSize())));
    // Entered by zooming, the window shows in the hand-over frame what it showed before: the pointer
    // where it was, and of the child's toolbar only what the parent's showed, the rest fading in. At
    // the end of a tap's glide the toolbar comes with the screen, as for a screen the tap opens.
    _child->takePointerFrom(*_parent);
    if (_child->chromeFade && _tapOnItsWay) {
        _child->chromeFade->showAtOnce();
    } else if (_child->chromeFade) {
        _child->chromeFade->fadeInFrom(_parent->chromeOpacity());
    }
    _tapOnItsWay = false;
    _state = State::Entered;
    Director::getInstance()->pushScene(_child);
    if (_hooks.entered) {
        _hooks.entered();
    }
}

void JumpPreview::enterAtInitialView() {
    if (_state == State::Entered) {
        return;
    }
    layOutForTheWindow(*_child);
    _child->setViewRect(_child->initialViewRect);
    if (_child->chromeFade) {
        _child->chromeFade->showAtOnce();
    }
    _state = State::Entered;
    Director::getInstance()->pushScene(_child);
    if (_hooks.entered) {
        _hooks.entered();
    }
}

void JumpPreview::leaveByZoom() {
    const std::optional<ScreenMapping> map = mapping();
    if (!map || _parent == nullptr) {
        return;
    }
    std::optional<Rect> glide = _child->rectGlidedTo();
    if (glide) {
        glide = map->toParent(*glide);
    }
    _parent->forgetReturnView();
    _tapOnItsWay = false;
    // Still entered while the parent takes the view: it is not the current screen before the pop.
    _parent->continueView(parentPlacement(_child->shownPlacement(), *map),
                          parentPlacement(_child->targetPlacement(), *map), _child->zoomFocus, glide);
    _parent->takePointerFrom(*_child);
    // A toolbar the parent does not show as well fades out over it.
    if (_child->chromeFade && _parent->chromeOpacity() < _child->chromeOpacity()) {
        _child->chromeFade->fadeOut();
    }
    // What the child showed around its first view stays in the frame of leaving, and gives way to
    // the parent's canvas.
    _surround.showAtOnce();
    _surround.fadeOut();
    _state = State::Previewing;
    _fade = PreviewFade::LeftByZoomingOut;
    if (_hooks.left) {
        _hooks.left(*_child);
    }
    Director::getInstance()->popScene();
    followParent();
}

}  // namespace velnorzui
