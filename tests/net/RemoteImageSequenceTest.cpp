#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/image/DecodePool.h"
#include "engine/network/CachingTransport.h"
#include "engine/network/CurlMultiTransport.h"
#include "engine/network/DiskCache.h"
#include "engine/network/HttpClient.h"
#include "engine/scene/LayerColor.h"
#include "navigation/Navigate2D.h"
#include "net/HttpFetch.h"
#include "support/NetworkScreenTest.h"
#include "support/TestImages.h"
#include "widgets/StaticImages.h"

namespace {

using engine::Rect;
using engine::Vec2;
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
        for (const char* level : {"/level1.png", "/level4.png", "/level16.png"}) {
            server.serve(level, pngOf(8, 8), "image/png");
        }
        home = runFreshScene(true);
    }

    StaticImages* placeWidget(Navigate2D* scene, const Vec2& position = Vec2(10.0f, 10.0f)) {
        StaticImages* widget = StaticImages::create({});
        widget->setPosition(position);
        velnorzui::attachWidget(widget, scene);
        return widget;
    }

    // An image sequence of three levels, 1, 4 and 16, in that order.
    StaticImages* placeLevels(const Vec2& position = Vec2(10.0f, 10.0f)) {
        StaticImages* widget = placeWidget(home, position);
        widget->addImage(server.url("/level1.png"), 1.0f);
        widget->addImage(server.url("/level4.png"), 4.0f);
        widget->addImage(server.url("/level16.png"), 16.0f);
        return widget;
    }

    void zoomTo(float zoom) { home->setViewRect(Rect(0.0f, 0.0f, 960.0f / zoom, 640.0f / zoom)); }

    // The sprite of the arrived image with this target scale; null if none has arrived.
    static engine::Sprite* spriteAt(const StaticImages* widget, float targetScale) {
        for (const velnorzui::widgets::ScaledImage& image : widget->images()) {
            if (image.targetScale == targetScale) {
                return image.sprite;
            }
        }
        return nullptr;
    }

    std::vector<int> levelHits() const {
        return {server.hits("/level1.png"), server.hits("/level4.png"), server.hits("/level16.png")};
    }

    Navigate2D* home = nullptr;
};

// Keeps every worker of the engine's decode pool busy, each inside the wanted-check of a picture
// of its own, until `release` (or the end of the scope): what is queued behind them waits.
class HeldDecoders {
  public:
    HeldDecoders() : _released(_release.get_future().share()) {
        engine::DecodePool* pool = engine::DecodePool::getInstance();
        const std::vector<std::uint8_t> file =
            encodeImage(ImageFileType::PNG, 2, 2, solidRgba(2, 2, 1, 2, 3));
        for (int worker = 0; worker < pool->threadCount(); ++worker) {
            pool->decode(
                std::vector<char>(file.begin(), file.end()), [](engine::Image*) {},
                [held = _held, released = _released] {
                    held->fetch_add(1);
                    released.wait();
                    return true;
                });
        }
        while (_held->load() < pool->threadCount()) {
            std::this_thread::yield();
        }
    }
    ~HeldDecoders() { release(); }
    HeldDecoders(const HeldDecoders&) = delete;
    HeldDecoders& operator=(const HeldDecoders&) = delete;

    void release() {
        if (!_isReleased) {
            _isReleased = true;
            _release.set_value();
        }
    }

  private:
    std::shared_ptr<std::atomic<int>> _held = std::make_shared<std::atomic<int>>(0);
    std::promise<void> _release;
    std::shared_future<void> _released;
    bool _isReleased = false;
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
    const engine::LifetimeToken::Watch watch = doomed->lifetime();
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

struct WantedLevelsCase {
    const char* name;
    float zoom;
    std::vector<int> hits;  // of the levels 1, 4 and 16
};

void PrintTo(const WantedLevelsCase& value, std::ostream* out) {
    *out << value.name;
}

class WantedLevelsTest : public RemoteImageSequenceTest,
                         public ::testing::WithParamInterface<WantedLevelsCase> {};

TEST_P(WantedLevelsTest, TheChosenLevelIsFetchedAndTheNextCloserOneOnceTheZoomIsHalfwayThere) {
    const WantedLevelsCase& wanted = GetParam();
    zoomTo(wanted.zoom);
    StaticImages* widget = placeLevels();
    EXPECT_EQ(widget->requestedLevelCount(), 0u) << "nothing is fetched before the scene meets the widget";
    int expectedImages = 0;
    for (int hits : wanted.hits) {
        expectedImages += hits;
    }
    ASSERT_TRUE(stepFramesUntil(
        [widget, expectedImages] { return static_cast<int>(widget->images().size()) == expectedImages; }));
    ASSERT_TRUE(waitForEarlierFetches());
    stepFrames(2);
    EXPECT_EQ(levelHits(), wanted.hits);
    EXPECT_EQ(widget->images().size(), static_cast<std::size_t>(expectedImages));
}

INSTANTIATE_TEST_SUITE_P(Zooms, WantedLevelsTest,
                         ::testing::Values(WantedLevelsCase{"AtTheFirstLevel", 1.0f, {1, 0, 0}},
                                           WantedLevelsCase{"BelowAllLevels", 0.5f, {1, 0, 0}},
                                           WantedLevelsCase{"HalfwayToTheMiddleLevel", 2.0f, {1, 1, 0}},
                                           WantedLevelsCase{"AtTheMiddleLevel", 4.0f, {0, 1, 0}},
                                           WantedLevelsCase{"HalfwayToTheClosestLevel", 7.5f, {0, 1, 1}},
                                           WantedLevelsCase{"CloserToTheMiddleLevel", 9.0f, {0, 1, 1}},
                                           WantedLevelsCase{"AtTheClosestLevel", 16.0f, {0, 0, 1}},
                                           WantedLevelsCase{"BeyondTheClosestLevel", 40.0f, {0, 0, 1}}),
                         [](const ::testing::TestParamInfo<WantedLevelsCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(RemoteImageSequenceTest, ZoomingInFetchesTheNextLevelAndNothingTwice) {
    StaticImages* widget = placeLevels();
    ASSERT_TRUE(stepFramesUntil([widget] { return widget->images().size() == 1; }));
    EXPECT_EQ(levelHits(), (std::vector<int>{1, 0, 0}));

    zoomTo(4.0f);
    ASSERT_TRUE(stepFramesUntil([widget] { return widget->images().size() == 2; }));
    zoomTo(8.0f);
    ASSERT_TRUE(stepFramesUntil([widget] { return widget->images().size() == 3; }));
    zoomTo(1.0f);
    stepFrames(2);
    zoomTo(16.0f);
    stepFrames(2);
    ASSERT_TRUE(waitForEarlierFetches());
    EXPECT_EQ(levelHits(), (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(widget->shownSprite(), spriteAt(widget, 16.0f));
}

TEST_F(RemoteImageSequenceTest, TheShownLevelStaysUntilTheChosenOneArrives) {
    server.hold("/level16.png");
    zoomTo(2.0f);  // on the way to level 4: levels 1 and 4 are fetched
    StaticImages* widget = placeLevels();
    ASSERT_TRUE(stepFramesUntil([widget] { return widget->images().size() == 2; }));
    ASSERT_EQ(widget->shownSprite(), spriteAt(widget, 1.0f));

    zoomTo(16.0f);  // level 4 is here, 16 is on its way
    ASSERT_TRUE(stepFramesUntil([this] { return server.hits("/level16.png") == 1; }));
    ASSERT_EQ(widget->shownSprite(), spriteAt(widget, 4.0f))
        << "the closest of the images that have arrived is shown";
    server.release("/level16.png");
    ASSERT_TRUE(stepFramesUntil([widget] { return widget->images().size() == 3; }));
    EXPECT_EQ(widget->shownSprite(), spriteAt(widget, 16.0f));
}

TEST_F(RemoteImageSequenceTest, AWidgetFarFromTheViewFetchesNothingUntilTheViewComesNear) {
    StaticImages* widget = placeLevels(Vec2(5000.0f, 300.0f));  // the near region ends at x = 1920
    stepFrames(3);
    ASSERT_TRUE(waitForEarlierFetches());
    EXPECT_EQ(widget->requestedLevelCount(), 0u);
    EXPECT_EQ(levelHits(), (std::vector<int>{0, 0, 0}));

    home->setViewRect(Rect(3500.0f, 0.0f, 960.0f, 640.0f));
    ASSERT_TRUE(stepFramesUntil([widget] { return widget->images().size() == 1; }));
    ASSERT_TRUE(waitForEarlierFetches());
    EXPECT_EQ(levelHits(), (std::vector<int>{1, 0, 0}));
}

// Near the view but off the screen a widget brings only its overview; its finer levels wait until
// it is in view, so of a picture cut into tiles only the tiles on the screen are fetched.
TEST_F(RemoteImageSequenceTest, FinerLevelsWaitUntilTheWidgetIsInView) {
    struct Case {
        const char* name;
        float zoom;
        std::vector<int> nearHits;    // levels 1, 4 and 16, the widget half a view right of the view
        std::vector<int> inViewHits;  // the same, once the view has panned onto it
    };
    const Case cases[] = {
        {"overview-chosen", 1.0f, {1, 0, 0}, {1, 0, 0}},
        {"halfway-to-the-middle-level", 2.0f, {1, 0, 0}, {1, 1, 0}},
        {"middle-level-chosen", 4.0f, {0, 0, 0}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = std::string("/") + c.name;
        const std::vector<std::string> levels = {folder + "/1.png", folder + "/4.png", folder + "/16.png"};
        for (const std::string& level : levels) {
            server.serve(level, pngOf(8, 8), "image/png");
        }
        const auto hits = [&] {
            return std::vector<int>{server.hits(levels[0]), server.hits(levels[1]), server.hits(levels[2])};
        };
        const float viewWidth = 960.0f / c.zoom;
        const float viewHeight = 640.0f / c.zoom;
        home->setViewRect(Rect(0.0f, 0.0f, viewWidth, viewHeight));
        StaticImages* widget = placeWidget(home, Vec2(viewWidth * 1.5f, viewHeight * 0.5f));
        widget->addImage(server.url(levels[0]), 1.0f);
        widget->addImage(server.url(levels[1]), 4.0f);
        widget->addImage(server.url(levels[2]), 16.0f);
        stepFrames(3);
        ASSERT_TRUE(waitForEarlierFetches());
        stepFrames(2);
        EXPECT_TRUE(widget->isNearView());
        EXPECT_FALSE(widget->isInView());
        EXPECT_EQ(hits(), c.nearHits);

        home->setViewRect(Rect(viewWidth, 0.0f, viewWidth, viewHeight));
        stepFrames(3);
        ASSERT_TRUE(waitForEarlierFetches());
        stepFrames(2);
        EXPECT_TRUE(widget->isInView());
        EXPECT_EQ(hits(), c.inViewHits);
    }
}

TEST_F(RemoteImageSequenceTest, APictureIsFetchedOnceForAllWidgetsAndNotAgainWhileItsTextureLives) {
    StaticImages* first = placeWidget(home);
    StaticImages* second = placeWidget(home, Vec2(300.0f, 10.0f));
    first->addImage(server.url("/level1.png"), 1.0f);
    second->addImage(server.url("/level1.png"), 1.0f);
    ASSERT_TRUE(stepFramesUntil([&] { return first->images().size() == 1 && second->images().size() == 1; }));
    EXPECT_EQ(server.hits("/level1.png"), 1);

    Navigate2D* other = runFreshScene(true);
    StaticImages* later = placeWidget(other);
    later->addImage(server.url("/level1.png"), 1.0f);
    stepFrames(2);
    ASSERT_EQ(later->images().size(), 1u) << "the cached texture is used at once";
    ASSERT_TRUE(waitForEarlierFetches());
    EXPECT_EQ(server.hits("/level1.png"), 1);
    EXPECT_EQ(later->images()[0].sprite->getTexture(), first->images()[0].sprite->getTexture());
}

// A fast pan: a picture still on its way when its widget goes away is not waited for; the widget
// asks again when the view comes back.
TEST_F(RemoteImageSequenceTest, AFetchOnItsWayIsDroppedWhenTheWidgetGoesAwayAndAskedForAgainOnItsReturn) {
    server.hold("/small.png");
    StaticImages* widget = placeWidget(home);
    widget->addImage(server.url("/small.png"), 1.0f);
    ASSERT_TRUE(stepFramesUntil([this] { return server.hits("/small.png") == 1; }));

    home->setViewRect(Rect(100000.0f, 0.0f, 960.0f, 640.0f));
    ASSERT_TRUE(stepFramesUntil([widget] { return widget->requestedLevelCount() == 0; }));
    EXPECT_FALSE(widget->isNearView());
    server.release("/small.png");
    ASSERT_TRUE(waitForEarlierFetches());
    stepFrames(2);
    EXPECT_TRUE(widget->images().empty()) << "the abandoned transfer brings nothing";

    home->setViewRect(Rect(0.0f, 0.0f, 960.0f, 640.0f));
    ASSERT_TRUE(stepFramesUntil([widget] { return widget->images().size() == 1; }));
    EXPECT_EQ(server.hits("/small.png"), 2);
    EXPECT_EQ(widget->shownSprite()->getOpacity(), 255);
}

// Exploring for long does not keep every level ever seen: away from the view a widget keeps only
// the coarsest level it has, and its detail comes back when it is near again.
TEST_F(RemoteImageSequenceTest, DetailGoesWithTheWidgetAwayAndComesBackWhenItIsNearAgain) {
    zoomTo(4.0f);
    StaticImages* widget = placeLevels();
    ASSERT_TRUE(stepFramesUntil([widget] { return spriteAt(widget, 4.0f) != nullptr; }));
    zoomTo(16.0f);
    ASSERT_TRUE(stepFramesUntil([widget] { return spriteAt(widget, 16.0f) != nullptr; }));
    ASSERT_TRUE(waitForEarlierFetches());
    stepFrames(2);
    ASSERT_EQ(widget->images().size(), 2u);

    home->setViewRect(Rect(100000.0f, 0.0f, 60.0f, 40.0f));
    stepFrames(2);
    ASSERT_EQ(widget->images().size(), 1u);
    EXPECT_EQ(widget->images()[0].targetScale, 4.0f);
    EXPECT_EQ(widget->shownSprite(), spriteAt(widget, 4.0f));
    EXPECT_EQ(widget->requestedLevelCount(), 1u);

    zoomTo(16.0f);
    ASSERT_TRUE(stepFramesUntil([widget] { return spriteAt(widget, 16.0f) != nullptr; }));
    EXPECT_EQ(levelHits()[1], 1) << "the kept level is not fetched again";
}

// A fast pan over pictures that have come but wait for the decoders: those whose widgets went
// away are not decoded; the bytes stay in the disk cache, so coming back fetches nothing again.
TEST_F(RemoteImageSequenceTest,
       APictureWaitingForItsDecodeIsDroppedWhenTheWidgetGoesAwayAndComesBackFromTheCache) {
    testsupport::TemporaryDirectory cacheFolder;
    engine::network::HttpClient::createInstance(std::make_unique<engine::network::CachingTransport>(
        std::make_unique<engine::network::CurlMultiTransport>(),
        std::make_unique<engine::network::DiskCache>(cacheFolder.path())));
    server.addResponseHeader("/small.png", "Cache-Control", "max-age=3600");
    engine::DecodePool* pool = engine::DecodePool::getInstance();
    const std::size_t droppedBefore = pool->droppedCount();

    auto decoders = std::make_unique<HeldDecoders>();
    StaticImages* widget = placeWidget(home);
    widget->addImage(server.url("/small.png"), 1.0f);
    ASSERT_TRUE(stepFramesUntil([this] {
        return server.hits("/small.png") == 1 &&
               engine::network::HttpClient::getInstance()->getPendingRequestCount() == 0;
    })) << "the response is handed over and its decode waits";

    home->setViewRect(Rect(100000.0f, 0.0f, 960.0f, 640.0f));
    ASSERT_TRUE(stepFramesUntil([widget] { return widget->requestedLevelCount() == 0; }));
    decoders->release();
    pool->waitUntilDecoded();
    stepFrames(4);
    EXPECT_TRUE(widget->images().empty()) << "the withdrawn picture brings nothing";
    EXPECT_EQ(pool->droppedCount(), droppedBefore + 1) << "and it was never decoded";

    home->setViewRect(Rect(0.0f, 0.0f, 960.0f, 640.0f));
    ASSERT_TRUE(stepFramesUntil([widget] { return widget->images().size() == 1; }));
    EXPECT_EQ(server.hits("/small.png"), 1) << "the level comes back from the disk cache";
    EXPECT_EQ(widget->shownSprite()->getOpacity(), 255);
}

}  // namespace

namespace {

// While its first level is on its way a remote picture's place is marked with the soft fill; the
// mark goes in the frame the picture shows.
TEST_F(RemoteImageSequenceTest, ASoftMarkShowsWhereThePictureWillBeUntilItsFirstLevelComes) {
    server.hold("/small.png");
    StaticImages* widget = placeWidget(home);
    widget->setScale(2.0f);
    widget->addImage(server.url("/small.png"), 0.5f);
    widget->addImage(server.url("/large.png"), 4.0f);
    ASSERT_TRUE(widget->placeholder().isShown());
    // At zoom 0.5 the mark is kPlaceholderPoints on the screen, centred on the widget, below it.
    const Rect bounds = widget->placeholder().layer()->getBoundingBox();
    EXPECT_NEAR(bounds.getMidX(), 0.0f, 0.01f);
    EXPECT_NEAR(bounds.getMidY(), 0.0f, 0.01f);
    EXPECT_NEAR(bounds.size.width * 2.0f * 0.5f, StaticImages::kPlaceholderPoints, 0.01f);
    EXPECT_LT(widget->placeholder().layer()->getOpacity(), 64);
    EXPECT_LT(widget->placeholder().layer()->getLocalZOrder(), 0);
    ASSERT_TRUE(stepFramesUntil([this] { return server.hits("/small.png") == 1; }));
    stepFrames(2);
    EXPECT_TRUE(widget->placeholder().isShown()) << "still on its way";
    server.release("/small.png");
    ASSERT_TRUE(stepFramesUntil([widget] { return widget->shownSprite() != nullptr; }));
    EXPECT_FALSE(widget->placeholder().isShown());
    EXPECT_EQ(widget->shownSprite()->getOpacity(), 255);
}

// A picture that cannot come is no longer on its way: its mark goes, whether the server refuses
// it or ends the answer early.
TEST_F(RemoteImageSequenceTest, TheSoftMarkGoesWhenThePictureCannotCome) {
    for (const char* path :
         {testsupport::TestHttpServer::kNotFoundPath, testsupport::TestHttpServer::kResetPath}) {
        SCOPED_TRACE(path);
        StaticImages* widget = placeWidget(home);
        widget->addImage(server.url(path), 1.0f);
        ASSERT_TRUE(widget->placeholder().isShown());
        ASSERT_TRUE(stepFramesUntil([widget] { return !widget->placeholder().isShown(); }));
        EXPECT_EQ(widget->shownSprite(), nullptr);
    }
}

// A picture already at hand is adopted before the frame is drawn: no mark is ever drawn for it.
TEST_F(RemoteImageSequenceTest, APictureAtHandShowsNoMarkInAnyDrawnFrame) {
    StaticImages* first = placeWidget(home);
    first->addImage(server.url("/large.png"), 1.0f);
    ASSERT_TRUE(stepFramesUntil([first] { return first->shownSprite() != nullptr; }));
    StaticImages* again = placeWidget(home);
    again->addImage(server.url("/large.png"), 1.0f);
    stepFrames(1);
    EXPECT_FALSE(again->placeholder().isShown());
    EXPECT_NE(again->shownSprite(), nullptr);
}

}  // namespace
