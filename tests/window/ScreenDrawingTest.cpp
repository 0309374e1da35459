#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "navigation/Navigate2D.h"
#include "screens/ScreenLoader.h"
#include "support/RealWindow.h"
#include "support/ScreenResources.h"
#include "widgets/ZUILabel.h"

namespace {

using engine::Color3B;
using testsupport::colourIs;

const Color3B kBackground(30, 60, 90);
const Color3B kRed(255, 0, 0);
const Color3B kGreen(0, 255, 0);

// The fixture document: a red 100 x 100 picture centred on (200, 200), a green 40 x 40 one at
// scale 2 centred on (600, 400), and "Hello" with its bottom-left corner at (100, 450), shown at
// scale 1 so canvas units are window points. The toolbar takes the top of the window.
class ScreenDrawingTest : public testsupport::RealWindowTest {
  protected:
    void SetUp() override {
        RealWindowTest::SetUp();
        resources.emplace();
        resources->writeDataImage("images/red.png", 100, 100, 255, 0, 0);
        resources->writeDataImage("images/green.png", 40, 40, 0, 255, 0);
        std::ifstream fixture(std::string(VELNORZUI_TEST_FIXTURES) + "/screens/drawing.json");
        ASSERT_TRUE(fixture) << "missing fixture document";
        resources->writeDataText("drawing.json", std::string(std::istreambuf_iterator<char>(fixture), {}));
    }
    void TearDown() override {
        RealWindowTest::TearDown();
        resources.reset();
    }

    std::optional<testsupport::ScreenResources> resources;
};

TEST_F(ScreenDrawingTest, DocumentIsDrawnWithItsColourPicturesAndText) {
    velnorzui::Navigate2D* screen = velnorzui::loadScreenFromFile("data/drawing.json");
    ASSERT_EQ(screen->registeredWidgets.size(), 3u);
    director()->pushScene(screen);
    drawFrame();
    drawFrame();

    // Background where nothing is.
    EXPECT_TRUE(colourIs(pixelAt(480, 100), kBackground));
    EXPECT_TRUE(colourIs(pixelAt(900, 500), kBackground));
    EXPECT_EQ(countPixelsUnlike(kBackground, 300, 250, 500, 330), 0);

    // The red picture fills its square centred on its canvas position, and no more.
    EXPECT_TRUE(colourIs(pixelAt(200, 200), kRed));
    EXPECT_TRUE(colourIs(pixelAt(152, 152), kRed));
    EXPECT_TRUE(colourIs(pixelAt(247, 247), kRed));
    EXPECT_TRUE(colourIs(pixelAt(146, 200), kBackground));
    EXPECT_TRUE(colourIs(pixelAt(200, 254), kBackground));

    // The green one is twice its size.
    EXPECT_TRUE(colourIs(pixelAt(600, 400), kGreen));
    EXPECT_TRUE(colourIs(pixelAt(563, 363), kGreen));
    EXPECT_TRUE(colourIs(pixelAt(637, 437), kGreen));
    EXPECT_TRUE(colourIs(pixelAt(556, 400), kBackground));
    EXPECT_TRUE(colourIs(pixelAt(600, 444), kBackground));

    // The text's pixels lie inside its block, whose bottom-left corner is the label's position.
    const auto* label = dynamic_cast<velnorzui::widgets::ZUILabel*>(screen->registeredWidgets[2]);
    ASSERT_NE(label, nullptr);
    const engine::Size block = label->getLabel()->getContentSize();
    const int x1 = 100 + static_cast<int>(block.width);
    const int y1 = 450 + static_cast<int>(block.height);
    const int inside = countPixelsUnlike(kBackground, 100, 450, x1, y1, 40);
    EXPECT_GT(inside, 100) << "glyph pixels";
    const int around = countPixelsUnlike(kBackground, 80, 430, x1 + 20, y1 + 20, 40);
    EXPECT_EQ(around - inside, 0) << "nothing drawn beside the block";
}

}  // namespace
