/*
 * Runs the application's main loop for real, with a headless view, and checks how it starts, paces
 * itself and ends. The launch function given to TestApplication sets up the director and a
 * CountingScene, whose per-frame callback ends the loop from inside a frame. After run() returns,
 * the scene's counters tell how many frames ran and whether it exited. The director is a singleton
 * shared by the tests, so the fixture destroys it before and after each one.
 */
#include <chrono>
#include <functional>

#include <gtest/gtest.h>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/platform/Application.h"
#include "engine/platform/GLView.h"
#include "engine/scene/Scene.h"

namespace {

using engine::Director;

// A scene that runs `onFrame` with its frame number in every update and remembers its exit.
class CountingScene : public engine::Scene {
  public:
    static CountingScene* create(std::function<void(int)> onFrame) {
        auto* scene = new CountingScene();
        scene->init();
        scene->_onFrame = std::move(onFrame);
        // Without this the scene would get no update() calls, and a test waiting for a certain
        // frame would never end its loop.
        scene->scheduleUpdate();
        // The caller gets a pointer it does not own and must retain it to keep the scene beyond
        // the pool's next clearing.
        scene->autorelease();
        return scene;
    }
    // The count goes up before the callback runs, so the first frame is number 1.
    void update(float /*deltaSeconds*/) override { _onFrame(++frames); }
    void onExit() override {
        Scene::onExit();
        ++exits;
    }

    int frames = 0;
    int exits = 0;

  private:
    std::function<void(int)> _onFrame;
};

// An application whose launch is a test's own function.
class TestApplication : public engine::Application {
  public:
    explicit TestApplication(std::function<bool()> launch) : _launch(std::move(launch)) {}
    bool applicationDidFinishLaunching() override { return _launch(); }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

  private:
    std::function<bool()> _launch;
};

class ApplicationTest : public ::testing::Test {
  protected:
    void SetUp() override { Director::destroyInstance(); }
    void TearDown() override {
        // The scene stays null in tests whose launch fails before making one; otherwise this
        // release balances the retain in launchWith().
        if (scene != nullptr) {
            scene->release();
        }
        engine::AutoreleasePool::getInstance()->clear();
        Director::destroyInstance();
    }
    // Launching with a headless view and a scene that calls `onFrame` every frame.
    std::function<bool()> launchWith(std::function<void(int)> onFrame, double interval = 1.0 / 60) {
        // The lambda runs later, inside run(), so it holds copies of the callback and the
        // interval; through `this` it stores the scene in the fixture.
        return [this, onFrame, interval] {
            Director* director = Director::getInstance();
            director->setOpenGLView(engine::GLView::createHeadless());
            director->setAnimationInterval(interval);
            scene = CountingScene::create(onFrame);
            // The loop's end empties the scene stack, so the tests need their own reference to
            // read the counters after run().
            scene->retain();
            director->runWithScene(scene);
            return true;
        };
    }

    CountingScene* scene = nullptr;
};

TEST_F(ApplicationTest, AFailedLaunchReturnsAFailureAndRunsNoFrame) {
    TestApplication application([] { return false; });
    // Constructing the object is enough to make it the current application; run() is not needed
    // for that.
    EXPECT_EQ(engine::Application::getInstance(), &application);
    EXPECT_EQ(application.run(), engine::Application::kExitLaunchFailed);
    EXPECT_EQ(Director::getInstance()->getTotalFrames(), 0u);
}

TEST_F(ApplicationTest, TheLoopRunsUntilTheDirectorEndsAndThenTheSceneExits) {
    TestApplication application(launchWith([](int frame) {
        if (frame == 5) {
            Director::getInstance()->end();
        }
    }));
    EXPECT_EQ(application.run(), engine::Application::kExitAfterNormalEnd);
    // end() is called during frame 5, and no sixth update may follow it.
    EXPECT_EQ(scene->frames, 5);
    EXPECT_EQ(scene->exits, 1);
    EXPECT_TRUE(Director::getInstance()->hasEnded());
    EXPECT_EQ(Director::getInstance()->getSceneStackSize(), 0u);
}

TEST_F(ApplicationTest, TheLoopEndsWhenTheWindowAsksToClose) {
    TestApplication application(launchWith([](int frame) {
        if (frame == 3) {
            // Only the view is told to end here, not the director, as when a user closes the
            // window.
            Director::getInstance()->getOpenGLView()->end();
        }
    }));
    EXPECT_EQ(application.run(), engine::Application::kExitAfterNormalEnd);
    EXPECT_EQ(scene->frames, 3);
    EXPECT_EQ(scene->exits, 1) << "closing the window still lets the scenes exit";
}

TEST_F(ApplicationTest, FramesAreNeverFasterThanTheAnimationInterval) {
    constexpr int kFrames = 10;
    constexpr double kInterval = 1.0 / 50;
    TestApplication application(launchWith(
        [](int frame) {
            if (frame == kFrames) {
                Director::getInstance()->end();
            }
        },
        kInterval));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(application.run(), engine::Application::kExitAfterNormalEnd);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Ten frames have nine gaps of 0.02 s, 0.18 s in all; less 5 percent for timer slack, at least
    // 0.171 s must pass. There is no upper bound, so a slow machine cannot fail the test.
    EXPECT_GE(elapsed, (kFrames - 1) * kInterval * 0.95)
        << "a headless view draws instantly; only pacing waits";
}

TEST_F(ApplicationTest, SetAnimationIntervalSetsTheDirectorsInterval) {
    TestApplication application([] { return false; });
    // The interval reaches the director at once, without the application ever running.
    application.setAnimationInterval(1.0 / 30);
    EXPECT_DOUBLE_EQ(Director::getInstance()->getAnimationInterval(), 1.0 / 30);
}

}  // namespace
