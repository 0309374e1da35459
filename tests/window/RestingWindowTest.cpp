// The application loop in a real window: a still picture is drawn and then rests, swapping
// nothing, and a wake-up time asked for still runs its frame on time.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/platform/Application.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "window/LaunchWatch.h"

namespace {

using engine::Director;
using Clock = std::chrono::steady_clock;

// Falls well inside the rest span, leaving 1700 ms in which a late frame, or needless ones after
// it, would still be recorded.
constexpr std::chrono::milliseconds kWakeUpAfter(800);
// How long the test lets the loop rest before it closes the window.
constexpr std::chrono::milliseconds kRestSpan(2500);

struct FrameRecord {
    Clock::time_point at;
    unsigned int drawn;
};

// A scene with a picture in view that writes down when each frame ran and how many were drawn.
class RecordingScene : public engine::Scene {
  public:
    // Returns an autoreleased scene, so a caller that needs it beyond the loop must retain it.
    // Scheduling the update is what makes each frame leave a record.
    static RecordingScene* create() {
        auto* scene = new RecordingScene();
        scene->init();
        scene->autorelease();
        scene->scheduleUpdate();
        engine::Sprite* picture =
            engine::Sprite::createWithTexture(engine::Texture2D::createWithSize(64, 64));
        picture->setPosition(200.0f, 200.0f);
        scene->addChild(picture);
        return scene;
    }
    void update(float /*deltaSeconds*/) override {
        records.push_back({Clock::now(), Director::getInstance()->getDrawnFrames()});
    }
    std::vector<FrameRecord> records;
};

// Launches the test window with the recording scene, asks for one wake-up and then signals the
// watching thread. The records are filled on the loop's thread and read by the test after the loop
// has returned, so they need no lock; the launch time is shared with the closing thread and does.
class RestingApplication : public engine::Application {
  public:
    bool applicationDidFinishLaunching() override {
        if (!windowtest::openTestWindow()) {
            return false;
        }
        Director* director = Director::getInstance();
        scene = RecordingScene::create();
        // Keeps the scene and its records alive after the loop has ended, since the test reads
        // them then; the release at the end of the test balances it.
        scene->retain();
        director->runWithScene(scene);
        {
            // Written before the launch is signalled, so the thread that wakes on that signal
            // finds the time already set.
            std::lock_guard<std::mutex> lock(_watch.mutex());
            launchedAt = Clock::now();
        }
        director->getFrameDemand().requestFrameIn(std::chrono::duration<double>(kWakeUpAfter).count());
        _watch.launched();
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

    bool waitUntilTheLoopReadsEvents() { return _watch.waitUntilTheLoopReadsEvents(); }
    Clock::time_point launchedAtSeen() {
        std::lock_guard<std::mutex> lock(_watch.mutex());
        return launchedAt;
    }

    RecordingScene* scene = nullptr;
    Clock::time_point launchedAt;

  private:
    windowtest::LaunchWatch _watch;
};

class RestingWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { Director::destroyInstance(); }
    // The pool is emptied while the Director still exists, and the Director is then destroyed so
    // that its frame count does not carry over into another test.
    void TearDown() override {
        engine::AutoreleasePool::getInstance()->clear();
        Director::destroyInstance();
    }
};

TEST_F(RestingWindowTest, AStillWindowSwapsNothingAndAWakeUpTimeRunsItsFrameOnTime) {
    RestingApplication application;
    std::atomic<bool> loopReadEvents{false};
    // Closes the window from a second thread, because run() holds this one until the loop ends.
    // The quit event is pushed even when the wait failed, as the loop would otherwise keep running
    // and the join would never be reached.
    std::thread closer([&application, &loopReadEvents] {
        loopReadEvents = application.waitUntilTheLoopReadsEvents();
        if (loopReadEvents) {
            std::this_thread::sleep_until(application.launchedAtSeen() + kRestSpan);
        }
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    const int result = application.run();
    // Joined before the first assertion that can leave the test, since destroying a thread that is
    // still joinable terminates the program.
    closer.join();
    ASSERT_TRUE(loopReadEvents) << "the loop did not read the window's events";
    EXPECT_EQ(result, engine::Application::kExitAfterNormalEnd);
    const std::vector<FrameRecord>& records = application.scene->records;
    ASSERT_GE(records.size(), 2u);
    EXPECT_GE(Director::getInstance()->getDrawnFrames(), 1u) << "the picture was drawn";
    // A loop that never rests would have run some 150 frames by now.
    EXPECT_LT(records.size(), 40u) << "the loop did not rest";

    const auto wakeUp = application.launchedAt + kWakeUpAfter;
    const FrameRecord* timerFrame = nullptr;
    // Records are in time order, so the first one at or after the wake-up time is the earliest.
    // With the launch at 0, a frame at 805 ms passes, while a first one at 1800 ms or later counts
    // as late.
    for (const FrameRecord& record : records) {
        if (record.at >= wakeUp) {
            timerFrame = &record;
            break;
        }
    }
    ASSERT_NE(timerFrame, nullptr) << "no frame ran at the wake-up time";
    EXPECT_LT(timerFrame->at - wakeUp, std::chrono::milliseconds(1000)) << "the wake-up frame came late";
    // Each record holds the count of drawn frames as read in its update, so equal counts mean no
    // drawing was added between the two.
    EXPECT_EQ(records.back().drawn, timerFrame->drawn) << "frames after the wake-up time drew nothing";
    EXPECT_EQ(Director::getInstance()->getDrawnFrames(), records.back().drawn)
        << "closing the window drew nothing";
    application.scene->release();
}

}  // namespace
