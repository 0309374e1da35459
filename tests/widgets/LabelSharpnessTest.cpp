// Labels on a screen stay sharp as the view zooms: once the view rests, the labels in view are
// rasterised again at the power of two of the font size nearest their size on the screen, within
// the frame's raster budget and the memory budget for such text; nothing is rasterised again while
// the view glides; zoomed out again, or out of view, the large pixels go.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/platform/BoxTextRasterizer.h"
#include "engine/platform/TextRasterizer.h"
#include "engine/renderer/RecordingRenderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Label.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenBuilder.h"
#include "support/HeadlessDirector.h"
#include "support/ScreenResources.h"
#include "widgets/ZUILabel.h"

namespace {

using engine::Label;
using engine::Rect;
using engine::Vec2;
using velnorzui::Navigate2D;
using velnorzui::widgets::ZUILabel;

// The box rasterizer's 32-pixel font: characters 16 pixels wide, one line 32 pixels high.
constexpr float kCharacterWidth = 16.0f;
constexpr float kLineHeight = 32.0f;
// What all text may hold while some of it is above the font size.
constexpr std::size_t kZoomedTextBudget = std::size_t{960} * 640 * 4 * Label::kSharpenedScreens;

struct Placed {
    std::string text;
    float x;
    float y;
    float scale = 1.0f;
};

class LabelSharpnessTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        engine::TextRasterizer::setInstance(&boxes);
        director()->setRenderer(&recorder);
    }
    void TearDown() override {
        HeadlessDirectorTest::TearDown();
        director()->setRenderer(nullptr);
        engine::TextRasterizer::setInstance(nullptr);
        resources.reset();
    }

    // A running screen of these labels, shown from the canvas origin at zoom 1 and drawn once.
    void showLabels(const std::vector<Placed>& labels) {
        std::string widgets;
        for (const Placed& placed : labels) {
            widgets += std::string(widgets.empty() ? "" : ",") + R"({"widget":"label","text":")" +
                       placed.text + R"(","x":)" + std::to_string(placed.x) + R"(,"y":)" +
                       std::to_string(placed.y) + R"(,"scale":)" + std::to_string(placed.scale) + "}";
        }
        scene = velnorzui::buildScreen(("{\"widgets\":[" + widgets + "]}").c_str(), false);
        ASSERT_EQ(scene->registeredWidgets.size(), labels.size());
        if (director()->getRunningScene() != nullptr) {
            director()->replaceScene(scene);
        } else {
            director()->runWithScene(scene);
        }
        stepFrames(2);
    }
    Label* label(std::size_t index) const {
        return static_cast<ZUILabel*>(scene->registeredWidgets.at(index))->getLabel();
    }

    // Starts a wheel-like zoom glide about a window point and steps frames until the view rests;
    // returns how many labels were rasterised again at another step in frames that moved it.
    std::uint64_t glideZoomTo(float zoom, const Vec2& focus) {
        scene->zoomFocus = focus;
        scene->targetScale = zoom;
        return stepUntilTheViewRests();
    }
    // Steps frames until the view has not moved for a few; returns how many labels were rasterised
    // again at another step in frames that moved the view by a pixel or more.
    std::uint64_t stepUntilTheViewRests() {
        std::uint64_t duringMotion = 0;
        int stillFrames = 0;
        for (int frame = 0; frame < 2000 && stillFrames < 5; ++frame) {
            const Rect before = scene->shownViewRect();
            const std::uint64_t changes = Label::getRasterStatistics().stepChanges;
            stepFrames(1);
            const Rect after = scene->shownViewRect();
            stillFrames = after == before ? stillFrames + 1 : 0;
            const float canvasMotion = std::max({std::fabs(after.origin.x - before.origin.x),
                                                 std::fabs(after.origin.y - before.origin.y),
                                                 std::fabs(after.size.width - before.size.width),
                                                 std::fabs(after.size.height - before.size.height)});
            if (canvasMotion * scene->contentLayer->getScale() >= 1.0f) {
                duringMotion += Label::getRasterStatistics().stepChanges - changes;
            }
        }
        return duringMotion;
    }
    // Shows the canvas rectangle of `zoom` whose bottom-left corner is `origin`, at once.
    void jumpTo(float zoom, const Vec2& origin = Vec2::ZERO) {
        scene->setViewRect(Rect(origin.x, origin.y, 960.0f / zoom, 640.0f / zoom));
    }
    // Frames at rest until every label that can be rasterised again has been.
    void rest(int frames = 30) { stepFrames(frames); }

    std::optional<testsupport::ScreenResources> resources{std::in_place};
    engine::BoxTextRasterizer boxes;
    engine::RecordingRenderer recorder;
    Navigate2D* scene = nullptr;
};

TEST_F(LabelSharpnessTest, ZoomingInRasterisesTheLabelsInViewAgainOnceTheViewRests) {
    // One label under the zoom's focus, one far away.
    showLabels({{"Hello", 470.0f, 315.0f}, {"Far away", 5000.0f, 5000.0f}});
    ASSERT_EQ(label(0)->getRasterStep(), 1);
    ASSERT_EQ(label(1)->getRasterStep(), 0) << "never in view";
    const engine::Texture2D* documentSize = label(0)->getTexture();

    const std::uint64_t changedWhileGliding = glideZoomTo(8.0f, Vec2(480.0f, 320.0f));
    EXPECT_EQ(changedWhileGliding, 0u) << "nothing is rasterised again while the view glides";
    rest(2);
    EXPECT_EQ(label(0)->getRasterStep(), 8);
    ASSERT_NE(label(0)->getTexture(), documentSize);
    EXPECT_EQ(label(0)->getTexture()->getPixelsWide(), 8 * static_cast<int>(5 * kCharacterWidth));
    EXPECT_EQ(label(0)->getTexture()->getPixelsHigh(), 8 * static_cast<int>(kLineHeight));
    EXPECT_EQ(label(0)->getContentSize().width, 5 * kCharacterWidth) << "the block keeps its canvas size";
    EXPECT_EQ(label(1)->getRasterStep(), 0) << "out of view, not rasterised at all";
    const std::uint64_t changes = Label::getRasterStatistics().stepChanges;
    rest();
    EXPECT_EQ(Label::getRasterStatistics().stepChanges, changes) << "at rest once, not again and again";
}

TEST_F(LabelSharpnessTest, TheStepIsThePowerOfTwoNearestTheSizeOnScreen) {
    const struct Case {
        float labelScale;
        float zoom;
        int expectedStep;
    } cases[] = {
        {1.0f, 1.0f, 1}, {1.0f, 1.3f, 1},  {1.0f, 1.5f, 2},  {1.0f, 2.5f, 2},
        {1.0f, 3.0f, 4}, {1.0f, 5.0f, 4},  {1.0f, 6.0f, 8},  {1.0f, 20.0f, 16},
        {0.5f, 4.0f, 2}, {0.25f, 2.0f, 1}, {4.0f, 4.0f, 16}, {1.0f, 0.5f, 1},
    };
    for (const Case& c : cases) {
        showLabels({{"Hi", 0.0f, 0.0f, c.labelScale}});
        jumpTo(c.zoom);
        rest(3);
        EXPECT_EQ(label(0)->getRasterStep(), c.expectedStep)
            << "label scale " << c.labelScale << " at zoom " << c.zoom;
        EXPECT_EQ(label(0)->getTexture()->getPixelsWide(),
                  c.expectedStep * static_cast<int>(2 * kCharacterWidth));
    }
}

// On a display of two device pixels per point, text at zoom 1 is drawn over twice the pixels.
TEST_F(LabelSharpnessTest, TheStepFollowsTheDisplaysPixelsNotItsPoints) {
    recorder.setPixelsPerPoint(2.0f);
    showLabels({{"Hi", 100.0f, 100.0f}});
    rest(3);
    EXPECT_EQ(label(0)->getRasterStep(), 2) << "at zoom 1";
    jumpTo(4.0f, Vec2(90.0f, 90.0f));
    rest(3);
    EXPECT_EQ(label(0)->getRasterStep(), 8) << "at zoom 4";
}

TEST_F(LabelSharpnessTest, ALongLabelIsRasterisedNoLargerThanOneFramesBudget) {
    // 60 characters: 960 x 32 pixels at the font size, 7680 x 256 (2 Mpx) at step 8.
    showLabels({{std::string(60, 'W'), 0.0f, 300.0f}});
    glideZoomTo(8.0f, Vec2(0.0f, 320.0f));
    rest();
    EXPECT_EQ(label(0)->getRasterStep(), 4);
    const engine::Texture2D* texture = label(0)->getTexture();
    EXPECT_LE(std::int64_t{texture->getPixelsWide()} * texture->getPixelsHigh(), std::int64_t{1} << 20);
}

TEST_F(LabelSharpnessTest, ZoomedInTextStaysWithinItsMemoryBudget) {
    // Forty labels on top of one another, all in view: at step 4 each holds 640 x 128 pixels
    // (320 KB), twelve megabytes together, more than the budget.
    std::vector<Placed> stacked;
    for (int index = 0; index < 40; ++index) {
        stacked.push_back({"Stacked!!!", 10.0f + static_cast<float>(index % 4), 10.0f});
    }
    showLabels(stacked);
    jumpTo(4.0f);
    rest(60);
    const Label::RasterStatistics statistics = Label::getRasterStatistics();
    EXPECT_LE(statistics.heldBytes, kZoomedTextBudget);
    EXPECT_GT(statistics.sharpenedBytes, kZoomedTextBudget / 2) << "the budget is used";
    int sharp = 0;
    for (std::size_t index = 0; index < stacked.size(); ++index) {
        EXPECT_GE(label(index)->getRasterStep(), 1) << "every label shows its text, " << index;
        sharp += label(index)->getRasterStep() == 4 ? 1 : 0;
    }
    EXPECT_GT(sharp, 0);
    EXPECT_LT(sharp, 40) << "not all of them fit";
}

TEST_F(LabelSharpnessTest, ZoomedInLabelsOutOfViewGiveTheirPixelsBackToMakeRoom) {
    // Three hundred labels of 160 x 32 pixels (6 MB), all seen from zoom 0.45.
    std::vector<Placed> grid;
    for (int row = 0; row < 15; ++row) {
        for (int column = 0; column < 20; ++column) {
            grid.push_back(
                {"Grid label", 100.0f * static_cast<float>(column), 60.0f * static_cast<float>(row)});
        }
    }
    showLabels(grid);
    jumpTo(0.45f);
    rest(10);
    ASSERT_GT(Label::getRasterStatistics().heldBytes, kZoomedTextBudget) << "kept while at the font size";

    jumpTo(8.0f, Vec2(995.0f, 415.0f));
    rest(10);
    const std::size_t zoomedIn = 7 * 20 + 10;  // row 7, column 10: the label at (1000, 420)
    EXPECT_EQ(label(zoomedIn)->getRasterStep(), 8);
    EXPECT_LE(Label::getRasterStatistics().heldBytes, kZoomedTextBudget);
    EXPECT_EQ(label(0)->getRasterStep(), 0) << "far out of view";
}

TEST_F(LabelSharpnessTest, LargePixelsGoWhenTheViewZoomsOutOrTheLabelLeavesTheView) {
    showLabels({{"Left", 100.0f, 300.0f}, {"Right", 800.0f, 300.0f}});
    jumpTo(8.0f, Vec2(90.0f, 290.0f));
    rest();
    ASSERT_EQ(label(0)->getRasterStep(), 8);
    ASSERT_EQ(label(1)->getRasterStep(), 1) << "out of view at zoom 8, as it was at zoom 1";

    // A pan at zoom 8 to the other label: rasterised first at step 1 on the way if it has to be,
    // again at step 8 once at rest; the label left behind gives its large pixels back.
    scene->animateToViewRect(Rect(790.0f, 290.0f, 120.0f, 80.0f));
    EXPECT_EQ(stepUntilTheViewRests(), 0u) << "nothing is rasterised again while the view pans";
    rest(60);
    EXPECT_EQ(label(1)->getRasterStep(), 8);
    EXPECT_EQ(label(0)->getRasterStep(), 0) << "out of view at rest, its large pixels are let go";

    jumpTo(1.0f);
    rest();
    EXPECT_EQ(label(0)->getRasterStep(), 1);
    EXPECT_EQ(label(1)->getRasterStep(), 1);
    EXPECT_EQ(Label::getRasterStatistics().sharpenedBytes, 0u) << "zoomed out, nothing above the font size";
}

}  // namespace
