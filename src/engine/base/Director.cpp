/*
 * Runs the frames and applies scene changes between the updates and the draw. The scene methods
 * edit the stack at once and leave the switch itself to applyPendingScene, through _nextScene and
 * _cleanupRunningScene. The stack, _runningScene and _nextScene hold separate references, so a
 * popped running scene lives until it has exited. After a frame, isFrameWanted tells whether the
 * loop may rest. end requests a purge, which takes the place of the next frame, and no further
 * frame runs after it.
 */
#include "engine/base/Director.h"

#include <algorithm>
#include <cassert>

#include "engine/actions/ActionManager.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Engine.h"
#include "engine/base/Scheduler.h"
#include "engine/events/EventDispatcher.h"
#include "engine/image/DecodePool.h"
#include "engine/math/AffineTransform.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace {
// A stall (a debugger, a suspended laptop) must not turn into one giant animation step.
constexpr float kLongestFrameSeconds = 0.5f;
}  // namespace

std::uint64_t Director::getFrameSerial() {
    return Engine::get().getFrameSerial();
}

Director* Director::getInstance() {
    return Engine::get().director();
}

Director* Director::peekInstance() {
    Engine* engine = Engine::peek();
    return engine != nullptr ? engine->peekDirector() : nullptr;
}

void Director::destroyInstance() {
    if (Engine* engine = Engine::peek()) {
        engine->destroyDirector();
    }
}

Director::Director(Engine& engine)
    : _engine(engine),
      _scheduler(std::make_unique<Scheduler>()),
      _actionManager(std::make_unique<ActionManager>()),
      _eventDispatcher(std::make_unique<EventDispatcher>()),
      _textureCache(std::make_unique<TextureCache>()) {
    // The scheduler's callback uses _frameDemand, which is declared before the scheduler and so is
    // destroyed after it.
    _scheduler->setWakeUp([this] { _frameDemand.wakeUp(); });
}

// Defaulted here, where the types held by the unique_ptr members are complete.
Director::~Director() = default;

void Director::shutDown() {
    // Purging comes first because it still calls end on the view.
    purge();
    setOpenGLView(nullptr);
}

void Director::setOpenGLView(GLView* view) {
    // Other threads may be waking the loop: they stop reaching the old view before it goes.
    _frameDemand.setWakeUp(nullptr);
    setRetained(_view, view);
    if (_view != nullptr) {
        // The callback captures the pointer itself, so a thread that wakes the loop does not read
        // the _view member.
        GLView* wakes = _view;
        _frameDemand.setWakeUp([wakes] { wakes->wakeUp(); });
    }
    _frameDemand.noteChange();
}

Size Director::getVisibleSize() const {
    return _view != nullptr ? _view->getVisibleSize() : Size::ZERO;
}

void Director::visibleSizeChanged(const Size& previous) {
    // A scene may push or pop while it lays out; walk a retained snapshot, each scene once.
    std::vector<Scene*> scenes = _sceneStack;
    for (Scene* scene : {_runningScene, _nextScene}) {
        if (scene != nullptr && std::find(scenes.begin(), scenes.end(), scene) == scenes.end()) {
            scenes.push_back(scene);
        }
    }
    // All are retained before the first layout call, since one scene's layout may drop another
    // that comes later in the list.
    for (Scene* scene : scenes) {
        scene->retain();
    }
    for (Scene* scene : scenes) {
        scene->onVisibleSizeChanged(previous);
        scene->release();
    }
}

void Director::startAnimation() {
    _animating = true;
    // The first measured frame after this gets an elapsed time of 0 instead of the length of the
    // pause.
    _hasLastFrame = false;
}

// [SECTION] Scene stack ------------------------------------------------------------------------------

namespace {
void setNextScene(Scene*& slot, Scene* scene) {
    setRetained(slot, scene);
}
}  // namespace

void Director::runWithScene(Scene* scene) {
    assert(scene != nullptr && "runWithScene needs a scene");
    assert(_runningScene == nullptr && _sceneStack.empty() && "runWithScene with a scene already running");
    pushScene(scene);
}

void Director::pushScene(Scene* scene) {
    if (scene == nullptr) {
        return;
    }
    scene->retain();
    _sceneStack.push_back(scene);
    // The covered scene stays on the stack, so it exits without being cleaned up and can enter
    // again after a pop.
    _cleanupRunningScene = false;
    setNextScene(_nextScene, scene);
}

void Director::popScene() {
    if (_sceneStack.empty()) {
        return;
    }
    _sceneStack.back()->release();
    _sceneStack.pop_back();
    if (_sceneStack.empty()) {
        // No scene is left to switch to; _runningScene still holds the old one, which exits in
        // purge.
        end();
        return;
    }
    _cleanupRunningScene = true;
    setNextScene(_nextScene, _sceneStack.back());
}

void Director::popToRootScene() {
    popToSceneStackLevel(1);
}

void Director::popToSceneStackLevel(std::size_t level) {
    // Level 0 is ignored, so the root cannot be popped here; with four scenes, level 1 pops three.
    if (level == 0 || _sceneStack.size() <= level) {
        return;
    }
    while (_sceneStack.size() > level) {
        Scene* scene = _sceneStack.back();
        _sceneStack.pop_back();
        // The running scene exits when the change takes effect; covered scenes are not running.
        if (scene != _runningScene) {
            scene->cleanup();
        }
        scene->release();
    }
    _cleanupRunningScene = true;
    setNextScene(_nextScene, _sceneStack.back());
}

void Director::replaceScene(Scene* scene) {
    if (scene == nullptr) {
        return;
    }
    if (_sceneStack.empty()) {
        runWithScene(scene);
        return;
    }
    scene->retain();
    Scene* replaced = _sceneStack.back();
    _sceneStack.back() = scene;
    // A scene still waiting to run is cleaned up here; the running one is left to
    // applyPendingScene, which makes it exit first.
    if (replaced != _runningScene) {
        replaced->cleanup();
    }
    replaced->release();
    _cleanupRunningScene = true;
    setNextScene(_nextScene, scene);
}

void Director::applyPendingScene() {
    if (_nextScene == nullptr) {
        return;
    }
    // The slot is emptied before the callbacks, so a scene change requested from onExit or onEnter
    // stays pending for the next frame.
    Scene* next = _nextScene;
    _nextScene = nullptr;  // the reference moves to _runningScene
    if (_runningScene != nullptr) {
        Scene* previous = _runningScene;
        if (previous->isRunning()) {
            previous->onExit();
        }
        if (_cleanupRunningScene) {
            previous->cleanup();
            _sceneLeft = true;
        }
        _runningScene = nullptr;
        previous->release();
    }
    // Reset before onEnter, so a replaceScene made there keeps the flag it sets.
    _cleanupRunningScene = false;
    _runningScene = next;
    _runningScene->onEnter();
    _frameDemand.noteChange();
}

// [SECTION] Frame ------------------------------------------------------------------------------------

void Director::mainLoop() {
    const auto now = std::chrono::steady_clock::now();
    float deltaSeconds = 0.0f;
    if (_hasLastFrame) {
        deltaSeconds = std::chrono::duration<float>(now - _lastFrame).count();
    }
    _lastFrame = now;
    _hasLastFrame = true;
    // Keeps the true time while the updates get a bounded one: after a 3 s stall they see 0.5 s,
    // after a 3 s rest 1/60 s with the default interval.
    _secondsSinceLastFrame = std::max(deltaSeconds, 0.0f);
    deltaSeconds = std::clamp(deltaSeconds, 0.0f, kLongestFrameSeconds);
    if (_restedBeforeThisFrame) {
        // The rest was no frame: what input starts now steps one frame, not the whole wait.
        deltaSeconds = std::min(deltaSeconds, static_cast<float>(_animationInterval));
    }
    runFrame(deltaSeconds);
}

void Director::mainLoop(float deltaSeconds) {
    // A given time is taken as it is, without the clamp, and _lastFrame is left alone.
    _secondsSinceLastFrame = deltaSeconds;
    runFrame(deltaSeconds);
}

bool Director::isFrameWanted() const {
    if (_ended) {
        return false;
    }
    if (_purgeRequested || _nextScene != nullptr || _actionManager->hasRunningActions() ||
        _scheduler->hasQueuedFunctions() || _textureCache->getPendingUploadCount() > 0) {
        return true;
    }
    return _frameDemand.isFrameWanted(FrameDemand::Clock::now(), _view == nullptr || _view->isShown());
}

double Director::secondsUntilFrameWanted() const {
    return _frameDemand.secondsUntilFrameWanted(FrameDemand::Clock::now());
}

void Director::runFrame(float deltaSeconds) {
    if (_ended) {
        return;
    }
    if (_purgeRequested) {
        purge();
        return;
    }
    _frameDemand.beginFrame(FrameDemand::Clock::now());
    if (_view != nullptr) {
        _view->pollEvents();
    }
    // Asked before the update: an action that finishes in this step still changed something, but
    // would no longer be counted afterwards.
    if (_actionManager->hasRunningActions()) {
        _frameDemand.noteChange();
    }
    _actionManager->update(deltaSeconds);
    // Transfers and decodes that finished since the last frame are handed over first, and the
    // pictures they bring uploaded, so that the scenes' updates show them in this frame.
    _scheduler->runQueuedFunctions();
    if (_textureCache->getPendingUploadCount() > 0) {
        // A picture or a band of one reaches its texture.
        _frameDemand.noteChange();
        _textureCache->uploadPendingImages();
    }
    _scheduler->update(deltaSeconds);
    applyPendingScene();
    // Decided after the updates and the scene change, so what they changed shows in this frame.
    const bool drawn = _frameDemand.isDrawWanted() && _view != nullptr && _view->isShown();
    if (drawn) {
        drawScene();
        _frameDemand.frameDrawn();
        ++_drawnFrames;
    }
    // Objects dying in the pool drop their references before unused textures are collected.
    _engine.autoreleasePool().clear();
    _textureCache->releaseUnusedTextures(_sceneLeft);
    _sceneLeft = false;
    if (_viewMoving) {
        // Text waits for a still view to be rasterised at its new size: the frame after the last
        // move draws it.
        _frameDemand.requestRedraw();
    }
    _viewMoving = false;
    ++_totalFrames;
    if (drawn) {
        _engine.frameEnded();
    }
    // Remembered for mainLoop: if nothing is wanted now, the time until the next frame is a rest.
    _restedBeforeThisFrame = !isFrameWanted();
}

Renderer* Director::getRenderer() const {
    if (_rendererOverride != nullptr) {
        return _rendererOverride;
    }
    return _view != nullptr ? &_view->getRenderer() : nullptr;
}

void Director::drawScene() {
    if (_view == nullptr) {
        return;
    }
    Renderer& renderer = *getRenderer();
    const Size visible = getVisibleSize();
    renderer.beginFrame();
    if (_runningScene != nullptr) {
        _runningScene->visit(renderer, AffineTransform::IDENTITY,
                             Rect(0.0f, 0.0f, visible.width, visible.height));
    }
    renderer.endFrame();
    // With an override the view's own renderer drew nothing, so its buffers are not swapped.
    if (_rendererOverride == nullptr) {
        _view->swapBuffers();
    }
}

void Director::purge() {
    // Its results ride on the scheduler; decodes still running stop at their next row.
    _engine.destroyDecodePool();
    _purgeRequested = false;
    // From here on runFrame returns at once. shutDown may call purge again after a normal end; the
    // stack and the scene pointers are empty by then, so the scene steps do nothing.
    _ended = true;
    if (_runningScene != nullptr) {
        if (_runningScene->isRunning()) {
            _runningScene->onExit();
        }
        _runningScene->cleanup();
    }
    setNextScene(_nextScene, nullptr);
    while (!_sceneStack.empty()) {
        Scene* scene = _sceneStack.back();
        _sceneStack.pop_back();
        scene->cleanup();
        scene->release();
    }
    // Released after the stack: this reference keeps the running scene alive through the cleanup
    // calls above.
    if (_runningScene != nullptr) {
        Scene* running = _runningScene;
        _runningScene = nullptr;
        running->release();
    }
    // Drained once the scenes are released, so that objects they autoreleased on the way out go
    // before the textures are removed.
    _engine.autoreleasePool().clear();
    _actionManager->removeAllActions();
    _textureCache->removeAllTextures();
    if (_view != nullptr) {
        _view->end();
    }
}

}  // namespace engine
