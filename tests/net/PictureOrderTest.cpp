#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "engine/network/HttpClient.h"
#include "engine/network/ScriptedHttpTransport.h"
#include "net/PicturePriority.h"
#include "net/ViewGlide.h"
#include "support/NavigationProbe.h"
#include "support/RecordingWidget.h"
#include "widgets/WidgetImageRequests.h"

namespace {

using engine::Rect;
using engine::Vec2;
using velnorzui::picturePriority;
using velnorzui::PictureStanding;

struct OrderCase {
    const char* name;
    PictureStanding first;
    PictureStanding second;
};

void PrintTo(const OrderCase& value, std::ostream* out) {
    *out << value.name;
}

class PictureStandingOrderTest : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PictureStandingOrderTest, TheFirstGoesBeforeTheSecond) {
    const OrderCase& order = GetParam();
    EXPECT_LT(picturePriority(order.first), picturePriority(order.second));
    EXPECT_GT(picturePriority(order.first), engine::network::HttpRequest::kScreenDocumentPriority);
}

INSTANTIATE_TEST_SUITE_P(
    Standings, PictureStandingOrderTest,
    ::testing::Values(OrderCase{"NearerTheCentreFirst", {0.1, 0, true}, {0.4, 0, true}},
                      OrderCase{"CoarserBeforeFinerWhereverTheyAre", {0.6, 0, true}, {0.0, 1, true}},
                      OrderCase{"FinerLevelsInTurn", {0.5, 2, true}, {0.0, 3, true}},
                      OrderCase{"InViewBeforeNearEvenWhenFiner", {0.5, 5, true}, {0.7, 0, false}},
                      OrderCase{"FarAwayDoesNotOvertakeACoarserLevel", {3.0, 0, true}, {0.0, 1, true}},
                      OrderCase{"NoPlaceCountsAsTheCentre", {-1.0, 0, true}, {0.2, 0, true}}),
    [](const ::testing::TestParamInfo<OrderCase>& standing) { return std::string(standing.param.name); });

// Pictures asked for in one frame go to the network in the order of their standing, whatever
// order the widgets asked in.
class PictureLoaderOrderTest : public testsupport::RunningProbeTest {
  protected:
    void SetUp() override {
        RunningProbeTest::SetUp();
        engine::network::HttpClient::createInstance(
            std::make_unique<engine::network::ScriptedHttpTransport>(script));
        scene->isRemote = true;
        scene->setViewRect(Rect(0.0f, 0.0f, 960.0f, 640.0f));
    }
    void TearDown() override {
        engine::network::HttpClient::destroyInstance();
        RunningProbeTest::TearDown();
    }

    testsupport::RecordingWidget* placeWidget(const Vec2& position) {
        testsupport::RecordingWidget* widget = testsupport::RecordingWidget::create();
        widget->setPosition(position);
        velnorzui::attachWidget(widget, scene);
        return widget;
    }

    static void ask(const std::string& url, testsupport::RecordingWidget* widget, int finerLevels) {
        velnorzui::requestWidgetImage(
            url, widget, [](engine::Texture2D*) {}, [] {}, finerLevels);
    }

    engine::network::TransferScript script;
};

TEST_F(PictureLoaderOrderTest, TheViewComesCoarseFromTheCentreOutThenSharpensThenTheRingAround) {
    testsupport::RecordingWidget* centre = placeWidget(Vec2(480.0f, 320.0f));
    testsupport::RecordingWidget* edge = placeWidget(Vec2(900.0f, 600.0f));
    testsupport::RecordingWidget* ring = placeWidget(Vec2(1500.0f, 320.0f));
    stepFrames(1);
    ASSERT_TRUE(centre->isInView());
    ASSERT_TRUE(edge->isInView());
    ASSERT_FALSE(ring->isInView());
    ASSERT_TRUE(ring->isNearView());

    ask("http://pictures.test/ring-coarse.png", ring, 0);
    ask("http://pictures.test/centre-fine.png", centre, 1);
    ask("http://pictures.test/edge-coarse.png", edge, 0);
    ask("http://pictures.test/centre-coarse.png", centre, 0);
    stepFrames(1);

    EXPECT_EQ(script.startedUrls(),
              (std::vector<std::string>{
                  "http://pictures.test/centre-coarse.png", "http://pictures.test/edge-coarse.png",
                  "http://pictures.test/centre-fine.png", "http://pictures.test/ring-coarse.png"}));
}

// A fast pan: what the view passes on its way is not fetched; once the glide slows down, the
// pictures still near the view go out and those left behind are dropped.
TEST_F(PictureLoaderOrderTest, PicturesWantedDuringAFastGlideWaitForItToSlowAndOnlyThoseStillNearGo) {
    testsupport::RecordingWidget* passed = placeWidget(Vec2(480.0f, 320.0f));
    testsupport::RecordingWidget* destination = placeWidget(Vec2(4.0f * 960.0f + 480.0f, 320.0f));
    stepFrames(1);
    scene->targetPosition = scene->contentLayer->getPosition() - Vec2(4.0f * 960.0f, 0.0f);
    ASSERT_TRUE(velnorzui::glidesFast(*scene));

    bool passedDropped = false;
    bool destinationDropped = false;
    velnorzui::requestWidgetImage(
        "http://pictures.test/passed.png", passed, [](engine::Texture2D*) {},
        [&passedDropped] { passedDropped = true; });
    stepFrames(2);
    EXPECT_TRUE(script.startedUrls().empty()) << "nothing goes out while the view flies by";

    bool destinationAsked = false;
    int frames = 0;
    while (velnorzui::glidesFast(*scene) && frames < 600) {
        if (destination->isNearView() && !destinationAsked) {
            // Asked for once, as a widget does when it comes near.
            velnorzui::requestWidgetImage(
                "http://pictures.test/destination.png", destination, [](engine::Texture2D*) {},
                [&destinationDropped] { destinationDropped = true; });
            destinationAsked = true;
        }
        EXPECT_TRUE(script.startedUrls().empty());
        stepFrames(1);
        ++frames;
    }
    ASSERT_FALSE(velnorzui::glidesFast(*scene));
    stepFrames(2);
    ASSERT_TRUE(destinationAsked);
    EXPECT_TRUE(passedDropped) << "the picture left behind is dropped, to be asked for again";
    EXPECT_FALSE(destinationDropped);
    EXPECT_EQ(script.startedUrls(), std::vector<std::string>{"http://pictures.test/destination.png"});
}

// A glide to a chosen view (a jump's) goes where the user wants to look: nothing waits for it.
TEST_F(PictureLoaderOrderTest, AGlideToAChosenViewLetsPicturesGoAtOnce) {
    testsupport::RecordingWidget* destination = placeWidget(Vec2(4.0f * 960.0f + 480.0f, 320.0f));
    stepFrames(1);
    scene->animateToViewRect(Rect(4.0f * 960.0f, 0.0f, 960.0f, 640.0f));
    stepFrames(1);
    ASSERT_GT(scene->viewWidthsFromCentre(destination->getPosition()), 1.0f) << "still on its way";
    EXPECT_FALSE(velnorzui::glidesFast(*scene));

    velnorzui::requestWidgetImage("http://pictures.test/destination.png", destination,
                                  [](engine::Texture2D*) {});
    stepFrames(1);
    EXPECT_EQ(script.startedUrls(), std::vector<std::string>{"http://pictures.test/destination.png"});
}

}  // namespace
