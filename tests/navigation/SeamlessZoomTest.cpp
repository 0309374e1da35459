/*
 * Tests the rules by which zooming into a target on one screen passes over to another screen and
 * back: when a preview is wanted and how opaque it is, when a child is entered or left, and how
 * layer placements are converted. The functions under test take plain rectangles, sizes and
 * placements, so views are built here by helpers at a chosen zoom relative to the fitted
 * rectangle. Zoom 1 means that the rectangle just fits the window. PreviewFadeIn is the one object
 * with state, and it has to be advanced once a frame before its opacity is read.
 */
#include "navigation/SeamlessZoom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using engine::Rect;
using engine::Size;
using engine::Vec2;
using velnorzui::fittingScale;
using velnorzui::LayerPlacement;
using velnorzui::ScreenMapping;

// What a view of the given rectangle shows in the window: fitted, bottom-left aligned.
LayerPlacement placementShowing(const Rect& view, const Size& window) {
    // A canvas point p is drawn at position + p * scale, so the view's origin lands on the
    // window's origin when the position is its negative, scaled. The target (384, 128, 192, 128)
    // in a 960 x 640 window gives scale 5 and position (-1920, -640).
    const float scale = fittingScale(view, window);
    return {view.origin * -scale, scale};
}

Rect shownBy(const LayerPlacement& placement, const Size& window) {
    return velnorzui::shownRect(placement, window);
}

// The view that shows `rect` at `zoom` times its fitting scale, centred on the rectangle's centre.
Rect viewOnto(const Rect& rect, float zoom, const Size& window) {
    // The result has the window's shape, whatever the shape of the rectangle, so fitting it gives
    // back exactly this scale. For the target (384, 128, 192, 128) at zoom 0.5 in a 960 x 640
    // window the scale is 2.5, the view 384 x 256 and its origin (288, 64).
    const float scale = fittingScale(rect, window) * zoom;
    const float width = window.width / scale;
    const float height = window.height / scale;
    return {rect.getMidX() - width / 2, rect.getMidY() - height / 2, width, height};
}

struct HandOverCase {
    const char* name;
    Rect target;
    Rect childInitialView;
    Size window;
};

const HandOverCase kCases[] = {
    {"the showcase's feed jump", Rect(384, 128, 192, 128), Rect(0, 0, 2000, 1400), Size(960, 640)},
    {"same aspect everywhere", Rect(100, 50, 96, 64), Rect(0, 0, 960, 640), Size(960, 640)},
    {"wide target, square child", Rect(0, 0, 400, 100), Rect(-50, -50, 100, 100), Size(1280, 720)},
    {"tall target, wide child", Rect(30, 40, 50, 300), Rect(0, 0, 1920, 1080), Size(800, 600)},
    {"portrait window", Rect(5, 5, 160, 90), Rect(200, 300, 960, 640), Size(480, 900)},
    {"tiny target far out", Rect(-4000, 2500, 3, 2), Rect(10, 20, 1500, 1000), Size(960, 640)},
};

TEST(SeamlessZoomTest, PreviewIsReadyAtAQuarterOfTheWindowAndFadesInAsTheTargetComesToCoverIt) {
    using velnorzui::PreviewFade;
    // At zoom 0.5 the fitted target takes half the window along its tighter side, and the steps
    // 0.49 and 0.5 pin the threshold from both sides. The two fades use different stretches: on
    // the way in, opacity is still 0 at 0.9 and half at 0.975, while after zooming out of the
    // child it is full down to 0.7 and gone at 0.5.
    for (const HandOverCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const struct {
            float zoom;
            bool wanted;
            float zoomingIn;
            float leftByZoomingOut;
        } steps[] = {{0.2f, false, 0.0f, 0.0f},  {0.49f, false, 0.0f, 0.0f}, {0.5f, true, 0.0f, 0.0f},
                     {0.6f, true, 0.0f, 0.5f},   {0.7f, true, 0.0f, 1.0f},   {0.9f, true, 0.0f, 1.0f},
                     {0.975f, true, 0.5f, 1.0f}, {1.0f, true, 1.0f, 1.0f},   {8.0f, true, 1.0f, 1.0f}};
        for (const auto& step : steps) {
            SCOPED_TRACE(step.zoom);
            const Rect view = viewOnto(c.target, step.zoom, c.window);
            EXPECT_NEAR(velnorzui::zoomOnto(c.target, view, c.window), step.zoom, 1e-3f);
            EXPECT_EQ(velnorzui::wantsPreview(c.target, view, c.window), step.wanted);
            EXPECT_NEAR(velnorzui::previewOpacity(c.target, view, c.window, PreviewFade::ZoomingIn),
                        step.zoomingIn, 2e-2f);
            EXPECT_NEAR(velnorzui::previewOpacity(c.target, view, c.window, PreviewFade::LeftByZoomingOut),
                        step.leftByZoomingOut, 2e-2f);
        }
        // A target out of view is not shown, however large it would be.
        Rect away = viewOnto(c.target, 2.0f, c.window);
        // At zoom 2 the size alone would ask for a preview, so only the position can refuse it.
        // The shift is the view's own width plus two target widths, which puts the view's left
        // edge beyond the target's right edge.
        away.origin.x += c.target.size.width * 2 + away.size.width;
        EXPECT_FALSE(velnorzui::wantsPreview(c.target, away, c.window));
    }
}

TEST(SeamlessZoomTest, ThePreviewFadesInOnceItsPicturesAreHereAndIsOpaqueAtTheTargetWhateverTheyDo) {
    constexpr float kFrame = 1.0f / 60.0f;
    // Frame by frame: whether the preview's pictures for its view are here, the zoom's own
    // opacity (previewOpacity), and the opacity the preview is drawn at after that frame.
    struct Frame {
        bool picturesHere;
        float zoomOpacity;
        float drawnAt;
    };
    // The drawn opacity is the larger of the zoom's opacity and a timed fade lasting 0.25 seconds.
    // One frame adds (1 / 60) / 0.25 = 1 / 15 to the timed part. In the last case the zoom's 0.6
    // wins in the second frame, yet the third shows 2 / 15, so the timed part kept running
    // underneath.
    const struct {
        const char* name;
        std::vector<Frame> frames;
    } cases[] = {
        {"pictures on their way: the jump's own picture stays",
         {{false, 0.0f, 0.0f}, {false, 0.0f, 0.0f}, {false, 0.0f, 0.0f}}},
        {"they arrive: transparent in that frame, then a fifteenth of the way per frame",
         {{false, 0.0f, 0.0f},
          {true, 0.0f, 0.0f},
          {true, 0.0f, kFrame / 0.25f},
          {true, 0.0f, 2 * kFrame / 0.25f}}},
        {"once started it runs on, whatever the pictures do next",
         {{true, 0.0f, 0.0f}, {false, 0.0f, kFrame / 0.25f}, {false, 0.0f, 2 * kFrame / 0.25f}}},
        {"pictures that never come: the zoom's last stretch fades it in all the same",
         {{false, 0.0f, 0.0f}, {false, 0.5f, 0.5f}, {false, 1.0f, 1.0f}}},
        {"the zoom ahead of the timed fade",
         {{true, 0.0f, 0.0f}, {true, 0.6f, 0.6f}, {true, 0.0f, 2 * kFrame / 0.25f}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        velnorzui::PreviewFadeIn fade;
        for (const Frame& frame : c.frames) {
            // Advancing comes first: the frame in which the pictures arrive only starts the clock
            // and still draws at 0, and the next one draws at 1 / 15.
            fade.advance(kFrame, frame.picturesHere);
            EXPECT_NEAR(fade.opacity(frame.zoomOpacity), frame.drawnAt, 1e-4f);
        }
    }
    // A quarter of a second after the pictures came it is opaque, and stays so.
    velnorzui::PreviewFadeIn fade;
    // This first call starts the fade at 0, so it takes fifteen more frames of 1 / 15 to reach 1.
    // The extra frame after that checks that the opacity is held at 1 and does not run on to 16 /
    // 15.
    fade.advance(kFrame, true);
    for (int frame = 0; frame < 15; ++frame) {
        fade.advance(kFrame, false);
    }
    EXPECT_FLOAT_EQ(fade.opacity(0.0f), 1.0f);
    fade.advance(kFrame, false);
    EXPECT_FLOAT_EQ(fade.opacity(0.0f), 1.0f);
}

// The target spans x from 100 to 300 and y from 100 to 200. A view of (250, 120, 60, 40) ends at x
// = 310 and is refused, while an overhang of 0.001 is accepted. The view without width lies inside
// the target but must still not enter, so containment alone is not enough.
TEST(SeamlessZoomTest, EnteringNeedsTheWholeWindowInsideTheTarget) {
    const Rect target(100, 100, 200, 100);
    const struct {
        const char* name;
        Rect view;
        bool enters;
    } cases[] = {
        {"the target fitted: the window shows more than it", Rect(100, 100, 200, 200), false},
        {"inside", Rect(150, 120, 60, 40), true},
        {"exactly the target", Rect(100, 100, 200, 100), true},
        {"a hair over the edge, as a glide leaves it", Rect(99.999f, 100, 200, 100), true},
        {"one side out", Rect(250, 120, 60, 40), false},
        {"below", Rect(150, 90, 60, 40), false},
        {"no view", Rect(150, 120, 0, 40), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(velnorzui::entersTarget(target, c.view), c.enters);
    }
}

TEST(SeamlessZoomTest, LeavingHappensBelowHalfTheWindowAndNotAtTheZoomOfEntry) {
    for (const HandOverCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const Rect initial = c.childInitialView;
        // Leaving sets in between 0.75 and 0.7, clearly under the zoom of 1 at which a child is
        // entered. That gap keeps a small movement back after entering from leaving the screen
        // again at once.
        const struct {
            float zoom;
            bool leaves;
        } steps[] = {{4.0f, false}, {1.0f, false}, {0.75f, false}, {0.7f, true}, {0.3f, true}};
        for (const auto& step : steps) {
            SCOPED_TRACE(step.zoom);
            EXPECT_EQ(velnorzui::leavesToParent(initial, viewOnto(initial, step.zoom, c.window), c.window),
                      step.leaves);
        }
        // Where a screen is left, its parent shows it again through the jump, fully opaque: the
        // preview is there and drawn as the screen was.
        const std::optional<ScreenMapping> mapping = ScreenMapping::between(c.target, initial, c.window);
        ASSERT_TRUE(mapping.has_value());
        // Just past the point of leaving. The mapping relates the fitted scale of the initial view
        // to that of the target, so the parent sees its target at the same zoom, 0.99 *
        // kLeaveZoom. The fade after zooming out must still be full there, or the picture would
        // jump as the screens change.
        const Rect childView = viewOnto(initial, velnorzui::kLeaveZoom * 0.99f, c.window);
        const Rect parentView = mapping->toParent(childView);
        EXPECT_TRUE(velnorzui::wantsPreview(c.target, parentView, c.window));
        EXPECT_FLOAT_EQ(velnorzui::previewOpacity(c.target, parentView, c.window,
                                                  velnorzui::PreviewFade::LeftByZoomingOut),
                        1.0f);
    }
    EXPECT_GT(velnorzui::kLeaveZoom * velnorzui::kLeaveZoom, 0.49f) << "about half the window's area";
    EXPECT_LT(velnorzui::kLeaveZoom, 1.0f) << "below the zoom of entry";
}

// The hand-over: the child's placement draws every child point where the parent drew its image
// under the mapping, for views on and off the target, both ways.
TEST(SeamlessZoomTest, HandedOverPlacementsDrawEveryPointWhereTheOtherScreenDrewIt) {
    for (const HandOverCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::optional<ScreenMapping> mapping =
            ScreenMapping::between(c.target, c.childInitialView, c.window);
        ASSERT_TRUE(mapping.has_value());
        // The third view is square, since its height is taken from the target's width. For the 400
        // x 100 target it is (100, 0, 200, 200), which reaches 100 units above the target, so the
        // hand-over is also checked for a view that is not contained in it.
        const Rect views[] = {viewOnto(c.target, 1.0f, c.window), viewOnto(c.target, 3.7f, c.window),
                              Rect(c.target.origin.x + c.target.size.width * 0.25f, c.target.origin.y,
                                   c.target.size.width * 0.5f, c.target.size.width * 0.5f)};
        for (const Rect& view : views) {
            const LayerPlacement parent = placementShowing(view, c.window);
            const LayerPlacement child = velnorzui::childPlacement(parent, *mapping);
            const float pixel = 1e-3f * std::max(c.window.width, c.window.height);
            for (const Vec2& window : {Vec2(0, 0), Vec2(c.window.width, c.window.height),
                                       Vec2(c.window.width * 0.3f, c.window.height * 0.8f)}) {
                const Vec2 parentPoint = velnorzui::canvasPointAt(parent, window);
                // A window point is followed all the way round: to the parent's canvas, through
                // the mapping to the child's canvas, and back into the window with the child's
                // placement. It has to end where it started, to within a thousandth of the
                // window's longer side.
                const Vec2 drawnByChild = child.position + mapping->toChild(parentPoint) * child.scale;
                EXPECT_NEAR(drawnByChild.x, window.x, pixel);
                EXPECT_NEAR(drawnByChild.y, window.y, pixel);
            }
            // The child's view is the parent's seen through the mapping.
            const Rect childShown = shownBy(child, c.window);
            const Rect expected = mapping->toChild(shownBy(parent, c.window));
            const float tolerance = 1e-3f * expected.size.width;
            EXPECT_NEAR(childShown.origin.x, expected.origin.x, tolerance);
            EXPECT_NEAR(childShown.origin.y, expected.origin.y, tolerance);
            EXPECT_NEAR(childShown.size.width, expected.size.width, tolerance);
            // And back: the parent takes over the placement it handed over.
            const LayerPlacement back = velnorzui::parentPlacement(child, *mapping);
            EXPECT_NEAR(back.scale, parent.scale, 1e-5f * parent.scale);
            EXPECT_NEAR(back.position.x, parent.position.x, pixel);
            EXPECT_NEAR(back.position.y, parent.position.y, pixel);
        }
        // Entered at the target fitted, the child shows its initial view fitted.
        const LayerPlacement entered =
            velnorzui::childPlacement(placementShowing(c.target, c.window), *mapping);
        EXPECT_NEAR(entered.scale, fittingScale(c.childInitialView, c.window),
                    1e-4f * fittingScale(c.childInitialView, c.window));
    }
}

}  // namespace
