/*
 * Runs the application loop in a real window and ends it from a second thread, by a quit event or
 * by SIGTERM, then checks the exit status and the director's state. The launch callback reports to
 * a watch, and the second thread waits on that watch before it sends anything. The director is a
 * shared instance, so it is destroyed around each test to keep frame counts apart.
 */
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/platform/Application.h"
#include "engine/scene/Scene.h"
#include "window/LaunchWatch.h"

namespace {

using engine::Director;

// Opens the real window, runs an empty scene, and optionally stops the director's animation.
class WindowApplication : public engine::Application {
  public:
    explicit WindowApplication(bool stopped) : _stopped(stopped) {}
    bool applicationDidFinishLaunching() override {
        if (!windowtest::openTestWindow()) {
            return false;
        }
        Director* director = Director::getInstance();
        director->runWithScene(engine::Scene::create());
        if (_stopped) {
            director->stopAnimation();
        }
        // Reported last, once the window and scene exist; a failed window returns earlier and
        // never reports a launch.
        _watch.launched();
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

    bool waitUntilTheLoopReadsEvents() { return _watch.waitUntilTheLoopReadsEvents(); }

  private:
    bool _stopped;
    windowtest::LaunchWatch _watch;
};

class ApplicationWindowTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { Director::destroyInstance(); }
    void TearDown() override {
        // Pooled objects are released while the director still exists.
        engine::AutoreleasePool::getInstance()->clear();
        Director::destroyInstance();
    }
};

// What the window manager's close button, SIGINT and SIGTERM all turn into.
TEST_P(ApplicationWindowTest, AQuitRequestEndsTheLoopWithTheNormalStatus) {
    const bool stopped = GetParam();
    WindowApplication application(stopped);
    std::atomic<bool> loopReadEvents{false};
    std::thread closer([&application, &loopReadEvents] {
        // The quit event is pushed even when this wait fails, so that the loop can end and the
        // assertion below reports the failure.
        loopReadEvents = application.waitUntilTheLoopReadsEvents();
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    const int result = application.run();
    // The thread uses the application and the flag by reference, so it must finish before the flag
    // is read and both go out of scope.
    closer.join();
    ASSERT_TRUE(loopReadEvents) << "the loop did not read the window's events";
    EXPECT_EQ(result, engine::Application::kExitAfterNormalEnd);
    EXPECT_TRUE(Director::getInstance()->hasEnded());
    if (stopped) {
        // Zero frames together with a normal exit shows that events are handled even while nothing
        // is drawn.
        EXPECT_EQ(Director::getInstance()->getTotalFrames(), 0u) << "a stopped director draws nothing";
    } else {
        EXPECT_GT(Director::getInstance()->getTotalFrames(), 0u);
    }
}

// Shares the parameterised fixture but has no parameter, so neither this test nor the fixture's
// set-up may call GetParam.
TEST_F(ApplicationWindowTest, SigtermClosesTheWindowLikeAQuitRequest) {
    WindowApplication application(false);
    // SDL turns the signal into a quit request once its video part is up.
    std::atomic<bool> loopReadEvents{false};
    std::thread terminator([&application, &loopReadEvents] {
        loopReadEvents = application.waitUntilTheLoopReadsEvents();
        if (loopReadEvents) {
            // Raised only once the loop is known to read events; without a handler in place
            // SIGTERM would end the whole test process.
            std::raise(SIGTERM);
        } else {  // SDL may not be up to catch the signal: end the loop the plain way
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
    });
    const int result = application.run();
    terminator.join();
    ASSERT_TRUE(loopReadEvents) << "the loop did not read the window's events";
    EXPECT_EQ(result, engine::Application::kExitAfterNormalEnd);
    EXPECT_TRUE(Director::getInstance()->hasEnded());
}

INSTANTIATE_TEST_SUITE_P(Animation, ApplicationWindowTest, ::testing::Values(false, true),
                         [](const auto& paramInfo) { return paramInfo.param ? "Stopped" : "Running"; });

}  // namespace
