/*
 * Draws text labels in a real window and judges them by the pixels read back. The fixture's
 * labelAt adds a label to the running scene, drawFrame renders it, and coverageOf or a scan of one
 * pixel row then measures where the ink landed. Pixels show the last drawn frame, so a change of
 * colour, position or text needs a drawFrame before it is measured. Between them the tests cover
 * tint and extent, the alignment of a short line, and a label that moves into view.
 */
#include <gtest/gtest.h>

#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "support/RealWindow.h"

namespace {

using engine::Color3B;
using engine::Label;
using engine::TextHAlignment;

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const Color3B kBlack(0, 0, 0);

class LabelDrawingTest : public testsupport::RealWindowTest {
  protected:
    Label* labelAt(const std::string& text, float x, float y,
                   TextHAlignment alignment = TextHAlignment::LEFT) {
        engine::TTFConfig config;
        config.fontFilePath = kFont;
        config.fontSize = 40.0f;
        Label* label = Label::createWithTTF(config, text, alignment);
        label->setPosition(x, y);
        scene->addChild(label);
        return label;
    }
    // Pixels of the label's block that carry text, and pixels around the block that are not black.
    struct Coverage {
        int inside;
        int outside;
    };
    // Counts text pixels in the bounding box, then finds stray ink by subtraction: the box grown
    // by 20 on each side minus the box itself leaves the surrounding frame. A block from x 400 to
    // 560 is thus checked from 380 to 580. Text may differ from the colour by 40, which admits
    // softened glyph edges, while the frame must be exactly black.
    Coverage coverageOf(const Label* label, const Color3B& colour) const {
        const engine::Rect box = label->getBoundingBox();
        const int x0 = static_cast<int>(box.getMinX());
        const int y0 = static_cast<int>(box.getMinY());
        const int x1 = static_cast<int>(box.getMaxX());
        const int y1 = static_cast<int>(box.getMaxY());
        int inside = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                inside += testsupport::coloursNear(pixelAt(x, y), colour, 40) ? 1 : 0;
            }
        }
        const int around = countPixelsUnlike(kBlack, x0 - 20, y0 - 20, x1 + 20, y1 + 20, 0);
        const int within = countPixelsUnlike(kBlack, x0, y0, x1, y1, 0);
        return {inside, around - within};
    }
};

TEST_F(LabelDrawingTest, TextIsDrawnInsideItsBlockInTheNodesColour) {
    Label* label = labelAt("Hello", 480, 320);
    label->setColor(Color3B(255, 0, 0));
    drawFrame();
    const Coverage red = coverageOf(label, Color3B(255, 0, 0));
    EXPECT_GT(red.inside, 200) << "glyph pixels in red";
    EXPECT_EQ(red.outside, 0) << "nothing drawn outside the block";

    label->setColor(Color3B(0, 255, 0));
    drawFrame();
    EXPECT_EQ(coverageOf(label, Color3B(0, 255, 0)).inside, red.inside) << "the same glyphs, tinted green";
}

TEST_F(LabelDrawingTest, ShortLinesFollowTheAlignment) {
    // A short first line over a long second one: where the short line's ink sits shows the alignment.
    struct Case {
        TextHAlignment alignment;
        float expectedCentre;  // of the first line's ink, as a fraction of the block width
    };
    for (const Case& alignment : {Case{TextHAlignment::LEFT, 0.0f}, Case{TextHAlignment::CENTER, 0.5f},
                                  Case{TextHAlignment::RIGHT, 1.0f}}) {
        // Without this the label of the previous alignment would stay in the scene, and its ink
        // would widen the span measured below.
        scene->removeAllChildren();
        Label* label = labelAt("I\nIIIIIIIIIIIIIIIIIIII", 480, 320, alignment.alignment);
        drawFrame();
        const engine::Rect box = label->getBoundingBox();
        const int topRow = static_cast<int>(box.getMaxY() - 20);  // through the first line
        int first = -1;
        int last = -1;
        for (int x = static_cast<int>(box.getMinX()); x < static_cast<int>(box.getMaxX()); ++x) {
            if (!testsupport::coloursNear(pixelAt(x, topRow), kBlack, 60)) {
                // The first inked column is kept once found and the last one moves on, so both
                // stay -1 when the row is empty.
                first = first < 0 ? x : first;
                last = x;
            }
        }
        ASSERT_GE(first, 0) << "the first line has ink";
        // With a block starting at 400 and 160 wide, ink from 476 to 483 has its middle at 479.5,
        // giving about 0.497, which passes for centred. The tolerance of 0.1 also covers half the
        // letter's width at the left and right edges.
        const float centre = (static_cast<float>(first + last) / 2.0f - box.getMinX()) / box.size.width;
        EXPECT_NEAR(centre, alignment.expectedCentre, 0.1f) << static_cast<int>(alignment.alignment);
    }
}

TEST_F(LabelDrawingTest, ALabelComingIntoViewIsDrawnWithItsTextInThatFrame) {
    Label* label = labelAt("Hello", 3000, 320);
    label->setColor(Color3B(255, 255, 0));
    drawFrame();
    EXPECT_TRUE(label->isWaitingToBeRasterised()) << "out of view, its text is not rasterised";
    EXPECT_EQ(countPixelsUnlike(kBlack, 0, 0, 960, 640, 0), 0);

    // A single frame follows the move, so text that appeared one frame late would fail here.
    label->setPosition(480, 320);
    drawFrame();
    EXPECT_FALSE(label->isWaitingToBeRasterised());
    EXPECT_GT(coverageOf(label, Color3B(255, 255, 0)).inside, 200)
        << "the first frame in view shows the glyphs";
}

}  // namespace
