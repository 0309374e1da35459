/*
 * Checks the mapping between the canvas of a parent screen and that of a child shown inside a
 * target rectangle on it. The first two tests run a shared table through ScreenMapping::between
 * and carry points and rectangles across in both directions. Expected values are built from
 * fittingScale, so the mapping has to agree with the way a view is fitted into a window. The last
 * test sets matching views on two real screens and compares where each of them draws the same
 * points.
 */
#include "navigation/ScreenMapping.h"

#include <gtest/gtest.h>

#include <limits>

#include "support/HeadlessDirector.h"
#include "support/NavigationProbe.h"

namespace {

using engine::Rect;
using engine::Size;
using engine::Vec2;
using velnorzui::fittingScale;
using velnorzui::ScreenMapping;

struct MappingCase {
    const char* name;
    Rect parentTarget;
    Rect childInitialView;
    Size window;
};

const MappingCase kCases[] = {
    {"same aspect everywhere", Rect(100, 50, 96, 64), Rect(0, 0, 960, 640), Size(960, 640)},
    {"small target far out", Rect(-4000, 2500, 3, 2), Rect(10, 20, 1500, 1000), Size(960, 640)},
    {"wide target, square child", Rect(0, 0, 400, 100), Rect(-50, -50, 100, 100), Size(1280, 720)},
    {"tall target, wide child", Rect(30, 40, 50, 300), Rect(0, 0, 1920, 1080), Size(800, 600)},
    {"portrait window", Rect(5, 5, 160, 90), Rect(200, 300, 960, 640), Size(480, 900)},
    {"child zoomed deep", Rect(1, 1, 0.5f, 0.25f), Rect(0, 0, 0.002f, 0.001f), Size(960, 640)},
};

void expectNear(const Vec2& actual, const Vec2& expected, float tolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// The low bit of the index picks the side in x and the next one the side in y: 0 is bottom left, 1
// bottom right, 2 top left, 3 top right. Both rectangles of a comparison must use the same index.
Vec2 corner(const Rect& rect, int index) {
    return Vec2(index % 2 == 0 ? rect.getMinX() : rect.getMaxX(),
                index / 2 == 0 ? rect.getMinY() : rect.getMaxY());
}

// What the window shows when the view fits the rectangle: its limiting side fills the window.
Rect shownAround(const Rect& rect, const Size& window) {
    // The origin stays where it is and the spare room goes to the right or the top, because a view
    // is aligned to the bottom left. The 400 x 100 target in a 1280 x 720 window has scale 3.2, so
    // the window shows 400 x 225 from the same origin.
    const float scale = fittingScale(rect, window);
    return Rect(rect.origin.x, rect.origin.y, window.width / scale, window.height / scale);
}

// Float precision falls as coordinates grow, so the allowance follows the largest magnitude in the
// rectangle: 1e-4 near the origin, but 0.4 for the target at x = -4000. The floor of 1 keeps it
// from shrinking to nothing for tiny rectangles.
float toleranceFor(const Rect& rect) {
    return 1e-4f * std::max({1.0f, std::fabs(rect.origin.x), std::fabs(rect.origin.y), rect.size.width,
                             rect.size.height});
}

TEST(ScreenMappingTest, TheWindowAroundTheInitialViewMapsOntoTheWindowAroundTheTarget) {
    for (const MappingCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::optional<ScreenMapping> mapping =
            ScreenMapping::between(c.parentTarget, c.childInitialView, c.window);
        // An ASSERT ends the whole test, not just this case, which keeps the empty optional from
        // being dereferenced below.
        ASSERT_TRUE(mapping.has_value());
        const Rect shownChild = shownAround(c.childInitialView, c.window);
        const Rect shownParent = shownAround(c.parentTarget, c.window);
        for (int index = 0; index < 4; ++index) {
            SCOPED_TRACE(index);
            expectNear(mapping->toParent(corner(shownChild, index)), corner(shownParent, index),
                       toleranceFor(shownParent));
            expectNear(mapping->toChild(corner(shownParent, index)), corner(shownChild, index),
                       toleranceFor(shownChild));
        }
        const Vec2 childCentre(shownChild.getMidX(), shownChild.getMidY());
        expectNear(mapping->toParent(childCentre), Vec2(shownParent.getMidX(), shownParent.getMidY()),
                   toleranceFor(shownParent));
        // Where the aspect ratios agree the rectangles themselves correspond, corner for corner.
        const float targetAspect = c.parentTarget.size.width / c.parentTarget.size.height;
        const float childAspect = c.childInitialView.size.width / c.childInitialView.size.height;
        // Matching corners can be asked of the bare rectangles just when both have the same shape,
        // as in three of the table's cases. With a 4:1 target and a square child, only the areas
        // the window shows around them correspond.
        if (std::fabs(targetAspect - childAspect) < 1e-5f) {
            for (int index = 0; index < 4; ++index) {
                expectNear(mapping->toParent(corner(c.childInitialView, index)),
                           corner(c.parentTarget, index), toleranceFor(c.parentTarget));
            }
        }
    }
}

TEST(ScreenMappingTest, PointsAndRectanglesComeBackFromARoundTrip) {
    const Vec2 childPoints[] = {Vec2(0, 0), Vec2(123.5f, -77.25f), Vec2(-1e4f, 3e3f)};
    for (const MappingCase& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::optional<ScreenMapping> mapping =
            ScreenMapping::between(c.parentTarget, c.childInitialView, c.window);
        ASSERT_TRUE(mapping.has_value());
        for (const Vec2& point : childPoints) {
            const Vec2 back = mapping->toChild(mapping->toParent(point));
            EXPECT_NEAR(back.x, point.x, 1e-3f * std::max(1.0f, std::fabs(point.x)));
            EXPECT_NEAR(back.y, point.y, 1e-3f * std::max(1.0f, std::fabs(point.y)));
        }
        // A rectangle three times the target's size and shifted off its origin, so that the round
        // trip is tested away from the place the mapping was built from.
        const Rect parentView(c.parentTarget.origin.x - 1, c.parentTarget.origin.y + 2,
                              c.parentTarget.size.width * 3, c.parentTarget.size.height * 3);
        const Rect back = mapping->toParent(mapping->toChild(parentView));
        const float tolerance = toleranceFor(parentView);
        expectNear(back.origin, parentView.origin, tolerance);
        EXPECT_NEAR(back.size.width, parentView.size.width, tolerance);
        EXPECT_NEAR(back.size.height, parentView.size.height, tolerance);
        EXPECT_NEAR(mapping->toParent(c.childInitialView).size.width,
                    c.childInitialView.size.width * mapping->childToParentScale(), tolerance);
    }
}

TEST(ScreenMappingTest, RectanglesOrWindowsWithoutAUsableSizeGiveNoMapping) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Rect usable(0, 0, 96, 64);
    // Each case spoils one input and leaves the others usable. The NaN sits in the origin while
    // the size is valid, so a check of the sizes alone would let it through.
    const struct {
        const char* name;
        Rect target;
        Rect initial;
        Size window;
    } cases[] = {
        {"empty target", Rect(0, 0, 0, 64), usable, Size(960, 640)},
        {"negative initial view", usable, Rect(0, 0, -5, 5), Size(960, 640)},
        {"not a number", Rect(nan, 0, 96, 64), usable, Size(960, 640)},
        {"endless", usable, Rect(0, 0, inf, 64), Size(960, 640)},
        {"no window", usable, usable, Size(0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(ScreenMapping::between(c.target, c.initial, c.window).has_value());
    }
}

class ScreenMappingSceneTest : public testsupport::HeadlessDirectorTest {};

// The hand-over between two screens relies on the mapping fitting rectangles exactly as the view does.
TEST_F(ScreenMappingSceneTest, ParentAndChildViewsRelatedByTheMappingShowTheSamePointsInTheSamePlaces) {
    auto* parent = testsupport::NavigationProbe::create();
    auto* child = testsupport::NavigationProbe::create();
    // Neither screen is added to a scene here, so the test holds its own reference to both until
    // the comparisons are done.
    parent->retain();
    child->retain();
    const Size window = engine::Director::getInstance()->getVisibleSize();
    const Rect target(300, 200, 120, 40);
    const Rect initial(0, 0, 1500, 1000);
    const std::optional<ScreenMapping> mapping = ScreenMapping::between(target, initial, window);
    ASSERT_TRUE(mapping.has_value());
    // This view has neither the target's shape (3:1) nor the initial view's (3:2), so the parent
    // and child screens agree only if the mapping keeps the same scale in x and y. The last point
    // compared below, (1400, 900), lies outside it on purpose: the two drawings must coincide
    // beyond the view as well.
    const Rect childView(200, 100, 700, 300);
    child->setViewRect(childView);
    parent->setViewRect(mapping->toParent(childView));
    for (const Vec2& childPoint : {Vec2(200, 100), Vec2(650, 333), Vec2(1400, 900)}) {
        const Vec2 inChildWindow = child->contentLayer->convertToWorldSpace(childPoint);
        const Vec2 inParentWindow = parent->contentLayer->convertToWorldSpace(mapping->toParent(childPoint));
        expectNear(inParentWindow, inChildWindow, 0.05f);
    }
    parent->release();
    child->release();
}

}  // namespace
