#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/FrameDemand.h"
#include "engine/math/Size.h"

namespace engine {

class ActionManager;
class Engine;
class EventDispatcher;
class GLView;
class Renderer;
class Scene;
class Scheduler;
class TextureCache;

// The owner of the frame loop's parts: the GL view, scheduler, action manager, event dispatcher,
// texture cache and the scene stack. The engine object owns the director; `getInstance` is the
// current engine's. The stack retains its scenes; the running scene
// is the top of the stack once a pending change has been applied. A change of scene (run, push,
// pop, replace) takes effect in the next `mainLoop`, after the scheduler: the old scene exits
// before the new one enters. When the stack runs empty the director ends, and with it the program.
class Director {
  public:
    // The current engine's director, made on first use.
    static Director* getInstance();
    // The director if one exists, without creating it (for destructors running at shutdown).
    static Director* peekInstance();
    // Tears the current engine's director down: scenes, caches and the view. Tests start each
    // case afresh with it.
    static void destroyInstance();

    // The engine that owns this director.
    Engine& getEngine() const { return _engine; }

    Director(const Director&) = delete;
    Director& operator=(const Director&) = delete;

    void setOpenGLView(GLView* view);
    GLView* getOpenGLView() const { return _view; }
    // The size of the visible area in points; (0, 0) before a view is set.
    Size getVisibleSize() const;
    Size getWinSize() const { return getVisibleSize(); }
    // Called by the view when its visible size has changed from `previous`: every scene of the
    // stack (and one about to run) lays itself out again, at once, so the next frame drawn shows
    // the new layout.
    void visibleSizeChanged(const Size& previous);

    void setAnimationInterval(double seconds) { _animationInterval = seconds; }
    double getAnimationInterval() const { return _animationInterval; }
    void stopAnimation() { _animating = false; }
    void startAnimation();
    bool isAnimating() const { return _animating; }

    // --- Scene stack ----------------------------------------------------------------------------
    void runWithScene(Scene* scene);
    void pushScene(Scene* scene);
    void popScene();
    void popToRootScene();
    // Pops every scene above the one at `level` (1 is the root); nothing when the stack is no
    // deeper than that.
    void popToSceneStackLevel(std::size_t level);
    void replaceScene(Scene* scene);
    Scene* getRunningScene() const { return _runningScene; }
    // The scene that runs this frame: the running one, or before the first frame the one that
    // `runWithScene` was given. Work handed over at the start of the first frame finds it here.
    Scene* getSceneInCharge() const { return _runningScene != nullptr ? _runningScene : _nextScene; }
    // True from a push, pop or replace until the frame that makes the new scene the running one.
    bool isSceneChangePending() const { return _nextScene != nullptr; }
    std::size_t getSceneStackSize() const { return _sceneStack.size(); }
    Scene* getSceneAt(std::size_t index) const { return _sceneStack.at(index); }
    // End the program at the start of the next frame.
    void end() { _purgeRequested = true; }
    // True once the director has ended (the stack ran empty or `end` took effect).
    bool hasEnded() const { return _ended; }

    // --- One frame ------------------------------------------------------------------------------
    // Events, actions, what other threads handed over since the last frame, uploads, the
    // scheduler's updates, pending scene change, draw, autorelease pool.
    // The elapsed time is measured with the clock.
    void mainLoop();
    // The same frame with a given elapsed time, for deterministic stepping.
    void mainLoop(float deltaSeconds);
    unsigned int getTotalFrames() const { return _totalFrames; }
    // Frames that drew and swapped; a frame in which nothing changed draws nothing.
    unsigned int getDrawnFrames() const { return _drawnFrames; }
    // The time that passed between the previous frame and this one, a rest included (the elapsed
    // time handed to the updates is at most one frame interval after a rest, so that what input
    // starts after a rest starts from its beginning).
    float getSecondsSinceLastFrame() const { return _secondsSinceLastFrame; }
    // Whether the next frame should run now: something changed or moves, work is waiting, or a
    // wake-up time has come. When not, the loop waits for events (see FrameDemand).
    bool isFrameWanted() const;
    // How long the loop may wait before a frame is due; negative for as long as no event comes.
    double secondsUntilFrameWanted() const;
    FrameDemand& getFrameDemand() { return _frameDemand; }
    // A number of its own for every frame of the process that draws, never reused by a later
    // director: what is spent per frame (rasterising text, say) is counted against it, and what
    // was drawn in the frame before carries the number before it, however long the loop rested
    // or ran frames that drew nothing in between.
    static std::uint64_t getFrameSerial();

    // The running scene's view moved in this frame (a glide, a drag): work that pays off only on a
    // picture that holds still, such as rasterising text again at its new size, waits. Cleared
    // at the end of every frame.
    void noteViewMoving() { _viewMoving = true; }
    bool isViewMoving() const { return _viewMoving; }

    // Draw with this renderer instead of the view's own (null restores the view's).
    void setRenderer(Renderer* renderer) {
        _rendererOverride = renderer;
        _frameDemand.noteChange();
    }
    // The renderer frames are drawn with and textures are made in; null without a view.
    Renderer* getRenderer() const;

    Scheduler* getScheduler() const { return _scheduler.get(); }
    ActionManager* getActionManager() const { return _actionManager.get(); }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher.get(); }
    TextureCache* getTextureCache() const { return _textureCache.get(); }

  private:
    friend class Engine;
    explicit Director(Engine& engine);
    ~Director();

    void runFrame(float deltaSeconds);
    // Ends the scenes and lets the view go, while the engine still hands this director out.
    void shutDown();
    void applyPendingScene();
    void drawScene();
    void purge();

    Engine& _engine;
    GLView* _view = nullptr;
    double _animationInterval = 1.0 / 60;
    bool _animating = true;
    std::vector<Scene*> _sceneStack;
    Scene* _runningScene = nullptr;
    Scene* _nextScene = nullptr;
    bool _cleanupRunningScene = false;
    // A scene left the stack in this frame: the textures only it used can go.
    bool _sceneLeft = false;
    bool _viewMoving = false;
    bool _purgeRequested = false;
    bool _ended = false;
    unsigned int _totalFrames = 0;
    unsigned int _drawnFrames = 0;
    float _secondsSinceLastFrame = 0.0f;
    bool _restedBeforeThisFrame = false;
    FrameDemand _frameDemand;
    Renderer* _rendererOverride = nullptr;
    std::chrono::steady_clock::time_point _lastFrame;
    bool _hasLastFrame = false;

    std::unique_ptr<Scheduler> _scheduler;
    std::unique_ptr<ActionManager> _actionManager;
    std::unique_ptr<EventDispatcher> _eventDispatcher;
    std::unique_ptr<TextureCache> _textureCache;
};

}  // namespace engine
