// Which widgets hear of a view change: near ones when the zoom crosses one of their boundaries,
// near ones that declare no boundaries on every change, any widget when it comes within one
// window of the view, and widgets that opted in to every change on every change.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "engine/renderer/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "support/HeadlessDirector.h"
#include "support/InputInjector.h"
#include "support/NavigationProbe.h"
#include "support/RecordingWidget.h"

namespace {

using engine::Rect;
using engine::Vec2;
using testsupport::RecordingWidget;
using velnorzui::ZUINode;

// Shared by the suites below, which step the scene frame by frame and count entries in a widget's
// zooms, one for each time it is told. View changes take effect for widgets in stepScene, so a
// count is read only after a step.
class ViewNotificationTest : public testsupport::RunningProbeTest {
  protected:
    // A widget that hears only what concerns it, at `position` on the canvas.
    RecordingWidget* placeWidget(const Vec2& position, std::vector<float> boundaries = {}) {
        // A RecordingWidget starts out opted in to every change, so the economical mode has to be
        // chosen explicitly. Everything is set before the widget is attached, so the first frame
        // meets it complete.
        RecordingWidget* widget = RecordingWidget::create();
        widget->setViewNotifications(ZUINode::ViewNotifications::WhenShownCanChange);
        widget->setPosition(position);
        widget->setZoomBoundaries(std::move(boundaries));
        velnorzui::attachWidget(widget, scene);
        return widget;
    }

    // Shows the canvas from the origin at `zoom` at once.
    void zoomTo(float zoom) { scene->setViewRect(Rect(0.0f, 0.0f, 960.0f / zoom, 640.0f / zoom)); }
};

struct ZoomCrossingCase {
    const char* name;
    std::vector<float> boundaries;
    float fromZoom;
    float toZoom;
    bool told;
};

// GoogleTest finds this overload through the type's namespace and uses it to print the parameter
// in its messages.
void PrintTo(const ZoomCrossingCase& value, std::ostream* out) {
    *out << value.name;
}

class ZoomCrossingTest : public ViewNotificationTest,
                         public ::testing::WithParamInterface<ZoomCrossingCase> {};

TEST_P(ZoomCrossingTest, ANearWidgetIsToldExactlyWhenItsZoomBoundaryIsCrossed) {
    const ZoomCrossingCase& crossing = GetParam();
    // The starting zoom is set before the widget exists, so the first telling belongs to that zoom
    // and only the later change can add another. The widget at (10, 10) stays in view throughout,
    // even at zoom 20, where the window shows just 48 x 32 units, so coming near or going away
    // cannot disturb the count.
    zoomTo(crossing.fromZoom);
    RecordingWidget* widget = placeWidget(Vec2(10, 10), crossing.boundaries);
    stepScene();
    ASSERT_EQ(widget->zooms.size(), 1u) << "a widget in view is told once when the scene meets it";
    ASSERT_TRUE(widget->isNearView());

    zoomTo(crossing.toZoom);
    stepScene();
    if (crossing.told) {
        // Exactly one more, even where the zoom jumps from 1 to 20 over two boundaries: the widget
        // hears of the change, not of each boundary.
        ASSERT_EQ(widget->zooms.size(), 2u);
        EXPECT_FLOAT_EQ(widget->zooms.back(), scene->contentLayer->getScale()) << "told the current zoom";
    } else {
        EXPECT_EQ(widget->zooms.size(), 1u);
    }
}

// The boundary value counts as a place of its own: going from 2.0 to 2.5 tells the widget, and so
// does going on from 2.5 to 2.6. An empty list handed to setZoomBoundaries means that no zoom
// matters, so going from 1 to 10 is silent. ZoomReader further down, which never sets a list, is
// told of each change.
INSTANTIATE_TEST_SUITE_P(
    Boundaries, ZoomCrossingTest,
    ::testing::Values(ZoomCrossingCase{"NoBoundariesNeverTells", {}, 1.0f, 10.0f, false},
                      ZoomCrossingCase{"StayingBelowTheBoundary", {2.5f}, 1.0f, 2.0f, false},
                      ZoomCrossingCase{"CrossingUpwards", {2.5f}, 1.0f, 3.0f, true},
                      ZoomCrossingCase{"CrossingDownwards", {2.5f}, 3.0f, 2.4f, true},
                      ZoomCrossingCase{"ReachingTheBoundaryExactly", {2.5f}, 2.0f, 2.5f, true},
                      ZoomCrossingCase{"LeavingTheBoundary", {2.5f}, 2.5f, 2.6f, true},
                      ZoomCrossingCase{"StayingBetweenTwoBoundaries", {2.5f, 10.0f}, 3.0f, 9.0f, false},
                      ZoomCrossingCase{"CrossingTheSecondOfTwo", {2.5f, 10.0f}, 3.0f, 11.0f, true},
                      ZoomCrossingCase{"JumpingOverBothBoundaries", {2.5f, 10.0f}, 1.0f, 20.0f, true}),
    [](const ::testing::TestParamInfo<ZoomCrossingCase>& param) { return std::string(param.param.name); });

TEST_F(ViewNotificationTest, ZoomCrossingsOfAFarWidgetWaitUntilItComesNear) {
    RecordingWidget* far = placeWidget(Vec2(20000, 300), {1.5f});
    stepScene();
    EXPECT_FALSE(far->isNearView());
    ASSERT_EQ(far->zooms.size(), 1u) << "told once where it stands";
    // This crosses the boundary at 1.5, but the widget at x = 20000 is far outside the region, so
    // the crossing is not reported yet.
    zoomTo(2.0f);
    stepScene();
    EXPECT_EQ(far->zooms.size(), 1u) << "nothing it shows is in view";

    // The view is 480 x 320, which is zoom 2 again. The zoom does not change in this step, so it
    // is the arrival that tells the widget, and one call brings it up to date with the crossing it
    // missed.
    scene->setViewRect(Rect(19800.0f, 0.0f, 480.0f, 320.0f));
    stepScene();
    ASSERT_EQ(far->zooms.size(), 2u);
    EXPECT_FLOAT_EQ(far->zooms[1], 2.0f);
}

// Describes one move of the view and whether the widget is near before and after it. The number of
// tellings is derived from those two flags, so a new case needs no count of its own.
struct EnteringCase {
    const char* name;
    Vec2 widgetPosition;
    Rect viewAfter;
    bool nearAtFirst;
    bool nearAfter;
};

void PrintTo(const EnteringCase& value, std::ostream* out) {
    *out << value.name;
}

class EnteringTest : public ViewNotificationTest, public ::testing::WithParamInterface<EnteringCase> {};

// The view starts at (0, 0, 960, 640), so the near region is (-960, -640) to (1920, 1280).
TEST_P(EnteringTest, AWidgetIsToldWhenItComesWithinOneWindowOfTheViewAndWhenItGoesAway) {
    const EnteringCase& entering = GetParam();
    // No boundaries are given, so a change of zoom alone stays silent and only a change of
    // nearness can add to the count.
    RecordingWidget* widget = placeWidget(entering.widgetPosition);
    stepScene();
    EXPECT_EQ(widget->isNearView(), entering.nearAtFirst);
    EXPECT_EQ(widget->zooms.size(), 1u) << "told once where it stands";

    scene->setViewRect(entering.viewAfter);
    stepScene();
    EXPECT_EQ(widget->isNearView(), entering.nearAfter);
    // Told again on coming near and on going away.
    const std::size_t expected = 1u + (entering.nearAtFirst != entering.nearAfter ? 1u : 0u);
    EXPECT_EQ(widget->zooms.size(), expected);
}

// The margin around the view is one window at the current zoom. A pan by 30 moves the right edge
// of the region from 1920 to 1950 and takes in x = 1940. A view 1920 units wide has a margin of
// 1920, so the region reaches 3840 and takes in x = 3000. Going down by 100 lowers the bottom edge
// from -640 to -740, past y = -700.
INSTANTIATE_TEST_SUITE_P(
    Regions, EnteringTest,
    ::testing::Values(
        EnteringCase{"InViewStaysNearAndHearsNothingMore", Vec2(400, 300), Rect(10, 10, 960, 640), true,
                     true},
        EnteringCase{"WithinOneWindowToTheRight", Vec2(1900, 300), Rect(0, 0, 960, 640), true, true},
        EnteringCase{"JustBeyondOneWindowComesNearAfterAPan", Vec2(1940, 300), Rect(30, 0, 960, 640), false,
                     true},
        EnteringCase{"BelowComesNearAfterAPanDown", Vec2(300, -700), Rect(0, -100, 960, 640), false, true},
        EnteringCase{"FarStaysFar", Vec2(5000, 5000), Rect(100, 100, 960, 640), false, false},
        EnteringCase{"ZoomingOutBringsItNear", Vec2(3000, 300), Rect(0, 0, 1920, 1280), false, true},
        EnteringCase{"NearLeavesOnAJumpAway", Vec2(400, 300), Rect(9000, 9000, 960, 640), true, false}),
    [](const ::testing::TestParamInfo<EnteringCase>& param) { return std::string(param.param.name); });

TEST_F(ViewNotificationTest, LeavingAndComingBackTellsTheWidgetEachTime) {
    RecordingWidget* widget = placeWidget(Vec2(400, 300));
    std::vector<bool> nearWhenTold;
    stepScene();
    // Nearness is noted after each step, so the final comparison shows the order of the changes as
    // well as their number.
    nearWhenTold.push_back(widget->isNearView());
    scene->setViewRect(Rect(9000, 0, 960, 640));
    stepScene();
    nearWhenTold.push_back(widget->isNearView());
    scene->setViewRect(Rect(0, 0, 960, 640));
    stepScene();
    nearWhenTold.push_back(widget->isNearView());
    EXPECT_EQ(widget->zooms.size(), 3u);
    // The extra parentheses keep the commas inside the braces from being read as separators of
    // macro arguments.
    EXPECT_EQ(nearWhenTold, (std::vector<bool>{true, false, true}));
}

TEST_F(ViewNotificationTest, AGlideAcrossTheCanvasTellsEachWidgetAsItComesNearAndGoesAway) {
    // A row of widgets 500 units apart, panned past from left to right in small steps.
    std::vector<RecordingWidget*> row;
    for (int i = 0; i < 40; ++i) {
        row.push_back(placeWidget(Vec2(500.0f * static_cast<float>(i), 300.0f)));
    }
    stepScene();
    // A negative layer position shows canvas to the right, so at scale 1 the view heads for x =
    // 15000.
    scene->targetPosition = Vec2(-15000.0f, 0.0f);
    for (int frame = 0; frame < 200; ++frame) {
        stepScene();
    }
    // The edges come from the view actually reached, so the expectations hold even if the glide
    // ends slightly short of its goal.
    const float regionLeft = scene->getViewRect().getMinX() - 960.0f;
    const float regionRight = scene->getViewRect().getMaxX() + 960.0f;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const float x = row[i]->getPositionX();
        const bool nearAtFirst = x <= 1920.0f;
        // With the view at 15000 the region runs from 14040 to 16920. A widget at 500 was near
        // from the start and has left, which makes two tellings. One at 5000 came and went, which
        // makes three. One at 15000 came and stayed, which makes two, and one at 19000 was never
        // reached and keeps its first.
        const bool cameNear = !nearAtFirst && x <= regionRight;
        const bool wentAway = x < regionLeft;
        EXPECT_EQ(row[i]->zooms.size(), 1u + (cameNear ? 1u : 0u) + (wentAway ? 1u : 0u)) << "widget " << i;
    }
}

TEST_F(ViewNotificationTest, AWidgetWhoseContentReachesIntoTheRegionIsNear) {
    // Its origin lies two windows to the right, its picture reaches back into the near region.
    RecordingWidget* widget = placeWidget(Vec2(2400, 300));
    stepScene();
    ASSERT_FALSE(widget->isNearView());
    // Drops the telling from the first step, so that the count at the end covers only what the new
    // content causes.
    widget->zooms.clear();
    // Four bytes for each of 1200 x 10 pixels. To pass the region's edge at 1920, the picture must
    // extend at least 480 units to the left of the widget's origin at 2400. Centred there, it
    // extends 600.
    const std::vector<std::uint8_t> pixels(4 * 1200 * 10, 255);
    widget->addChild(
        engine::Sprite::createWithTexture(engine::Texture2D::createWithPixels(pixels.data(), 1200, 10)));
    // Called before the step, so that the next frame judges the widget by its new extent and not
    // by its origin alone.
    widget->contentBoundsChanged();
    stepScene();
    EXPECT_TRUE(widget->isNearView());
    EXPECT_EQ(widget->zooms.size(), 1u);
}

TEST_F(ViewNotificationTest, WidgetsThatOptInHearEveryChangeWhereverTheyAre) {
    RecordingWidget* everything = RecordingWidget::create();  // opted in to every change
    everything->setPosition(Vec2(50000, 50000));
    velnorzui::attachWidget(everything, scene);
    RecordingWidget* withCallback = placeWidget(Vec2(60000, 60000));
    stepScene();
    EXPECT_TRUE(everything->zooms.empty()) << "a new widget hears nothing while the view rests";
    // In contrast to the widget that opted in, this one was told once where it stands. That entry
    // is removed so that the list must stay empty from here on.
    withCallback->zooms.clear();

    std::vector<float> callbackZooms;
    RecordingWidget* called = RecordingWidget::create();
    called->setViewNotifications(ZUINode::ViewNotifications::WhenShownCanChange);
    called->setPosition(Vec2(70000, 70000));
    // Setting the callback is enough to hear every change, although the widget is in the
    // economical mode and far away. Its calls go to the callback, and its own zooms stay empty.
    called->_viewChangedCallback = [&callbackZooms](float zoom) { callbackZooms.push_back(zoom); };
    velnorzui::attachWidget(called, scene);

    // The goal is close but is approached in ever shorter steps, so each of the three frames still
    // moves the view.
    scene->targetPosition = Vec2(5, 0);
    for (int frame = 0; frame < 3; ++frame) {
        stepScene();
    }
    testsupport::InputInjector input;
    input.drag(Vec2(400, 300), Vec2(420, 300));
    // A lower bound, because the number of moves a drag produces is up to the injector: three from
    // the glide and at least one from the drag. The callback is then held to the same count,
    // whatever it turns out to be.
    EXPECT_GE(everything->zooms.size(), 4u) << "three gliding frames and the drag's moves";
    EXPECT_EQ(callbackZooms.size(), everything->zooms.size()) << "a callback hears every change too";
    EXPECT_TRUE(withCallback->zooms.empty()) << "away and not opted in";
    EXPECT_TRUE(called->zooms.empty());
}

// A widget as an extension might write it: it keeps the zoom it was told and declares no zoom
// boundaries, since what it does with the zoom is its own business.
class ZoomReader : public ZUINode {
  public:
    static ZoomReader* create(const Vec2& position) {
        auto* widget = new ZoomReader();
        widget->setPosition(position);
        // Hands the first reference to the engine's pool, so the caller attaches the widget to
        // keep it and has nothing to release.
        widget->autorelease();
        return widget;
    }
    void onViewChanged(float zoom) override {
        readZoom = zoom;
        ++told;
    }
    // Starts at 0, which no view has as its zoom, so a widget that was never told fails the
    // comparison instead of passing by chance.
    float readZoom = 0.0f;
    int told = 0;
};

struct ViewChangeCase {
    const char* name;
    // Sets the scene moving; the frames after it are stepped one by one.
    void (*start)(velnorzui::Navigate2D& scene);
};

void PrintTo(const ViewChangeCase& value, std::ostream* out) {
    *out << value.name;
}

class ZoomReaderTest : public ViewNotificationTest, public ::testing::WithParamInterface<ViewChangeCase> {};

TEST_P(ZoomReaderTest, AWidgetWithoutZoomBoundariesReadsTheCurrentZoomAfterEveryFrameWhileNear) {
    ZoomReader* near = ZoomReader::create(Vec2(400, 300));
    ZoomReader* far = ZoomReader::create(Vec2(40000, 300));
    velnorzui::attachWidget(near, scene);
    velnorzui::attachWidget(far, scene);
    stepScene();
    ASSERT_TRUE(near->isNearView());
    ASSERT_FALSE(far->isNearView());
    // Taken as a baseline after the first step, so the final check does not depend on how often a
    // far widget is told when it is attached.
    const int farToldAtFirst = far->told;

    GetParam().start(*scene);
    int changedFrames = 0;
    for (int frame = 0; frame < 40; ++frame) {
        const float before = scene->contentLayer->getScale();
        const Vec2 positionBefore = scene->contentLayer->getPosition();
        const int toldBefore = near->told;
        stepScene();
        const float zoom = scene->contentLayer->getScale();
        // Both scale and position are compared, since a pan leaves the zoom alone but is a view
        // change all the same. Frames after the glide has settled change neither and demand no
        // telling.
        if (zoom != before || scene->contentLayer->getPosition() != positionBefore) {
            ++changedFrames;
            EXPECT_GT(near->told, toldBefore) << "frame " << frame << ": the view moved";
        }
        // Checked in resting frames too: the zoom the widget last heard must be the one in force,
        // with no lag of a frame.
        EXPECT_FLOAT_EQ(near->readZoom, zoom) << "frame " << frame;
    }
    // Without this a case that moved nothing would pass, as the checks inside the condition would
    // never run.
    EXPECT_GT(changedFrames, 5) << "the case moves the view over several frames";
    EXPECT_EQ(far->told, farToldAtFirst) << "away from the view it hears nothing";
}

// One case changes only the zoom goal, one only the position goal, and the last takes both through
// animateToViewRect, ending at zoom 2 for a 480 x 320 rectangle. The near widget at (400, 300)
// stays in the region in each of them.
INSTANTIATE_TEST_SUITE_P(
    ViewChanges, ZoomReaderTest,
    ::testing::Values(ViewChangeCase{"ZoomGlide",
                                     [](velnorzui::Navigate2D& scene) {
                                         scene.zoomFocus = Vec2(480, 320);
                                         scene.targetScale = 1.6f;
                                     }},
                      ViewChangeCase{
                          "PanGlide",
                          [](velnorzui::Navigate2D& scene) { scene.targetPosition = Vec2(-200, 50); }},
                      ViewChangeCase{"GlideToARectangle",
                                     [](velnorzui::Navigate2D& scene) {
                                         scene.animateToViewRect(Rect(100, 100, 480, 320));
                                     }}),
    [](const ::testing::TestParamInfo<ViewChangeCase>& param) { return std::string(param.param.name); });

TEST_F(ViewNotificationTest, AWidgetThatDeclaresItsBoundariesKeepsItsEconomyWhileTheViewMoves) {
    RecordingWidget* declared = placeWidget(Vec2(400, 300), {4.0f});
    stepScene();
    ASSERT_EQ(declared->zooms.size(), 1u);
    // Zoom and position both change, but the goal of 1.6 stays below the boundary at 4 and the
    // widget stays near. ZoomReader would be told in each moving frame here.
    scene->zoomFocus = Vec2(480, 320);
    scene->targetScale = 1.6f;
    scene->targetPosition = Vec2(-100, 0);
    stepScene(40);
    EXPECT_EQ(declared->zooms.size(), 1u) << "no boundary crossed, nothing it shows changed";
}

TEST_F(ViewNotificationTest, AWidgetThatChangesManyTimesBetweenFramesIsToldOnceEachFrame) {
    RecordingWidget* changing = placeWidget(Vec2(400, 300), {4.0f});
    RecordingWidget* quiet = placeWidget(Vec2(500, 300), {4.0f});
    stepScene();
    ASSERT_EQ(changing->zooms.size(), 1u);
    for (int round = 1; round <= 3; ++round) {
        for (int change = 0; change < 5; ++change) {
            // The view rests at zoom 1, so no boundary is crossed: it is the new list that makes
            // the widget due for a telling. Five changes before a step are gathered into a single
            // one.
            changing->setZoomBoundaries({4.0f + static_cast<float>(change)});
        }
        stepScene();
        EXPECT_EQ(changing->zooms.size(), 1u + static_cast<std::size_t>(round))
            << "told once in round " << round;
    }
    EXPECT_EQ(quiet->zooms.size(), 1u) << "its neighbour changed, not it";
}

TEST_F(ViewNotificationTest, APanOverManyWidgetsTellsOnlyThoseThatComeNear) {
    // 200 x 200 widgets 100 units apart; the near region (-960, -640) to (1920, 1280) holds 20
    // columns of 13.
    constexpr int kSide = 200;
    std::vector<RecordingWidget*> widgets;
    widgets.reserve(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            widgets.push_back(
                placeWidget(Vec2(100.0f * static_cast<float>(x), 100.0f * static_cast<float>(y))));
        }
    }
    stepScene();
    // Columns at x = 0 to 1900 and rows at y = 0 to 1200 lie in the region, which makes 20 * 13 =
    // 260 of the 40000 widgets.
    EXPECT_EQ(scene->nearWidgetCount(), 20u * 13u);
    for (RecordingWidget* widget : widgets) {
        ASSERT_EQ(widget->zooms.size(), 1u) << "each is told once where it stands";
        // Empties the lists, so the sum taken below starts at 0 and what is added later comes from
        // the pan.
        widget->zooms.clear();
    }
    auto countTold = [&widgets] {
        std::size_t told = 0;
        for (const RecordingWidget* widget : widgets) {
            told += widget->zooms.size();
        }
        return told;
    };
    const std::size_t toldAtFirst = countTold();

    // 250 units to the right: two more columns come near.
    scene->targetPosition = Vec2(-250.0f, 0.0f);
    for (int frame = 0; frame < 120; ++frame) {
        stepScene();
    }
    const std::size_t newlyTold = countTold() - toldAtFirst;
    EXPECT_EQ(newlyTold, 2u * 13u);
}

}  // namespace
