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
#include "engine/platform/GLView.h"
#include "engine/scene/Scene.h"

namespace {

using engine::Director;

// Generous fail-safe for the waits below; each ends as soon as what it waits for has happened.
constexpr std::chrono::seconds kWaitLimit(60);

// Opens the real window, runs an empty scene, and optionally stops the director's animation.
class WindowApplication : public engine::Application {
  public:
    explicit WindowApplication(bool stopped) : _stopped(stopped) {}
    bool applicationDidFinishLaunching() override {
        Director* director = Director::getInstance();
        engine::GLView* view = engine::GLView::create("velnorzui Test");
        if (view == nullptr) {
            return false;
        }
        director->setOpenGLView(view);
        director->setAnimationInterval(1.0 / 60);
        director->runWithScene(engine::Scene::create());
        if (_stopped) {
            director->stopAnimation();
        }
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _launched = true;
        }
        _launch.notify_all();
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

    // Called on another thread: returns once the window is open and the application loop has read
    // the window's events at least twice (so a running loop has drawn a frame). A marker event
    // leaves SDL's queue only when the loop drains it.
    bool waitUntilTheLoopReadsEvents() {
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            if (!_launch.wait_until(lock, deadline, [this] { return _launched; })) {
                return false;
            }
        }
        for (int round = 0; round < 2; ++round) {
            SDL_Event marker{};
            marker.type = SDL_USEREVENT;
            if (SDL_PushEvent(&marker) != 1) {
                return false;
            }
            while (SDL_HasEvent(SDL_USEREVENT) == SDL_TRUE) {
                if (std::chrono::steady_clock::now() > deadline) {
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return true;
    }

  private:
    bool _stopped;
    std::mutex _mutex;
    std::condition_variable _launch;
    bool _launched = false;
};

class ApplicationWindowTest : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override { Director::destroyInstance(); }
    void TearDown() override {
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
        loopReadEvents = application.waitUntilTheLoopReadsEvents();
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    const int result = application.run();
    closer.join();
    ASSERT_TRUE(loopReadEvents) << "the loop did not read the window's events";
    EXPECT_EQ(result, engine::Application::kExitAfterNormalEnd);
    EXPECT_TRUE(Director::getInstance()->hasEnded());
    if (stopped) {
        EXPECT_EQ(Director::getInstance()->getTotalFrames(), 0u) << "a stopped director draws nothing";
    } else {
        EXPECT_GT(Director::getInstance()->getTotalFrames(), 0u);
    }
}

TEST_F(ApplicationWindowTest, SigtermClosesTheWindowLikeAQuitRequest) {
    WindowApplication application(false);
    // SDL turns the signal into a quit request once its video part is up.
    std::atomic<bool> loopReadEvents{false};
    std::thread terminator([&application, &loopReadEvents] {
        loopReadEvents = application.waitUntilTheLoopReadsEvents();
        if (loopReadEvents) {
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
