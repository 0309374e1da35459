#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "navigation/Navigate2D.h"
#include "net/HttpFetch.h"
#include "support/NetworkScreenTest.h"
#include "support/TestImages.h"
#include "widgets/StaticImages.h"

namespace {

using testsupport::encodeImage;
using testsupport::ImageFileType;
using testsupport::solidRgba;
using velnorzui::Navigate2D;
using velnorzui::widgets::StaticImages;

std::string pngOf(int width, int height) {
    const std::vector<std::uint8_t> file =
        encodeImage(ImageFileType::PNG, width, height, solidRgba(width, height, 90, 90, 90));
    return {file.begin(), file.end()};
}

// The images of an image sequence on a screen that came over HTTP.
class RemoteImageSequenceTest : public testsupport::NetworkScreenTest {
  protected:
    void SetUp() override {
        NetworkScreenTest::SetUp();
        server.serve("/small.png", pngOf(20, 10), "image/png");
        server.serve("/large.png", pngOf(80, 40), "image/png");
        server.serve("/broken.png", "GIF89a but not really", "image/png");
        home = runFreshScene(true);
    }

    StaticImages* placeWidget(Navigate2D* scene) {
        StaticImages* widget = StaticImages::create({});
        velnorzui::attachWidget(widget, scene);
        return widget;
    }

    Navigate2D* home = nullptr;
};

TEST_F(RemoteImageSequenceTest, ImagesJoinInArrivalOrderAndTheFirstToArriveWinsATie) {
    StaticImages* widget = placeWidget(home);
    // Transfers overlap: holding the small image makes the large one arrive first.
    server.hold("/small.png");
    widget->addImage(server.url("/large.png"), 1.0f);
    widget->addImage(server.url("/broken.png"), 1.0f);
    widget->addImage(server.url("/small.png"), 1.0f);
    EXPECT_TRUE(widget->images().empty()) << "nothing shows while the images are on their way";
    ASSERT_TRUE(stepFramesUntil([widget] { return widget->images().size() == 1; }));
    server.release("/small.png");
    ASSERT_TRUE(stepFramesUntil([widget] { return widget->images().size() == 2; }));
    ASSERT_TRUE(waitForEarlierFetches());
    ASSERT_EQ(widget->images().size(), 2u) << "the undecodable image is left out";
    EXPECT_FLOAT_EQ(widget->images()[0].sprite->getContentSize().width, 80.0f);
    EXPECT_FLOAT_EQ(widget->images()[1].sprite->getContentSize().width, 20.0f);
    EXPECT_EQ(widget->shownSprite(), widget->images()[0].sprite);
    EXPECT_EQ(widget->shownSprite()->getOpacity(), 255);
    EXPECT_EQ(widget->images()[1].sprite->getOpacity(), 0);
}

TEST_F(RemoteImageSequenceTest, ImageArrivingWhileCoveredShowsWhenTheScreenRunsAgain) {
    StaticImages* widget = placeWidget(home);
    server.hold("/small.png");
    widget->addImage(server.url("/small.png"), 1.0f);
    ASSERT_TRUE(stepFramesUntil([this] { return server.hits("/small.png") == 1; }));
    runFreshScene(true);
    server.release("/small.png");
    ASSERT_TRUE(waitForEarlierFetches());
    EXPECT_TRUE(widget->images().empty());
    EXPECT_EQ(home->pendingResponseCount(), 1u);

    director()->popScene();
    stepFrames(2);
    ASSERT_EQ(widget->images().size(), 1u);
    EXPECT_EQ(widget->shownSprite(), widget->images()[0].sprite);
    EXPECT_EQ(widget->shownSprite()->getOpacity(), 255);
}

TEST_F(RemoteImageSequenceTest, ImageArrivingAfterTheScreenWasDestroyedTouchesNothing) {
    server.hold("/small.png");
    Navigate2D* doomed = runFreshScene(true);
    const velnorzui::LifetimeToken::Watch watch = doomed->lifetime();
    placeWidget(doomed)->addImage(server.url("/small.png"), 1.0f);
    ASSERT_TRUE(stepFramesUntil([this] { return server.hits("/small.png") == 1; }));
    director()->popScene();
    stepFrames(2);
    engine::AutoreleasePool::getInstance()->clear();
    ASSERT_TRUE(watch.expired());

    server.release("/small.png");
    ASSERT_TRUE(waitForEarlierFetches());
    stepFrames(2);
    EXPECT_EQ(home->pendingResponseCount(), 0u);
    EXPECT_EQ(server.hits("/small.png"), 1);
}

}  // namespace
