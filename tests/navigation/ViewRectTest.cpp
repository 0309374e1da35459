/*
 * Checks how a navigation scene turns a requested rectangle into a layer scale and position, and
 * how a viewport limit corrects that target. With a 960 by 640 window, the layer position is minus
 * the view's origin times the scale, so the tests convert between the two forms. Each test works
 * on a fresh probe scene. The clamp tests write the target fields directly and then call the
 * clamp, with no frames stepped in between.
 */
#include <cmath>
#include <limits>

#include "engine/base/Director.h"
#include "support/HeadlessDirector.h"
#include "support/NavigationProbe.h"

namespace {

using engine::Rect;
using engine::Vec2;
using testsupport::NavigationProbe;

class ViewRectTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        scene = NavigationProbe::create();
        // This reference keeps the raw pointer usable for the whole test; TearDown gives it back
        // before the base class tears down.
        scene->retain();
    }
    void TearDown() override {
        scene->release();
        HeadlessDirectorTest::TearDown();
    }
    NavigationProbe* scene = nullptr;
};

void expectRect(const Rect& actual, const Rect& expected, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

TEST_F(ViewRectTest, FreshSceneShowsTheWindowAtScaleOne) {
    expectRect(scene->getViewRect(), Rect(0, 0, 960, 640));
    EXPECT_EQ(scene->targetScale, 1.0f);
    EXPECT_EQ(scene->targetPosition, Vec2::ZERO);
    expectRect(scene->initialViewRect, Rect(0, 0, 960, 640));
}

struct FitCase {
    const char* name;
    Rect rect;
    float scale;
    Vec2 position;
    // Differs from the requested rectangle when its proportions are not the window's.
    Rect shown;
};

TEST_F(ViewRectTest, SetViewRectFitsTheLimitingDimensionFromTheBottomLeft) {
    // The scale is the smaller of 960 / width and 640 / height. For 1920 by 640 that is min(0.5,
    // 1) = 0.5, so the window shows 1280 units of height, the extra lying above the request.
    const FitCase cases[] = {
        {"window aspect", Rect(100, 50, 480, 320), 2.0f, Vec2(-200, -100), Rect(100, 50, 480, 320)},
        {"width limits", Rect(0, 0, 1920, 640), 0.5f, Vec2(0, 0), Rect(0, 0, 1920, 1280)},
        {"height limits", Rect(0, 0, 480, 640), 1.0f, Vec2(0, 0), Rect(0, 0, 960, 640)},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Returning to scale 1 first keeps one case's result from carrying over into the next.
        scene->setViewRect(Rect(0, 0, 960, 640));
        scene->setViewRect(c.rect);
        EXPECT_NEAR(scene->contentLayer->getScale(), c.scale, 1e-5f);
        EXPECT_NEAR(scene->contentLayer->getPosition().x, c.position.x, 1e-3f);
        EXPECT_NEAR(scene->contentLayer->getPosition().y, c.position.y, 1e-3f);
        expectRect(scene->getViewRect(), c.shown);
        expectRect(scene->desiredViewRect, c.rect);
    }
}

TEST_F(ViewRectTest, UnusableRectanglesLeaveTheViewAsItIs) {
    const float infinity = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares false with everything, so a plain "width <= 0" test would let it through. The
    // last entry has a usable size and only its origin is bad.
    const Rect unusable[] = {Rect(0, 0, 0, 640),    Rect(0, 0, 960, 0),        Rect(0, 0, -960, 640),
                             Rect(0, 0, 960, -1),   Rect(0, 0, infinity, 640), Rect(0, 0, 960, nan),
                             Rect(nan, 0, 960, 640)};
    // Scale 2 differs from a fresh scene's 1, so a reset would show up as well as a wrong fit.
    scene->setViewRect(Rect(100, 50, 480, 320));
    for (const Rect& rect : unusable) {
        scene->setViewRect(rect);
        scene->applyViewRect(rect);
        scene->animateToViewRect(rect);
        EXPECT_FLOAT_EQ(scene->targetScale, 2.0f);
        EXPECT_FLOAT_EQ(scene->contentLayer->getScale(), 2.0f);
        expectRect(scene->desiredViewRect, Rect(100, 50, 480, 320));
    }
}

struct ClampCase {
    const char* name;
    Rect limit;
    Rect targetView;  // at the given scale
    float scale;
    Vec2 expectedOrigin;
    float expectedScale;
};

TEST_F(ViewRectTest, ClampKeepsTheTargetViewInsideTheLimit) {
    // At scale 1 the origin can reach at most 2000 - 960 = 1040 across and 2000 - 640 = 1360 up.
    // In the zoom case the scale rises to max(960 / 1000, 640 / 1000) = 0.96, where the view is
    // exactly as wide as the limit. An overshoot of 0.05 is left uncorrected.
    const ClampCase cases[] = {
        {"pan past the left edge", Rect(0, 0, 2000, 2000), Rect(-50, 10, 960, 640), 1.0f, Vec2(0, 10), 1.0f},
        {"pan past the top right", Rect(0, 0, 2000, 2000), Rect(1200, 1500, 960, 640), 1.0f, Vec2(1040, 1360),
         1.0f},
        {"zoomed out past the limit", Rect(0, 0, 1000, 1000), Rect(-100, -100, 1200, 800), 0.8f, Vec2(0, 0),
         0.96f},
        {"within tolerance", Rect(0, 0, 2000, 2000), Rect(-0.05f, 0, 960, 640), 1.0f, Vec2(-0.05f, 0), 1.0f},
    };
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(c.name);
        scene->viewportLimit = std::make_unique<Rect>(c.limit);
        scene->targetScale = c.scale;
        // For origin (-100, -100) at scale 0.8 the layer position is (80, 80).
        scene->targetPosition = -c.targetView.origin * c.scale;
        scene->clampToViewportLimit();
        EXPECT_NEAR(scene->targetScale, c.expectedScale, 1e-5f);
        // Divides by the scale after the clamp, which may differ from the one set above.
        EXPECT_NEAR(-scene->targetPosition.x / scene->targetScale, c.expectedOrigin.x, 1e-3f);
        EXPECT_NEAR(-scene->targetPosition.y / scene->targetScale, c.expectedOrigin.y, 1e-3f);
    }
}

TEST_F(ViewRectTest, ClampWithoutLimitChangesNothing) {
    scene->targetScale = 0.01f;
    scene->targetPosition = Vec2(12345, -999);
    scene->clampToViewportLimit();
    EXPECT_EQ(scene->targetScale, 0.01f);
    EXPECT_EQ(scene->targetPosition, Vec2(12345, -999));
}

TEST_F(ViewRectTest, ClampOfAViewWhollyOutsideAnUndersizedLimitStaysFiniteAndPositive) {
    // The view is wider and taller than the limit and lies far away from it on both axes.
    scene->viewportLimit = std::make_unique<Rect>(Rect(0, 0, 100, 100));
    scene->targetScale = 1.0f;
    scene->targetPosition = Vec2(-5000, -5000);
    scene->clampToViewportLimit();
    EXPECT_TRUE(std::isfinite(scene->targetScale));
    EXPECT_GT(scene->targetScale, 0.0f);
    // Width decides: 960 / 100 = 9.6 exceeds 640 / 100 = 6.4, leaving a view 100 wide and about
    // 66.7 high.
    EXPECT_NEAR(scene->targetScale, 9.6f, 1e-4f);
    EXPECT_NEAR(-scene->targetPosition.x / scene->targetScale, 0.0f, 1e-3f);
    EXPECT_NEAR(-scene->targetPosition.y / scene->targetScale, 0.0f, 1e-3f);
}

TEST_F(ViewRectTest, DegenerateLimitIsNoLimit) {
    // One zero side is enough to disable the limit; fitting the width to it would mean dividing
    // 960 by 0.
    scene->viewportLimit = std::make_unique<Rect>(Rect(0, 0, 0, 100));
    scene->targetPosition = Vec2(-5000, -5000);
    scene->clampToViewportLimit();
    EXPECT_EQ(scene->targetScale, 1.0f);
    EXPECT_EQ(scene->targetPosition, Vec2(-5000, -5000));
}

}  // namespace
