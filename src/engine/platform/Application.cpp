#include "engine/platform/Application.h"

#include <chrono>
#include <thread>

#include "engine/base/Director.h"
#include "engine/base/Engine.h"
#include "engine/platform/GLView.h"

namespace engine {

namespace {

using Clock = std::chrono::steady_clock;

// While the director is stopped the window still answers (close button, signals), slowly.
constexpr std::chrono::milliseconds kIdlePollInterval(50);
// Further behind than this (a debugger, a suspended machine, a slow frame) and the loop starts
// counting afresh instead of racing through the missed frames.
constexpr int kMostFramesBehind = 5;

bool shouldStop(Director* director) {
    GLView* view = director->getOpenGLView();
    return director->hasEnded() || (view != nullptr && view->windowShouldClose());
}

// Nothing changes and nothing waits: no frame runs until an event, a wake-up from another thread
// or a wake-up time. True when the loop rested.
bool restUntilAFrameIsWanted(Director* director) {
    GLView* view = director->getOpenGLView();
    if (view == nullptr || director->isFrameWanted()) {
        return false;
    }
    while (!shouldStop(director) && !director->isFrameWanted()) {
        if (view->waitForEvents(director->secondsUntilFrameWanted())) {
            break;
        }
    }
    return true;
}

}  // namespace

Application::Application() : _engine(Engine::peek()) {
    if (_engine == nullptr) {
        _ownEngine = std::make_unique<Engine>();
        _engine = _ownEngine.get();
    }
    _engine->setApplication(this);
}

Application::~Application() {
    if (_engine->getApplication() == this) {
        _engine->setApplication(nullptr);
    }
}

Application* Application::getInstance() {
    Engine* engine = Engine::peek();
    return engine != nullptr ? engine->getApplication() : nullptr;
}

void Application::setAnimationInterval(double seconds) {
    _engine->director()->setAnimationInterval(seconds);
}

int Application::run() {
    if (!applicationDidFinishLaunching()) {
        return kExitLaunchFailed;
    }
    Director* director = _engine->director();
    Clock::time_point deadline = Clock::now();
    while (!shouldStop(director)) {
        if (!director->isAnimating()) {
            if (GLView* view = director->getOpenGLView()) {
                view->pollEvents();
            }
            std::this_thread::sleep_for(kIdlePollInterval);
            deadline = Clock::now();
            continue;
        }
        director->mainLoop();
        if (restUntilAFrameIsWanted(director)) {
            // The frame that answers what ended the rest runs at once, not an interval later.
            deadline = Clock::now();
            continue;
        }

        const auto interval = std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(director->getAnimationInterval()));
        if (interval <= Clock::duration::zero()) {
            deadline = Clock::now();
            continue;
        }
        // Deadlines advance by whole intervals, so sleeping late once does not slow the rate.
        deadline += interval;
        const Clock::time_point now = Clock::now();
        if (now - deadline > interval * kMostFramesBehind) {
            deadline = now;
        } else if (deadline > now) {
            std::this_thread::sleep_until(deadline);
        }
    }
    // Let the scenes exit and the director release what it holds. Transfers end with the loop, so
    // that nothing the application keeps (a server it started, say) waits on their connections.
    director->end();
    director->mainLoop();
    _engine->endTransfersAndDecodes();
    return kExitAfterNormalEnd;
}

}  // namespace engine
