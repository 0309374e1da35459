/*
 * Checks that a screen with a large picture can be opened before the picture is decoded, and that
 * the picture then appears within a few frames. The fixture writes the image and the document that
 * refers to it, and the test loads that document and pushes the screen over a running scene. The
 * texture has its full size while it is still arriving; the test waits for the decode, draws
 * frames until the arrival ends, and compares pixels on both sides of the picture's edges.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/image/DecodePool.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Scene.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenLoader.h"
#include "support/RealWindow.h"
#include "support/ScreenResources.h"
#include "widgets/StaticImages.h"

namespace {

using engine::Color3B;
using testsupport::colourIs;

const Color3B kBackground(30, 60, 90);
const Color3B kRed(255, 0, 0);

// A screen opened while another is shown: its large picture (600 x 600, more than is uploaded at
// once) is decoded while the screen is already on show, and drawn whole a few frames later.
class OpeningPictureDrawingTest : public testsupport::RealWindowTest {
  protected:
    void SetUp() override {
        RealWindowTest::SetUp();
        resources.emplace();
        resources->writeDataImage("images/big_red.png", 600, 600, 255, 0, 0);
        resources->writeDataText("opened.json", R"({
            "background_color": {"r": 30, "g": 60, "b": 90},
            "viewport": {"x": 0, "y": 0, "width": 960, "height": 640},
            "widgets": [{"widget": "image", "x": 480, "y": 320,
                         "images": [{"target_scale": 1, "image_path": "images/big_red.png"}]}]})");
    }
    void TearDown() override {
        RealWindowTest::TearDown();
        resources.reset();
    }

    // Optional so that SetUp can create the files after the window is up, and TearDown can drop
    // them after the window's own teardown.
    std::optional<testsupport::ScreenResources> resources;
};

TEST_F(OpeningPictureDrawingTest, ALargePictureOfAnOpenedScreenIsDrawnAFewFramesAfterTheScreen) {
    director()->runWithScene(engine::Scene::create());
    drawFrame();

    velnorzui::Navigate2D* screen = velnorzui::loadScreenFromFile("data/opened.json");
    ASSERT_EQ(screen->registeredWidgets.size(), 1u);
    const auto* image = dynamic_cast<velnorzui::widgets::StaticImages*>(screen->registeredWidgets[0]);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->images().size(), 1u);
    engine::Texture2D* texture = image->images()[0].sprite->getTexture();
    EXPECT_EQ(texture->getContentSize(), engine::Size(600, 600)) << "laid out by its size at once";
    EXPECT_TRUE(texture->isArriving()) << "the build did not wait for the decode";

    director()->pushScene(screen);
    // Waiting here takes the decoding time out of the count, so the limit on frames below does not
    // depend on the machine's speed.
    engine::DecodePool::getInstance()->waitUntilDecoded();
    int frames = 0;
    // The bound of 30 ends the loop if the texture never arrives, and the check after it then
    // fails.
    while (texture->isArriving() && frames < 30) {
        drawFrame();
        ++frames;
    }
    EXPECT_FALSE(texture->isArriving());
    EXPECT_LE(frames, 5) << "a few frames after it was decoded";
    drawFrame();
    EXPECT_TRUE(colourIs(pixelAt(480, 320), kRed));
    // Centred on 480 and 600 wide, the picture spans x 180 to 780, so 185 and 775 lie five points
    // inside its edges, 175 and 785 five points outside.
    EXPECT_TRUE(colourIs(pixelAt(185, 325), kRed));
    EXPECT_TRUE(colourIs(pixelAt(775, 325), kRed));
    EXPECT_TRUE(colourIs(pixelAt(175, 320), kBackground)) << "the picture's own extent, no more";
    EXPECT_TRUE(colourIs(pixelAt(785, 320), kBackground));
}

}  // namespace
