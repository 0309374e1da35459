// The scene's widget index keeps which widgets are near the view and in it by looking only at
// the edges of what changed, and skips the near widgets when no zoom range was left and none
// follows the view. Over a table of views its answers, and who is told, must be what a direct
// look at every widget gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "support/NavigationProbe.h"
#include "support/RecordingWidget.h"

namespace {

using engine::Rect;
using engine::Vec2;
using testsupport::RecordingWidget;
using velnorzui::ZUINode;

constexpr int kColumns = 80;
constexpr int kRows = 60;
constexpr float kSpacing = 40.0f;
// Widgets that declare boundaries have one of two sets, so that a zoom can leave the range of
// some and not of others.
const std::vector<float> kBoundaries[] = {{1.7f, 3.3f}, {2.5f}};

enum class Kind { DECLARES_BOUNDARIES, WAITS_FOR_VIEW, FOLLOWS_VIEW };

struct Placed {
    RecordingWidget* widget;
    Kind kind;
    std::vector<float> boundaries;
    bool near = false;
    bool inView = false;
};

Rect grownBy(const Rect& shown, float fraction) {
    return {shown.origin.x - shown.size.width * fraction, shown.origin.y - shown.size.height * fraction,
            shown.size.width * (1.0f + 2.0f * fraction), shown.size.height * (1.0f + 2.0f * fraction)};
}

bool boundaryBetween(const std::vector<float>& boundaries, float a, float b) {
    const float low = std::min(a, b);
    const float high = std::max(a, b);
    return std::any_of(boundaries.begin(), boundaries.end(),
                       [&](float boundary) { return low < boundary && boundary <= high; });
}

// Whether some widgets follow the view: while any is near, every view change looks at the near
// widgets; without them, only a zoom that leaves a near widget's range does.
enum class Followers { SOME, NONE };

class WidgetViewIndexTest : public testsupport::RunningProbeTest,
                            public ::testing::WithParamInterface<Followers> {
  protected:
    void placeGrid() {
        const int kinds = GetParam() == Followers::SOME ? 3 : 2;
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                RecordingWidget* widget = RecordingWidget::create();
                widget->setViewNotifications(ZUINode::ViewNotifications::WhenShownCanChange);
                widget->setPosition(
                    Vec2(kSpacing * static_cast<float>(column), kSpacing * static_cast<float>(row)));
                const auto kind = static_cast<Kind>((row * kColumns + column) % kinds);
                std::vector<float> boundaries;
                if (kind == Kind::DECLARES_BOUNDARIES) {
                    boundaries = kBoundaries[row % 2];
                    widget->setZoomBoundaries(boundaries);
                } else if (kind == Kind::WAITS_FOR_VIEW) {
                    widget->setZoomBoundaries({});
                    widget->setWaitsForView(true);
                }
                velnorzui::attachWidget(widget, scene);
                _placed.push_back({widget, kind, boundaries});
            }
        }
    }

    // Checks every widget against the shown view and what it heard since the last check.
    void expectIndexMatchesTheView(const char* view, float previousZoom) {
        // What the window shows now (mid-glide the view rectangle's size follows the target zoom).
        const float zoom = scene->contentLayer->getScale();
        const Vec2 origin = scene->contentLayer->getPosition() * (-1.0f / zoom);
        const Rect shown(origin.x, origin.y, 960.0f / zoom, 640.0f / zoom);
        const Rect nearRegion = grownBy(shown, 1.0f);
        const Rect inViewRegion = grownBy(shown, 0.125f);
        std::size_t nearCount = 0;
        for (Placed& placed : _placed) {
            const Rect bounds(placed.widget->getPosition().x, placed.widget->getPosition().y, 0.0f, 0.0f);
            const bool near = bounds.intersectsRect(nearRegion);
            const bool inView = near && bounds.intersectsRect(inViewRegion);
            nearCount += near ? 1 : 0;
            ASSERT_EQ(placed.widget->isNearView(), near)
                << view << ": widget at " << bounds.origin.x << ", " << bounds.origin.y;
            ASSERT_EQ(placed.widget->isInView(), inView)
                << view << ": widget at " << bounds.origin.x << ", " << bounds.origin.y;

            bool told = near != placed.near;
            if (near && placed.near) {
                switch (placed.kind) {
                    case Kind::DECLARES_BOUNDARIES:
                        told = boundaryBetween(placed.boundaries, previousZoom, zoom);
                        break;
                    case Kind::WAITS_FOR_VIEW:
                        told = inView != placed.inView;
                        break;
                    case Kind::FOLLOWS_VIEW:
                        told = true;
                        break;
                }
            }
            ASSERT_EQ(placed.widget->zooms.size(), told ? 1u : 0u)
                << view << ": widget at " << bounds.origin.x << ", " << bounds.origin.y;
            placed.widget->zooms.clear();
            placed.near = near;
            placed.inView = inView;
        }
        EXPECT_EQ(scene->nearWidgetCount(), nearCount) << view;
    }

    std::vector<Placed> _placed;
};

struct ViewCase {
    const char* name;
    Rect view;  // of the window's proportions, so shown as it is
};

TEST_P(WidgetViewIndexTest, NearnessInViewAndWhoIsToldFollowTheViewOverATableOfViews) {
    placeGrid();
    stepScene();
    for (Placed& placed : _placed) {
        ASSERT_EQ(placed.widget->zooms.size(), 1u) << "each is told once where it stands";
        placed.widget->zooms.clear();
        placed.near = placed.widget->isNearView();
        placed.inView = placed.widget->isInView();
    }
    const ViewCase views[] = {
        {"a few units across", {3.0f, 2.0f, 960.0f, 640.0f}},
        {"half a window across and up", {483.0f, 322.0f, 960.0f, 640.0f}},
        {"a little back", {470.0f, 310.0f, 960.0f, 640.0f}},
        {"zoomed in 2x about the middle", {710.0f, 470.0f, 480.0f, 320.0f}},
        {"zoomed in to 2.7, past one set's boundary only", {770.0f, 500.0f, 960.0f / 2.7f, 640.0f / 2.7f}},
        {"zoomed in past the second boundary", {830.0f, 550.0f, 240.0f, 160.0f}},
        {"panned a little while zoomed in", {845.0f, 540.0f, 240.0f, 160.0f}},
        {"zoomed back out to 1", {500.0f, 300.0f, 960.0f, 640.0f}},
        {"zoomed out to 0.5", {100.0f, 100.0f, 1920.0f, 1280.0f}},
        {"far across the grid, no overlap", {2600.0f, 1900.0f, 960.0f, 640.0f}},
        {"off the grid altogether", {9000.0f, 9000.0f, 960.0f, 640.0f}},
        {"back at the origin", {0.0f, 0.0f, 960.0f, 640.0f}},
        {"across the grid's lower-left corner", {-700.0f, -500.0f, 960.0f, 640.0f}},
    };
    for (const ViewCase& view : views) {
        const float previousZoom = scene->contentLayer->getScale();
        scene->setViewRect(view.view);
        stepScene();
        expectIndexMatchesTheView(view.name, previousZoom);
        if (HasFatalFailure()) {
            return;
        }
    }
}

TEST_P(WidgetViewIndexTest, AGlideStepByStepKeepsTheIndexAndTheToldWidgetsExact) {
    placeGrid();
    stepScene();
    for (Placed& placed : _placed) {
        placed.widget->zooms.clear();
        placed.near = placed.widget->isNearView();
        placed.inView = placed.widget->isInView();
    }
    // A pan glide and a zoom glide about the middle of the window, checked after every frame.
    scene->targetPosition = Vec2(-700.0f, -450.0f);
    scene->zoomFocus = Vec2(480.0f, 320.0f);
    scene->targetScale = 3.6f;
    for (int frame = 0; frame < 90; ++frame) {
        const float previousZoom = scene->contentLayer->getScale();
        stepScene();
        expectIndexMatchesTheView("gliding", previousZoom);
        if (HasFatalFailure()) {
            return;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Widgets, WidgetViewIndexTest, ::testing::Values(Followers::SOME, Followers::NONE),
                         [](const ::testing::TestParamInfo<Followers>& followers) {
                             return followers.param == Followers::SOME ? "SomeFollowTheView"
                                                                       : "NoneFollowsTheView";
                         });

}  // namespace
