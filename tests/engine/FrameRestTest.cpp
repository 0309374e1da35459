// The loop rests: a frame draws only when something it shows changed, and asks for a next frame
// only while changes keep coming or work is waiting.
#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

#include "engine/actions/Action.h"
#include "engine/base/Scheduler.h"
#include "engine/platform/DesktopInput.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/RecordingRenderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "support/HeadlessDirector.h"
#include "support/TestImages.h"

namespace {

using engine::Director;
using engine::Vec2;
using Clock = std::chrono::steady_clock;

// Encodes a one-coloured PNG in memory and decodes it again, so a test gets an image without a
// file on disk. The caller owns the returned reference and must release it.
engine::Image* decodedImage(int width, int height) {
    const auto file = testsupport::encodeImage(testsupport::ImageFileType::PNG, width, height,
                                               testsupport::solidRgba(width, height, 10, 20, 30));
    auto* image = new engine::Image();
    EXPECT_TRUE(image->initWithImageData(file.data(), file.size()));
    return image;
}

// A view that counts its swaps and wake-ups and can be hidden, as a window is minimised.
class CountingView : public engine::GLView {
  public:
    // A fixed 960 by 640 frame, so setting 800 by 600 in changeWindowResized is a real change of
    // size.
    CountingView() : GLView(engine::Size(960, 640), "counting") {}
    bool isHeadless() const override { return true; }
    void pollEvents() override {}
    // Returns at once instead of sleeping, so a loop that waits on this view polls the clock. The
    // test of a real wait installs another view for that reason.
    bool waitForEvents(double /*seconds*/) override { return true; }
    void wakeUp() override { ++wakeUps; }
    engine::Renderer& getRenderer() override { return renderer; }
    void swapBuffers() override { ++swaps; }
    std::vector<unsigned char> readPixels() const override { return {}; }
    void applyClearColor(const engine::Color4F& /*color*/) override {}
    void showSystemCursor(bool /*visible*/) override {}
    void setFrameSize(float width, float height) override {
        frameSizeChanged(engine::Size(width, height), engine::Size(width, height));
    }
    void setFullscreen(bool /*fullscreen*/) override {}
    bool isFullscreen() const override { return false; }
    void show(bool shown) { setShown(shown); }

    engine::RecordingRenderer renderer;
    int swaps = 0;
    // Atomic because wakeUp may be called on the worker threads of the tests below while the
    // counter belongs to the test's own thread.
    std::atomic<int> wakeUps{0};
};

class FrameRestTest : public testsupport::HeadlessDirectorTest {
  public:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        view = new CountingView();
        // The test keeps a plain pointer and no reference of its own; the view is handed to the
        // director before anything else is done with it.
        view->autorelease();
        director()->setOpenGLView(view);
        scene = engine::Scene::create();
        director()->runWithScene(scene);
        pixel = engine::Texture2D::createWithSize(2, 2);
        sprite = engine::Sprite::createWithTexture(pixel);
        scene->addChild(sprite);
        box = engine::LayerColor::create(engine::Color4B(1, 2, 3, 255), 10.0f, 10.0f);
        scene->addChild(box);
        // Building the scene is itself a change, so its frames are run off here. Every test then
        // starts from rest, and a frame wanted later comes from what the test did.
        settle();
    }

    // Frames until the director wants none; the loop would wait for events now.
    void settle() {
        // The limit of 20 frames turns a scene that keeps asking for frames into a failed test
        // instead of an endless loop.
        for (int frame = 0; frame < 20 && director()->isFrameWanted(); ++frame) {
            stepFrames(1);
        }
        // A failed assertion leaves only this function, so the calling test goes on to its next
        // line.
        ASSERT_FALSE(director()->isFrameWanted()) << "the scene never came to rest";
    }
    // Frames drawn, and swapped, by one more frame.
    int drawnAfterOneFrame() {
        const int before = view->swaps;
        // The director's own count must grow by as much as the view's swaps. Comparing differences
        // rather than totals keeps the frames drawn during setup out of the result.
        const unsigned int drawnBefore = director()->getDrawnFrames();
        stepFrames(1);
        EXPECT_EQ(director()->getDrawnFrames() - drawnBefore,
                  static_cast<unsigned int>(view->swaps - before));
        return view->swaps - before;
    }
    // Public in this fixture so that the free change functions, which are not members, can reach
    // the director.
    engine::Director* director() const { return HeadlessDirectorTest::director(); }

    // Plain pointers without ownership. The sprite and the box are kept alive by being children of
    // the scene, so a test that removes one must not count on its pointer afterwards.
    CountingView* view = nullptr;
    engine::Scene* scene = nullptr;
    engine::Texture2D* pixel = nullptr;
    engine::Sprite* sprite = nullptr;
    engine::LayerColor* box = nullptr;
};

TEST_F(FrameRestTest, AStillSceneDrawsNothingAndWantsNoFrame) {
    for (int frame = 0; frame < 30; ++frame) {
        EXPECT_EQ(drawnAfterOneFrame(), 0) << "frame " << frame;
    }
    EXPECT_FALSE(director()->isFrameWanted());
    EXPECT_LT(director()->secondsUntilFrameWanted(), 0.0) << "no wake-up time without a timer";
}

// One row of the parameterised test: the name becomes part of the test's name, and the function is
// applied to a fixture that is already at rest.
struct Change {
    const char* name;
    std::function<void(FrameRestTest&)> make;
};

// GoogleTest finds this function by its name and argument type and uses it to show the parameter,
// which would otherwise be printed as raw bytes.
void PrintTo(const Change& change, std::ostream* out) {
    *out << change.name;
}

class FrameRestChangeTest : public FrameRestTest, public ::testing::WithParamInterface<Change> {};

// Each change is drawn in the next frame, and after it the scene rests again.
TEST_P(FrameRestChangeTest, IsDrawnInTheNextFrameAndThenTheSceneRestsAgain) {
    // The change must raise the demand for a frame by itself, before any frame has run.
    GetParam().make(*this);
    EXPECT_TRUE(director()->isFrameWanted());
    EXPECT_EQ(drawnAfterOneFrame(), 1);
    // More frames are allowed here, since a change may take several to die down; the last check
    // then proves that an extra frame draws nothing.
    settle();
    EXPECT_EQ(drawnAfterOneFrame(), 0);
}

void changeMoved(FrameRestTest& t) {
    t.sprite->setPosition(Vec2(40.0f, 30.0f));
}

void changeScaled(FrameRestTest& t) {
    t.sprite->setScale(2.0f);
}

void changeTurned(FrameRestTest& t) {
    t.sprite->setRotation(15.0f);
}

void changeHidden(FrameRestTest& t) {
    t.sprite->setVisible(false);
}

void changeFaded(FrameRestTest& t) {
    t.box->setOpacity(100);
}

void changeTinted(FrameRestTest& t) {
    t.box->setColor(engine::Color3B(9, 9, 9));
}

void changeResized(FrameRestTest& t) {
    t.box->setContentSize(engine::Size(30.0f, 5.0f));
}

void changeChildAdded(FrameRestTest& t) {
    // The new node is a bare Node with no picture of its own, so the change lies in the scene's
    // tree and not in anything visible.
    t.scene->addChild(engine::Node::create());
}

void changeChildRemoved(FrameRestTest& t) {
    t.box->removeFromParent();
}

void changeTextureSwapped(FrameRestTest& t) {
    t.sprite->setTexture(engine::Texture2D::createWithSize(4, 4));
}

void changePointerMoved(FrameRestTest& t) {
    // Input goes through the view's input object, as a real pointer event would, and no node is
    // touched. The test therefore expects the event alone to cause a drawn frame.
    t.director()->getOpenGLView()->getInput().mouseMotion(5.0f, 5.0f);
}

void changeKeyPressed(FrameRestTest& t) {
    t.director()->getOpenGLView()->getInput().keyPressed(engine::KeyCode::KEY_A, {}, false);
}

void changeWindowResized(FrameRestTest& t) {
    t.director()->getOpenGLView()->setFrameSize(800, 600);
}

void changeSceneReplaced(FrameRestTest& t) {
    t.director()->replaceScene(engine::Scene::create());
}

// GoogleTest needs test names that are unique and made of letters, digits and underscores, so a
// new row must have a name that fits. The generator at the end builds the name from the row.
INSTANTIATE_TEST_SUITE_P(
    Changes, FrameRestChangeTest,
    ::testing::Values(
        Change{"Moved", changeMoved}, Change{"Scaled", changeScaled}, Change{"Turned", changeTurned},
        Change{"Hidden", changeHidden}, Change{"Faded", changeFaded}, Change{"Tinted", changeTinted},
        Change{"Resized", changeResized}, Change{"ChildAdded", changeChildAdded},
        Change{"ChildRemoved", changeChildRemoved}, Change{"TextureSwapped", changeTextureSwapped},
        Change{"PointerMoved", changePointerMoved}, Change{"KeyPressed", changeKeyPressed},
        Change{"WindowResized", changeWindowResized}, Change{"SceneReplaced", changeSceneReplaced}),
    [](const ::testing::TestParamInfo<Change>& param) { return std::string(param.param.name); });

// The counterpart of the change cases: setters called with the present value must not ask for a
// frame, or code that sets the same values again and again would keep the loop awake.
TEST_F(FrameRestTest, SettingWhatANodeAlreadyHasIsNoChange) {
    sprite->setPosition(sprite->getPosition());
    sprite->setScale(sprite->getScale());
    sprite->setVisible(true);
    box->setOpacity(box->getOpacity());
    box->setColor(box->getColor());
    // The sprite was created with this very texture in SetUp, so the pointer is the same one.
    sprite->setTexture(pixel);
    EXPECT_FALSE(director()->isFrameWanted());
    EXPECT_EQ(drawnAfterOneFrame(), 0);
}

TEST_F(FrameRestTest, AnActionDrawsEveryFrameUntilItEnds) {
    box->runAction(engine::FadeTo::create(0.1f, 0));
    int frames = 0;
    // The limit of 60 frames ends the loop if the action never finishes; the opacity check after
    // it would then normally fail.
    while (box->getNumberOfRunningActions() > 0 && frames < 60) {
        EXPECT_TRUE(director()->isFrameWanted());
        EXPECT_EQ(drawnAfterOneFrame(), 1) << "frame " << frames;
        ++frames;
    }
    // At 60 frames a second 0.1 s is 6 frames. More are accepted, so the test does not depend on
    // which frame the action starts or ends in.
    EXPECT_GE(frames, 6) << "0.1 s at 60 frames a second";
    EXPECT_EQ(box->getOpacity(), 0);
    settle();
}

TEST_F(FrameRestTest, APictureArrivingIsUploadedAndDrawnThenTheSceneRests) {
    engine::Texture2D* arrived = nullptr;
    engine::Image* image = decodedImage(16, 16);
    // The callback captures locals by reference, so it has to run before the test returns. It is
    // expected within the single frame below, and it sets the texture there, so the same frame
    // must already draw it.
    director()->getTextureCache()->addImageAsync(image, "arrived", [&](engine::Texture2D* texture) {
        arrived = texture;
        sprite->setTexture(texture);
    });
    // Gives up the test's own reference before the frame in which the callback is expected.
    image->release();
    EXPECT_TRUE(director()->isFrameWanted());
    EXPECT_EQ(drawnAfterOneFrame(), 1);
    EXPECT_NE(arrived, nullptr);
    settle();
}

TEST_F(FrameRestTest, WorkHandedOverByAnotherThreadWakesTheLoopAndRunsInTheNextFrame) {
    bool ran = false;
    std::thread worker(
        [this, &ran] { director()->getScheduler()->performFunctionInMainThread([&ran] { ran = true; }); });
    // Joining first makes sure the work has been handed over before the checks. The function
    // itself is meant to run in the frame stepped below on this thread, so a plain bool is enough.
    worker.join();
    // Exactly one: the count covers the whole test, so setup must not have woken the view either.
    EXPECT_EQ(view->wakeUps, 1);
    EXPECT_TRUE(director()->isFrameWanted());
    EXPECT_EQ(drawnAfterOneFrame(), 0) << "the work changed nothing that is shown";
    EXPECT_TRUE(ran);
    EXPECT_FALSE(director()->isFrameWanted());
}

TEST_F(FrameRestTest, AFrameAskedForFromAnotherThreadWakesTheLoop) {
    std::thread worker([this] { director()->getFrameDemand().requestFrame(); });
    worker.join();
    EXPECT_EQ(view->wakeUps, 1);
    EXPECT_TRUE(director()->isFrameWanted());
    stepFrames(1);
    EXPECT_FALSE(director()->isFrameWanted());
}

TEST_F(FrameRestTest, TheHeadlessViewsWaitEndsWhenWoken) {
    // Replaces the counting view, whose wait returns at once, with the headless view whose wait is
    // under test.
    director()->setOpenGLView(engine::GLView::createHeadless());
    engine::GLView* headless = director()->getOpenGLView();
    director()->setAnimationInterval(30.0);
    // The request may come before or after the wait begins. Both orders must end it, so a wake-up
    // sent early may not be lost.
    std::thread waker([this] { director()->getFrameDemand().requestFrame(); });
    const auto start = Clock::now();
    EXPECT_TRUE(headless->waitForEvents(30.0));
    waker.join();
    // The full wait would last 30 s, so staying under 20 s shows that the wake-up ended it, with
    // ample room for a slow machine.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 20.0);
}

TEST_F(FrameRestTest, AWakeUpTimeComesOnTimeWhileTheSceneRests) {
    constexpr double kWait = 0.05;
    // Taken before the request, so the time measured from here cannot come out shorter than the
    // wait that was really asked for.
    const auto asked = Clock::now();
    director()->getFrameDemand().requestFrameIn(kWait);
    EXPECT_FALSE(director()->isFrameWanted()) << "not before its time";
    const double until = director()->secondsUntilFrameWanted();
    EXPECT_GT(until, 0.0);
    EXPECT_LE(until, kWait);
    // A generous limit that keeps the loop from running for ever if the wake-up never comes; the
    // assertion after the loop then reports it.
    const auto limit = asked + std::chrono::seconds(30);
    while (!director()->isFrameWanted() && Clock::now() < limit) {
        director()->getOpenGLView()->waitForEvents(director()->secondsUntilFrameWanted());
    }
    ASSERT_TRUE(director()->isFrameWanted());
    EXPECT_GE(std::chrono::duration<double>(Clock::now() - asked).count(), kWait);
    stepFrames(1);
    EXPECT_FALSE(director()->isFrameWanted()) << "the wake-up time is used up by its frame";
}

TEST_F(FrameRestTest, AHiddenWindowDrawsNothingAndIsDrawnWhenShownAgain) {
    view->show(false);
    sprite->setPosition(Vec2(70.0f, 70.0f));
    EXPECT_FALSE(director()->isFrameWanted()) << "changes alone run no frame while hidden";
    EXPECT_EQ(drawnAfterOneFrame(), 0);
    // An action still needs frames to advance while the window is hidden, unlike the plain
    // position change above. The loop ends once the action stops asking for them.
    box->runAction(engine::FadeTo::create(0.05f, 0));
    while (director()->isFrameWanted()) {
        EXPECT_EQ(drawnAfterOneFrame(), 0) << "the action runs, nothing is drawn";
    }
    view->show(true);
    EXPECT_TRUE(director()->isFrameWanted());
    // One drawn frame makes up for everything that changed while hidden, both the move and the
    // fade.
    EXPECT_EQ(drawnAfterOneFrame(), 1);
    settle();
}

TEST_F(FrameRestTest, TheFirstFrameAfterARestStepsItsAnimationsByOneIntervalAtMost) {
    settle();
    // Run just before the sleep, so the 100 ms of rest fall between this mainLoop call and the
    // next one.
    director()->mainLoop();
    ASSERT_FALSE(director()->isFrameWanted());
    // Time passes while the loop rests; the action started now starts from its beginning.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    box->runAction(engine::FadeTo::create(1.0f, 0));
    director()->mainLoop();
    EXPECT_GE(director()->getSecondsSinceLastFrame(), 0.1f) << "the rest is still told to who asks";
    // Fading from 255 to 0 in 1 s loses about 4 in a step of 1/60 s, which leaves about 251. A
    // step of the whole 0.1 s rest would leave about 230 and fail.
    EXPECT_GE(box->getOpacity(), 250) << "one frame's step, not the rest's";
}

}  // namespace
