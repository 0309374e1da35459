// The application loop in a real window, woken from its rest by a real wheel step (X input from
// xdotool): the frame that shows the zoom's first step is the first or the second after it.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/platform/Application.h"
#include "navigation/Navigate2D.h"
#include "window/LaunchWatch.h"

namespace {

using engine::Director;
using Clock = std::chrono::steady_clock;

// Without a frame for this long, the loop counts as resting.
constexpr std::chrono::milliseconds kRestingAfter(300);
// Generous fail-safe for each wait; they end as soon as what they wait for has happened.
constexpr std::chrono::seconds kWaitLimit(30);

struct FrameRecord {
    Clock::time_point at;
    float zoom;
};

// Runs after the scene's own frame step and writes down when each frame ran and the zoom it shows.
class FrameRecorder : public engine::Node {
  public:
    static FrameRecorder* create(velnorzui::Navigate2D* screen) {
        auto* recorder = new FrameRecorder(screen);
        recorder->init();
        recorder->autorelease();
        return recorder;
    }
    void update(float /*deltaSeconds*/) override {
        std::lock_guard<std::mutex> lock(mutex);
        records.push_back({Clock::now(), _screen->contentLayer->getScale()});
    }

    std::mutex mutex;
    std::vector<FrameRecord> records;

  private:
    explicit FrameRecorder(velnorzui::Navigate2D* screen) : _screen(screen) {}
    velnorzui::Navigate2D* _screen;
};

class WheelApplication : public engine::Application {
  public:
    bool applicationDidFinishLaunching() override {
        if (!windowtest::openTestWindow()) {
            return false;
        }
        Director* director = Director::getInstance();
        velnorzui::Navigate2D* screen = velnorzui::Navigate2D::create();
        recorder = FrameRecorder::create(screen);
        recorder->retain();
        screen->addChild(recorder);
        recorder->scheduleUpdateWithPriority(1);  // after the scene's step
        director->runWithScene(screen);
        _watch.launched();
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

    bool waitUntilTheLoopReadsEvents() { return _watch.waitUntilTheLoopReadsEvents(); }

    FrameRecorder* recorder = nullptr;

  private:
    windowtest::LaunchWatch _watch;
};

class WheelAfterRestTest : public ::testing::Test {
  protected:
    void SetUp() override { Director::destroyInstance(); }
    void TearDown() override {
        engine::AutoreleasePool::getInstance()->clear();
        Director::destroyInstance();
    }
};

// Waits until `done(records)` holds, checking now and then; false when the limit passed first.
template <typename Condition>
bool waitForRecords(FrameRecorder& recorder, Condition done) {
    const auto deadline = Clock::now() + kWaitLimit;
    while (Clock::now() < deadline) {
        {
            std::lock_guard<std::mutex> lock(recorder.mutex);
            if (done(recorder.records)) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

bool resting(const std::vector<FrameRecord>& records) {
    return !records.empty() && Clock::now() - records.back().at > kRestingAfter;
}

TEST_F(WheelAfterRestTest, TheFirstOrSecondFrameAfterAWheelStepShowsTheZoomMoving) {
    if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "xdotool is not available";
    }
    WheelApplication application;
    std::atomic<bool> rested{false};
    std::atomic<bool> zoomed{false};
    std::atomic<bool> pointerPlaced{false};
    std::atomic<bool> wheeled{false};
    Clock::time_point wheelAt;
    std::thread user([&] {
        if (application.waitUntilTheLoopReadsEvents()) {
            // The pointer over the window first: its motion wakes the loop too, so it rests again
            // before the wheel step.
            pointerPlaced = std::system(
                                "xdotool search --sync --name '^velnorzui Test$' "
                                "mousemove --window %1 480 320 >/dev/null 2>&1") == 0;
            rested = pointerPlaced && waitForRecords(*application.recorder, resting);
            if (rested) {
                wheelAt = Clock::now();
                wheeled = std::system("xdotool click 4 >/dev/null 2>&1") == 0;
                zoomed = wheeled && waitForRecords(*application.recorder, [](const auto& records) {
                             return !records.empty() && records.back().zoom != 1.0f;
                         });
            }
        }
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    });
    application.run();
    user.join();
    ASSERT_TRUE(pointerPlaced) << "xdotool could not place the pointer over the window";
    ASSERT_TRUE(rested) << "the loop did not rest";
    ASSERT_TRUE(wheeled) << "xdotool could not turn the wheel";
    ASSERT_TRUE(zoomed) << "the wheel step never zoomed";

    const std::vector<FrameRecord>& records = application.recorder->records;
    int framesAfterTheWheel = 0;
    for (const FrameRecord& record : records) {
        if (record.at < wheelAt) {
            EXPECT_EQ(record.zoom, 1.0f) << "zoomed before the wheel turned";
            continue;
        }
        ++framesAfterTheWheel;
        if (record.zoom != 1.0f) {
            break;
        }
    }
    EXPECT_GE(framesAfterTheWheel, 1);
    EXPECT_LE(framesAfterTheWheel, 2)
        << "the zoom showed only in frame " << framesAfterTheWheel << " after the wheel step";
    application.recorder->release();
}

}  // namespace
