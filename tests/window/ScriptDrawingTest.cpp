#include <gtest/gtest.h>

#include <string>

#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "support/RealWindow.h"

namespace {

using engine::Color3B;
using engine::Label;

// The program's own label font: its glyphs come first, others from the system's fonts.
const std::string kShippedFont = std::string(VELNORZUI_TEST_RESOURCES) + "/fonts/Marker Felt.ttf";
const Color3B kBlack(0, 0, 0);

class ScriptDrawingTest : public testsupport::RealWindowTest {
  protected:
    Label* labelAt(const std::string& text, float x, float y) {
        engine::TTFConfig config;
        config.fontFilePath = kShippedFont;
        config.fontSize = 48.0f;
        Label* label = Label::createWithTTF(config, text);
        EXPECT_NE(label, nullptr) << text;
        if (label != nullptr) {
            label->setPosition(x, y);
            scene->addChild(label);
        }
        return label;
    }
    // Ink pixels in the part of the label's block between the fractions [left, right) of its
    // width and [bottom, top) of its height.
    int inkIn(const Label* label, float left, float right, float bottom, float top) const {
        const engine::Rect box = label->getBoundingBox();
        const auto at = [](float from, float length, float fraction) {
            return static_cast<int>(from + length * fraction);
        };
        return countPixelsUnlike(
            kBlack, at(box.getMinX(), box.size.width, left), at(box.getMinY(), box.size.height, bottom),
            at(box.getMinX(), box.size.width, right), at(box.getMinY(), box.size.height, top), 60);
    }
    // How many separate runs of rows with ink the label's block has, top to bottom.
    int inkRunsDownward(const Label* label) const {
        const engine::Rect box = label->getBoundingBox();
        int runs = 0;
        bool inRun = false;
        for (int y = static_cast<int>(box.getMaxY()) - 1; y >= static_cast<int>(box.getMinY()); --y) {
            const bool ink = countPixelsUnlike(kBlack, static_cast<int>(box.getMinX()), y,
                                               static_cast<int>(box.getMaxX()), y + 1, 60) > 0;
            runs += ink && !inRun ? 1 : 0;
            inRun = ink;
        }
        return runs;
    }
};

TEST_F(ScriptDrawingTest, EveryScriptIsDrawnWithInkAcrossItsWholeLine) {
    // Each line is of one script the shipped font does not have; every quarter of the line must
    // carry ink, so no run of glyphs went missing.
    struct Case {
        const char* script;
        const char* text;
    };
    const Case cases[] = {
        {"Greek", "Καλημέρα κόσμε"}, {"Cyrillic", "Привет, мир"},       {"Arabic", "مرحبا بالعالم"},
        {"CJK", "你好世界漢字"},     {"mixed", "abc مرحبا 你好 Ωμέγα"},
    };
    for (const Case& line : cases) {
        scene->removeAllChildren();
        Label* label = labelAt(line.text, 480, 320);
        ASSERT_NE(label, nullptr);
        drawFrame();
        EXPECT_GT(label->getContentSize().width, 100.0f) << line.script << ": the line is measured";
        for (int quarter = 0; quarter < 4; ++quarter) {
            const float from = 0.25f * static_cast<float>(quarter);
            EXPECT_GT(inkIn(label, from, from + 0.25f, 0.0f, 1.0f), 40)
                << line.script << ": ink in quarter " << quarter;
        }
    }
}

TEST_F(ScriptDrawingTest, AnAccentTheShippedFontLacksIsDrawnAboveItsLetter) {
    // "e" is one stroke from top to bottom; "é" has its accent above it, with clear rows between.
    Label* plain = labelAt("e", 300, 320);
    Label* accented = labelAt("é", 660, 320);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(accented, nullptr);
    drawFrame();
    EXPECT_GT(accented->getContentSize().width, 5.0f) << "the accented letter takes room in the line";
    EXPECT_EQ(inkRunsDownward(plain), 1);
    EXPECT_EQ(inkRunsDownward(accented), 2) << "the accent's ink over the letter's";
}

TEST_F(ScriptDrawingTest, ACaptionKeepsItsAccentedLetter) {
    Label* withAccent = labelAt("Café coffee", 480, 450);
    Label* without = labelAt("Caf coffee", 480, 250);
    ASSERT_NE(withAccent, nullptr);
    ASSERT_NE(without, nullptr);
    drawFrame();
    EXPECT_GT(withAccent->getContentSize().width, without->getContentSize().width + 10.0f)
        << "the é is measured into the line";
    EXPECT_GT(countPixelsUnlike(kBlack, 0, 380, 960, 640, 60),
              countPixelsUnlike(kBlack, 0, 180, 960, 380, 60))
        << "and drawn";
}

}  // namespace
