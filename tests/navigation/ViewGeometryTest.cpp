/*
 * Exercises the arithmetic behind a view: which canvas rectangle a layer placement shows, how a
 * rectangle is fitted, how a view is held inside a limit, and how it glides, zooms and follows a
 * new window size. Each test walks a table of inputs with results worked out by hand. A placement
 * is a position and a scale, and a canvas point p appears in the window at position + p * scale.
 * Most tests compare what is shown instead of the raw position, since that is what must stay
 * right.
 */
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "navigation/ViewGeometry.h"

// The view value on its own: no director, no scene, no window.

namespace {

using engine::Rect;
using engine::Size;
using engine::Vec2;
using velnorzui::CanvasMove;
using velnorzui::LayerPlacement;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// The expected numbers in the tables are worked out for this size, so changing it means
// recalculating them.
const Size kWindow(960, 640);

void expectRect(const Rect& actual, const Rect& expected, const std::string& label, float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance) << label;
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance) << label;
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance) << label;
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance) << label;
}

void expectPoint(const Vec2& actual, const Vec2& expected, const std::string& label,
                 float tolerance = 1e-3f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << label;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << label;
}

TEST(ViewGeometryTest, TheShownRectangleFollowsThePlacement) {
    struct Case {
        const char* label;
        LayerPlacement placement;
        Rect shown;
    };
    // The shown origin is -position / scale and the shown size is the window divided by the scale.
    // For (-400, -200) at scale 4 this gives the origin (100, 50) and the size 240 x 160. A
    // positive position therefore shows canvas to the left of the origin or below it.
    const std::vector<Case> cases = {
        {"at rest", {Vec2::ZERO, 1.0f}, Rect(0, 0, 960, 640)},
        {"panned right", {Vec2(-100, 0), 1.0f}, Rect(100, 0, 960, 640)},
        {"zoomed in", {Vec2::ZERO, 2.0f}, Rect(0, 0, 480, 320)},
        {"zoomed in and panned", {Vec2(-400, -200), 4.0f}, Rect(100, 50, 240, 160)},
        {"zoomed out", {Vec2(480, 320), 0.5f}, Rect(-960, -640, 1920, 1280)},
    };
    for (const Case& test : cases) {
        expectRect(velnorzui::shownRect(test.placement, kWindow), test.shown, test.label);
        // The shown rectangle's corners are the window's corners.
        expectPoint(velnorzui::canvasPointAt(test.placement, Vec2(960, 640)),
                    Vec2(test.shown.getMaxX(), test.shown.getMaxY()), test.label);
    }
}

TEST(ViewGeometryTest, ARectangleFitsByItsTighterAxisAndAnUnusableOneNotAtAll) {
    struct Case {
        const char* label;
        Rect rect;
        float scale;
    };
    // The scale is the smaller of 960 / width and 640 / height, so the whole rectangle stays
    // visible: 1920 x 320 gives min(0.5, 2) = 0.5. An unusable rectangle yields 0, a value callers
    // must check for before dividing by it. The NaN case has a valid size and fails on its origin
    // alone.
    const std::vector<Case> cases = {
        {"the window itself", Rect(0, 0, 960, 640), 1.0f},
        {"half the window", Rect(100, 100, 480, 320), 2.0f},
        {"wider than the window's shape", Rect(0, 0, 1920, 320), 0.5f},
        {"taller than the window's shape", Rect(0, 0, 480, 1280), 0.5f},
        {"no width", Rect(0, 0, 0, 320), 0.0f},
        {"negative height", Rect(0, 0, 480, -320), 0.0f},
        {"not a number", Rect(kNaN, 0, 480, 320), 0.0f},
        {"infinite", Rect(0, 0, kInfinity, 320), 0.0f},
    };
    for (const Case& test : cases) {
        EXPECT_FLOAT_EQ(velnorzui::fittingScale(test.rect, kWindow), test.scale) << test.label;
        // Both functions must agree on what is usable, or a rectangle accepted by one would get
        // scale 0 from the other.
        EXPECT_EQ(velnorzui::isUsableRect(test.rect), test.scale > 0.0f) << test.label;
    }
    // A usable rectangle still has no fit when the window has no width.
    EXPECT_FLOAT_EQ(velnorzui::fittingScale(Rect(0, 0, 480, 320), Size(0, 640)), 0.0f);
}

TEST(ViewGeometryTest, ALimitHoldsTheViewInsideIt) {
    struct Case {
        const char* label;
        LayerPlacement target;
        Rect limit;
        Rect shown;
    };
    const Rect limit(0, 0, 1920, 1280);
    // A view that is small enough is only shifted: one showing y from 1000 to 1640 moves down to
    // 640, so that its top meets 1280. At scale 0.25 the window would show 3840 x 2560, more than
    // the limit holds, so the scale rises to 960 / 1920 = 0.5. The case beside the limit needs
    // both corrections, as its view starts at x = -40000.
    const std::vector<Case> cases = {
        {"inside stays", {Vec2(-100, -100), 1.0f}, limit, Rect(100, 100, 960, 640)},
        {"past the left edge moves right", {Vec2(200, -100), 1.0f}, limit, Rect(0, 100, 960, 640)},
        {"past the top moves down", {Vec2(-100, -1000), 1.0f}, limit, Rect(100, 640, 960, 640)},
        {"larger than the limit is cut to it", {Vec2(480, 320), 0.25f}, limit, Rect(0, 0, 1920, 1280)},
        {"larger and beside the limit takes all of it",
         {Vec2(10000, 0), 0.25f},
         limit,
         Rect(0, 0, 1920, 1280)},
        {"an unusable limit changes nothing",
         {Vec2(200, -100), 1.0f},
         Rect(0, 0, 0, 0),
         Rect(-200, 100, 960, 640)},
    };
    for (const Case& test : cases) {
        const LayerPlacement clamped = velnorzui::clampedToLimit(test.target, test.limit, kWindow);
        expectRect(velnorzui::shownRect(clamped, kWindow), test.shown, test.label);
    }
}

TEST(ViewGeometryTest, AGlideStepCoversItsShareOfTheWayAndZoomKeepsTheFocusStill) {
    // A step moves from the current value towards the goal by kGlideFactor of the remaining
    // distance, so steps get shorter as the goal comes near. For a rectangle the origin and the
    // size glide independently: the width goes from 960 towards 480 and is 960 - 480 * f after one
    // step.
    EXPECT_FLOAT_EQ(velnorzui::glideStep(1.0f, 3.0f), 1.0f + 2.0f * velnorzui::kGlideFactor);
    expectPoint(velnorzui::glideStep(Vec2(0, 100), Vec2(100, 0)),
                Vec2(100 * velnorzui::kGlideFactor, 100 * (1 - velnorzui::kGlideFactor)), "point");
    const float f = velnorzui::kGlideFactor;
    expectRect(velnorzui::glideStep(Rect(0, 0, 960, 640), Rect(100, 200, 480, 320)),
               Rect(100 * f, 200 * f, 960 - 480 * f, 640 - 320 * f), "rectangle");

    struct Case {
        const char* label;
        LayerPlacement placement;
        float nextScale;
        Vec2 focus;
    };
    const std::vector<Case> cases = {
        {"in about the centre", {Vec2::ZERO, 1.0f}, 1.5f, Vec2(480, 320)},
        {"out about a corner", {Vec2(-300, 50), 2.0f}, 0.7f, Vec2(0, 640)},
        {"in about the origin", {Vec2(20, 20), 1.0f}, 3.0f, Vec2::ZERO},
    };
    for (const Case& test : cases) {
        // The canvas point under the focus is noted before the zoom and must be there afterwards.
        // At (-300, 50) and scale 2, the focus (0, 640) lies over (150, 295). At scale 0.7 the
        // position has to be (-105, 433.5) for that, so the shift is (195, 383.5). It is added to
        // the old position and does not replace it.
        const Vec2 under = velnorzui::canvasPointAt(test.placement, test.focus);
        const Vec2 shift = velnorzui::zoomShift(test.placement, test.nextScale, test.focus);
        const LayerPlacement zoomed{test.placement.position + shift, test.nextScale};
        expectPoint(velnorzui::canvasPointAt(zoomed, test.focus), under, test.label);
    }
}

TEST(ViewGeometryTest, ANewWindowSizeKeepsTheCentreAndMovesAProportionalCanvasWithIt) {
    struct Case {
        const char* label;
        LayerPlacement placement;
        CanvasMove move;
        Vec2 centreBefore;
        Vec2 centreAfter;
    };
    // The scale stays the same and only the position is recalculated. In the zoomed case the old
    // window's centre lies over (340, 210), and in the 480 x 320 window the position must become
    // (-440, -260) to keep it in the middle. With a proportional canvas the point itself moves:
    // doubling the window takes (480, 320) to (960, 640).
    const std::vector<Case> cases = {
        {"fixed canvas, wider window",
         {Vec2::ZERO, 1.0f},
         {Size(960, 640), Size(1920, 640), false},
         Vec2(480, 320),
         Vec2(480, 320)},
        {"fixed canvas, zoomed",
         {Vec2(-200, -100), 2.0f},
         {Size(960, 640), Size(480, 320), false},
         Vec2(340, 210),
         Vec2(340, 210)},
        {"proportional canvas, twice the window",
         {Vec2::ZERO, 1.0f},
         {Size(960, 640), Size(1920, 1280), true},
         Vec2(480, 320),
         Vec2(960, 640)},
    };
    for (const Case& test : cases) {
        const Vec2 position = velnorzui::centredPosition(test.placement, test.move);
        const LayerPlacement after{position, test.placement.scale};
        expectPoint(velnorzui::canvasPointAt(test.placement,
                                             Vec2(test.move.from.width / 2, test.move.from.height / 2)),
                    test.centreBefore, test.label);
        expectPoint(velnorzui::canvasPointAt(after, Vec2(test.move.to.width / 2, test.move.to.height / 2)),
                    test.centreAfter, test.label);
    }
    // A rectangle of the old window's size becomes exactly the new one's.
    const CanvasMove proportional{Size(1000, 700), Size(1366, 768), true};
    const Rect moved = proportional.apply(Rect(0, 0, 1000, 700));
    EXPECT_EQ(moved.size.width, 1366.0f);
    EXPECT_EQ(moved.size.height, 768.0f);
}

TEST(ViewGeometryTest, TheUserScaleStaysWithinItsBounds) {
    struct Case {
        float scale;
        float bounded;
    };
    // The bounds themselves are allowed values. The other cases rely on 0.01 being no greater than
    // the minimum and 500 no smaller than the maximum, so widening the bounds beyond these numbers
    // needs new inputs here.
    const std::vector<Case> cases = {
        {1.0f, 1.0f},
        {0.01f, velnorzui::kMinimumUserScale},
        {500.0f, velnorzui::kMaximumUserScale},
        {velnorzui::kMaximumUserScale, velnorzui::kMaximumUserScale},
    };
    for (const Case& test : cases) {
        EXPECT_FLOAT_EQ(velnorzui::boundedUserScale(test.scale), test.bounded) << test.scale;
    }
}

}  // namespace
