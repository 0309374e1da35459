// A navigation scene when the window changes size: the view keeps its centre and scale, a glide
// goes on to its rectangle, and the limit, pointer positions and the widgets near the view use
// the new size. Sizes run from a single point to far beyond any display.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/platform/DesktopInput.h"
#include "engine/platform/GLView.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "support/HeadlessDirector.h"
#include "support/InputInjector.h"
#include "support/NavigationProbe.h"
#include "support/RecordingWidget.h"
#include "support/TestImages.h"

namespace {

using engine::Rect;
using engine::Size;
using engine::Vec2;
using testsupport::NavigationProbe;
using testsupport::RecordingWidget;

struct SizeCase {
    const char* name;
    Size size;
};

const SizeCase kSizes[] = {
    {"larger", Size(1920, 1080)},   {"smaller", Size(480, 320)}, {"tiny", Size(1, 1)},
    {"huge", Size(16384, 16384)},   {"tall", Size(640, 1600)},   {"wide", Size(3000, 200)},
    {"same width", Size(960, 900)},
};

class WindowResizeTest : public testsupport::RunningProbeTest {
  protected:
    void resize(const Size& size) { director()->getOpenGLView()->setFrameSize(size.width, size.height); }
    Size visible() const { return director()->getVisibleSize(); }
    // The canvas point drawn at a window point.
    Vec2 canvasAt(const Vec2& windowPoint) const {
        return scene->contentLayer->convertToNodeSpace(windowPoint);
    }
    Vec2 canvasAtCentre() const { return canvasAt(Vec2(visible().width / 2, visible().height / 2)); }
    // Steps frames until the view rests (a fail-safe bound, not a wait).
    void settle() {
        for (int frame = 0; frame < 2000; ++frame) {
            const Vec2 before = scene->contentLayer->getPosition();
            const float scaleBefore = scene->contentLayer->getScale();
            stepFrames(1);
            if (before == scene->contentLayer->getPosition() &&
                scaleBefore == scene->contentLayer->getScale()) {
                return;
            }
        }
        ADD_FAILURE() << "the view never came to rest";
    }

    testsupport::InputInjector input;
};

// Float arithmetic on points far from the origin is exact to a few ulps of the window's size.
float toleranceFor(const Size& size) {
    return std::max(1e-3f, std::max(size.width, size.height) * 1e-5f);
}

TEST_F(WindowResizeTest, TheViewKeepsItsCentreAndScaleAtEverySize) {
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.name);
        resize(Size(960, 640));
        scene->setViewRect(Rect(100, 50, 480, 320));  // scale 2, centre (340, 210)
        ASSERT_EQ(scene->contentLayer->getScale(), 2.0f);

        resize(c.size);
        ASSERT_EQ(visible(), c.size);
        const float tolerance = toleranceFor(c.size);
        EXPECT_EQ(scene->contentLayer->getScale(), 2.0f);
        EXPECT_EQ(scene->targetScale, 2.0f);
        EXPECT_NEAR(canvasAtCentre().x, 340.0f, tolerance);
        EXPECT_NEAR(canvasAtCentre().y, 210.0f, tolerance);
        const Rect view = scene->getViewRect();
        EXPECT_NEAR(view.size.width, c.size.width / 2, tolerance);
        EXPECT_NEAR(view.size.height, c.size.height / 2, tolerance);
        EXPECT_NEAR(view.getMidX(), 340.0f, tolerance);
        EXPECT_NEAR(view.getMidY(), 210.0f, tolerance);

        // At rest it stays so: the rectangle it was set to is not fitted into the new window.
        stepFrames(120);
        EXPECT_EQ(scene->contentLayer->getScale(), 2.0f);
        EXPECT_NEAR(canvasAtCentre().x, 340.0f, tolerance);
        EXPECT_NEAR(canvasAtCentre().y, 210.0f, tolerance);

        resize(Size(960, 640));
        const Rect back = scene->getViewRect();
        EXPECT_NEAR(back.origin.x, 100.0f, tolerance);
        EXPECT_NEAR(back.origin.y, 50.0f, tolerance);
        EXPECT_NEAR(back.size.width, 480.0f, 1e-3f);
    }
}

TEST_F(WindowResizeTest, AGlideUnderWayEndsOnItsRectangleFittedToTheNewWindow) {
    const Rect target(200, 100, 240, 160);
    for (const SizeCase& c : kSizes) {
        SCOPED_TRACE(c.name);
        resize(Size(960, 640));
        scene->setViewRect(Rect(0, 0, 960, 640));
        scene->animateToViewRect(target);
        stepFrames(3);
        resize(c.size);
        settle();
        const float scale = std::min(c.size.width / target.size.width, c.size.height / target.size.height);
        EXPECT_NEAR(scene->contentLayer->getScale(), scale, scale * 1e-3f);
        const Rect view = scene->getViewRect();
        EXPECT_NEAR(view.origin.x, target.origin.x, 0.1f);
        EXPECT_NEAR(view.origin.y, target.origin.y, 0.1f);
    }
}

TEST_F(WindowResizeTest, TasksWaitingForTheGlideStillRunOnceTheViewRests) {
    int runs = 0;
    scene->animateToViewRect(Rect(300, 200, 96, 64));
    scene->postTask([&runs] { ++runs; });
    stepFrames(2);
    resize(Size(1920, 1080));
    settle();
    stepFrames(1);
    EXPECT_EQ(runs, 1);
}

TEST_F(WindowResizeTest, TheLimitHoldsTheViewAtTheNewWidth) {
    resize(Size(1920, 1080));
    scene->viewportLimit = std::make_unique<Rect>(0, 0, 2000, 2000);
    struct DragCase {
        const char* name;
        Vec2 from;
        Vec2 to;
        float targetX;  // where the clamp puts the layer
    };
    const DragCase drags[] = {
        {"past the left edge", Vec2(500, 500), Vec2(800, 500), 0.0f},
        // The view is 1920 wide: it can go no further right than 2000 - 1920.
        {"past the right edge", Vec2(1800, 500), Vec2(100, 500), -80.0f},
    };
    for (const DragCase& drag : drags) {
        SCOPED_TRACE(drag.name);
        scene->setViewRect(Rect(0, 0, 1920, 1080));
        input.drag(drag.from, drag.to);
        EXPECT_NEAR(scene->targetPosition.x, drag.targetX, 1e-3f);
    }
    // Zoomed out, the limit's width fills the new window's width.
    scene->setViewRect(Rect(0, 0, 1920, 1080));
    for (int step = 0; step < 40; ++step) {
        input.wheel(1.0f, Vec2(960, 540));
    }
    EXPECT_NEAR(scene->targetScale, 1920.0f / 2000.0f, 1e-4f);
}

TEST_F(WindowResizeTest, PointerPositionsAreReadAgainstTheNewHeight) {
    const auto pixels = testsupport::solidRgba(4, 4, 255, 0, 0);
    auto* cursor =
        engine::Sprite::createWithTexture(engine::Texture2D::createWithPixels(pixels.data(), 4, 4));
    scene->cursorSprite = cursor;
    scene->addChild(cursor, 200);
    scene->cursorEnabled = true;
    engine::DesktopInput& pointer = director()->getOpenGLView()->getInput();

    // Desktop input counts from the top-left corner; the scene from the bottom-left.
    pointer.mouseMotion(100, 80);
    EXPECT_EQ(cursor->getPosition(), Vec2(100, 560));
    resize(Size(1920, 1080));
    EXPECT_EQ(cursor->getPosition(), Vec2(100, 1000)) << "the resting pointer is higher above the bottom";
    pointer.mouseMotion(100, 80);
    EXPECT_EQ(cursor->getPosition(), Vec2(100, 1000));

    // The wheel zooms about the canvas point under the pointer at the new height.
    const Vec2 under = canvasAt(Vec2(100, 1000));
    pointer.mouseWheel(1.0f);
    settle();
    EXPECT_GT(scene->contentLayer->getScale(), 1.05f);
    // (Against the old height the point would be 440 units off.)
    EXPECT_NEAR(canvasAt(Vec2(100, 1000)).x, under.x, 0.5f);
    EXPECT_NEAR(canvasAt(Vec2(100, 1000)).y, under.y, 0.5f);

    // A drag that began before the resize goes on from where the pointer is now.
    scene->setViewRect(Rect(0, 0, 1920, 1080));
    pointer.mouseButton(engine::DesktopInput::Button::LEFT, true, 500, 500);
    resize(Size(960, 640));
    const Vec2 before = scene->targetPosition;
    pointer.mouseMotion(600, 450);
    EXPECT_NEAR(scene->targetPosition.x - before.x, 100.0f, 1e-3f);
    EXPECT_NEAR(scene->targetPosition.y - before.y, 50.0f, 1e-3f);
    pointer.mouseButton(engine::DesktopInput::Button::LEFT, false, 600, 450);
}

TEST_F(WindowResizeTest, WidgetsWithinOneWindowOfTheViewFollowTheNewSize) {
    // A row of widgets every 500 units; near ones are those within one view width of the view.
    std::vector<float> xs;
    for (float x = -20000.0f; x <= 20000.0f; x += 500.0f) {
        RecordingWidget* widget = RecordingWidget::create();
        widget->setViewNotifications(velnorzui::ZUINode::ViewNotifications::WhenShownCanChange);
        widget->setPosition(x, 320);
        velnorzui::attachWidget(widget, scene);
        xs.push_back(x);
    }
    stepFrames(1);
    const SizeCase sizes[] = {
        {"larger", Size(1920, 1080)}, {"smaller", Size(480, 320)}, {"wide", Size(8000, 640)}};
    for (const SizeCase& c : sizes) {
        SCOPED_TRACE(c.name);
        resize(c.size);
        const Rect shown = scene->shownViewRect();
        const auto expected = static_cast<std::size_t>(std::count_if(xs.begin(), xs.end(), [&shown](float x) {
            return x >= shown.getMinX() - shown.size.width && x <= shown.getMaxX() + shown.size.width;
        }));
        EXPECT_EQ(scene->nearWidgetCount(), expected) << "at once, before a frame";
        EXPECT_NEAR(shown.size.width, c.size.width, 1e-3f);
    }
}

TEST_F(WindowResizeTest, ACoveredSceneIsLaidOutForTheNewSizeWhenItShowsAgain) {
    scene->setViewRect(Rect(100, 50, 480, 320));
    NavigationProbe* top = NavigationProbe::create();
    director()->pushScene(top);
    stepFrames(1);
    resize(Size(1920, 1080));
    director()->popScene();
    stepFrames(1);
    ASSERT_EQ(director()->getRunningScene(), scene);
    EXPECT_EQ(scene->getContentSize(), Size(1920, 1080));
    EXPECT_EQ(scene->contentLayer->getScale(), 2.0f);
    EXPECT_NEAR(canvasAtCentre().x, 340.0f, 1e-3f);
    EXPECT_NEAR(canvasAtCentre().y, 210.0f, 1e-3f);
}

TEST_F(WindowResizeTest, ASizeWithoutAreaChangesNothing) {
    scene->setViewRect(Rect(100, 50, 480, 320));
    const Vec2 position = scene->contentLayer->getPosition();
    for (const Size& size : {Size(0, 0), Size(960, 0), Size(0, 640), Size(-10, 300)}) {
        resize(size);
        EXPECT_EQ(visible(), Size(960, 640));
        EXPECT_EQ(scene->contentLayer->getPosition(), position);
    }
}

TEST_F(WindowResizeTest, FullScreenAndBackRestoreTheWindowAndTheView) {
    engine::GLView* view = director()->getOpenGLView();
    scene->setViewRect(Rect(100, 50, 480, 320));
    view->toggleFullscreen();
    EXPECT_TRUE(view->isFullscreen());
    EXPECT_EQ(visible(), Size(1920, 1080));
    EXPECT_NEAR(canvasAtCentre().x, 340.0f, 1e-3f);
    view->toggleFullscreen();
    EXPECT_FALSE(view->isFullscreen());
    EXPECT_EQ(visible(), Size(960, 640));
    const Rect back = scene->getViewRect();
    EXPECT_NEAR(back.origin.x, 100.0f, 1e-3f);
    EXPECT_NEAR(back.origin.y, 50.0f, 1e-3f);
}

}  // namespace
