// Zooming through a jump into a screen read from a file and back out: the file is read, and its
// model read, on a worker ahead of the tap, and the preview, the entry and the way out then need
// nothing more of the disk. A file that cannot be read shows nothing through the jump.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "engine/base/Director.h"
#include "navigation/Navigate2D.h"
#include "navigation/ScreenMapping.h"
#include "navigation/SeamlessZoom.h"
#include "screens/ScreenFilesAhead.h"
#include "screens/ScreenLoader.h"
#include "support/InputInjector.h"
#include "support/NetworkScreenTest.h"
#include "support/ScreenResources.h"
#include "support/WheelSteps.h"
#include "widgets/Jump.h"

namespace {

using engine::Rect;
using engine::Vec2;
using velnorzui::JumpPreview;
using velnorzui::Navigate2D;
using velnorzui::ScreenFilesAhead;
using velnorzui::widgets::Jump;

const Vec2 kCentre(480.0f, 320.0f);
// An eighth of the window in each direction, about its centre.
const Rect kTarget(420.0f, 280.0f, 120.0f, 80.0f);
constexpr const char* kChild = R"({"background_color": {"r": 10, "g": 20, "b": 30},
    "viewport": {"x": 0, "y": 0, "width": 3000, "height": 2000}})";

class JumpFileSeamlessZoomTest : public testsupport::NetworkScreenTest {
  protected:
    void SetUp() override {
        NetworkScreenTest::SetUp();
        resources.emplace();
        childPath = resources->writeDataText("screens/child.json", kChild);
        picture = resources->writeDataImage("images/button.png", 40, 30, 200, 100, 50);
        home = runFreshScene(false);
    }
    void TearDown() override {
        NetworkScreenTest::TearDown();
        resources.reset();
    }

    Jump* placeJump(const std::string& location, bool seamless = true, const Rect& target = kTarget) {
        Jump* jump = Jump::create();
        jump->setPosition(Vec2(target.getMidX(), target.getMidY()));
        velnorzui::attachWidget(jump, home);
        jump->setNormalImage(picture);
        jump->_targetView = target;
        jump->_seamless = seamless;
        jump->_screenCreator = [this, location]() -> engine::Scene* {
            ++plainOpens;
            return velnorzui::loadScreenFromFile(location);
        };
        jump->setTargetDocument([location] { return location; }, Jump::DocumentSource::File);
        return jump;
    }

    // As the keyboard focus coming to the jump does; true once the reading has ended.
    bool focusAndWaitForTheReading(Jump* jump, const std::string& location) {
        jump->onFocused();
        const bool readOnAWorker = ScreenFilesAhead::shared().isOnItsWay(location);
        EXPECT_TRUE(readOnAWorker) << "the focus only asks; the file is read off the main thread";
        return stepFramesUntil([location] { return !ScreenFilesAhead::shared().isOnItsWay(location); });
    }

    Navigate2D* running() const { return dynamic_cast<Navigate2D*>(director()->getRunningScene()); }

    // Wheel steps about the window's centre until `done`, each given frames to come to rest.
    bool wheelUntil(bool in, const std::function<bool()>& done, int steps = 60) {
        return testsupport::wheelUntil(input, kCentre, in, done, steps);
    }

    std::optional<testsupport::ScreenResources> resources;
    std::string childPath;
    std::string picture;
    testsupport::InputInjector input;
    Navigate2D* home = nullptr;
    int plainOpens = 0;
};

TEST_F(JumpFileSeamlessZoomTest, WheelPreviewsEntersAndLeavesTheScreenOfAFileReadAhead) {
    Jump* jump = placeJump(childPath);
    ASSERT_TRUE(focusAndWaitForTheReading(jump, childPath));
    ASSERT_NE(ScreenFilesAhead::shared().kept(childPath), nullptr);
    // From here on the screen needs nothing of its file: gone, it is still previewed and entered
    // as it was read.
    std::filesystem::remove(std::filesystem::path(resources->root()) / childPath);

    ASSERT_TRUE(wheelUntil(true, [jump] { return jump->preview() != nullptr; }));
    ASSERT_EQ(jump->preview()->state(), JumpPreview::State::Previewing);
    Navigate2D* child = jump->preview()->child();
    EXPECT_EQ(child->screenPath, childPath);
    EXPECT_FALSE(child->isRemote);
    EXPECT_EQ(child->backgroundColor.b, 30) << "built from the model read ahead";
    EXPECT_EQ(director()->getSceneStackSize(), 1u);

    ASSERT_TRUE(wheelUntil(true, [this, child] { return running() == child; }));
    EXPECT_EQ(director()->getSceneStackSize(), 2u);
    EXPECT_EQ(plainOpens, 0) << "entered by the wheel, not opened by a tap";
    const std::optional<velnorzui::ScreenMapping> mapping =
        velnorzui::ScreenMapping::between(kTarget, child->initialViewRect, director()->getVisibleSize());
    ASSERT_TRUE(mapping.has_value());
    const Rect expected = mapping->toChild(home->shownViewRect());
    EXPECT_NEAR(child->shownViewRect().origin.x, expected.origin.x, 1e-3f * expected.size.width);
    EXPECT_NEAR(child->shownViewRect().size.width, expected.size.width, 1e-3f * expected.size.width);

    ASSERT_TRUE(wheelUntil(false, [this] { return running() == home; }));
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
    ASSERT_NE(jump->preview(), nullptr);
    EXPECT_EQ(jump->preview()->state(), JumpPreview::State::Previewing);
    EXPECT_EQ(jump->preview()->child(), child);
    ASSERT_TRUE(wheelUntil(false, [jump] { return jump->preview() == nullptr; }));
    EXPECT_EQ(home->portalCount(), 0u);
}

TEST_F(JumpFileSeamlessZoomTest, ATapOpensTheFileScreenJoinedToTheJumpAndZoomingOutLeavesIt) {
    Jump* jump = placeJump(childPath);
    jump->activate();
    ASSERT_TRUE(stepFramesUntil([this] { return running() != home; }));
    Navigate2D* child = running();
    EXPECT_EQ(child->screenPath, childPath);
    EXPECT_EQ(plainOpens, 0);
    ASSERT_NE(jump->preview(), nullptr);
    EXPECT_EQ(jump->preview()->state(), JumpPreview::State::Entered);
    ASSERT_TRUE(wheelUntil(false, [this] { return running() == home; }));
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
}

TEST_F(JumpFileSeamlessZoomTest, NeighboursWhoseEdgesShowTakeNoPortalFromTheJumpZoomedInto) {
    // Three neighbours, placed first, whose targets touch the zoomed one's: at a quarter of the
    // window they are all in view too, and there are as many of them as portals.
    static_assert(Jump::kMaxPortalsPerScreen == 3);
    const Rect neighbours[] = {
        {300.0f, 280.0f, 120.0f, 80.0f}, {540.0f, 280.0f, 120.0f, 80.0f}, {420.0f, 200.0f, 120.0f, 80.0f}};
    for (const Rect& target : neighbours) {
        ASSERT_TRUE(focusAndWaitForTheReading(placeJump(childPath, true, target), childPath));
    }
    Jump* jump = placeJump(childPath);
    ASSERT_TRUE(focusAndWaitForTheReading(jump, childPath));
    ASSERT_TRUE(wheelUntil(true, [jump] { return jump->preview() != nullptr; }));
    EXPECT_LT(velnorzui::zoomOnto(kTarget, home->shownViewRect(), director()->getVisibleSize()), 0.8f)
        << "seen through from about a quarter of the window";
    Navigate2D* child = jump->preview()->child();
    ASSERT_TRUE(wheelUntil(true, [this] { return running() != home; }));
    EXPECT_EQ(running(), child) << "entered through the jump zoomed into";
}

struct NothingSeenThrough {
    const char* name;
    bool missingFile;
    bool seamless;
};

class JumpFileNothingSeenThroughTest : public JumpFileSeamlessZoomTest,
                                       public ::testing::WithParamInterface<NothingSeenThrough> {};

// A file that cannot be read, or a jump that says so, shows no screen through the jump and is
// not entered by zooming; a tap then opens the screen the plain way, as it always has.
TEST_P(JumpFileNothingSeenThroughTest, TheWheelEntersNothingAndATapOpensThePlainWay) {
    const NothingSeenThrough& tried = GetParam();
    const std::string location = tried.missingFile ? std::string("data/screens/none.json") : childPath;
    Jump* jump = placeJump(location, tried.seamless);
    ASSERT_TRUE(focusAndWaitForTheReading(jump, location));
    EXPECT_EQ(ScreenFilesAhead::shared().kept(location) != nullptr, !tried.missingFile);
    EXPECT_FALSE(wheelUntil(
        true, [this, jump] { return jump->preview() != nullptr || running() != home; }, 40));
    EXPECT_GT(velnorzui::zoomOnto(kTarget, home->shownViewRect(), director()->getVisibleSize()), 2.0f)
        << "zoomed far into the target";
    EXPECT_EQ(director()->getSceneStackSize(), 1u);
    EXPECT_EQ(home->portalCount(), 0u);

    jump->activate();
    ASSERT_TRUE(stepFramesUntil([this] { return running() != home; }));
    EXPECT_EQ(plainOpens, 1);
    EXPECT_EQ(running()->screenPath, location);
    EXPECT_EQ(jump->preview(), nullptr) << "nothing joined to the jump";
}

INSTANTIATE_TEST_SUITE_P(Cases, JumpFileNothingSeenThroughTest,
                         ::testing::Values(NothingSeenThrough{"MissingFile", true, true},
                                           NothingSeenThrough{"NotSeamless", false, false}),
                         [](const ::testing::TestParamInfo<NothingSeenThrough>& tried) {
                             return std::string(tried.param.name);
                         });

}  // namespace
