#include <gtest/gtest.h>

#include "engine/renderer/RecordingRenderer.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "support/HeadlessDirector.h"

namespace {

using engine::Label;
using engine::Size;
using engine::TextHAlignment;
using engine::TTFConfig;

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

TTFConfig font(float size = 24.0f) {
    TTFConfig config;
    config.fontFilePath = kFont;
    config.fontSize = size;
    return config;
}

class LabelTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        director()->setRenderer(&recorder);
        scene = engine::Scene::create();
        director()->runWithScene(scene);
    }
    void TearDown() override {
        director()->setRenderer(nullptr);
        HeadlessDirectorTest::TearDown();
    }
    Label* labelInScene(const std::string& text, TextHAlignment alignment = TextHAlignment::LEFT,
                        int maxLineWidth = 0) {
        Label* label = Label::createWithTTF(font(), text, alignment, maxLineWidth);
        if (label != nullptr) {
            label->setPosition(480, 320);
            scene->addChild(label);
        }
        return label;
    }

    engine::RecordingRenderer recorder;
    engine::Scene* scene = nullptr;
};

TEST_F(LabelTest, AFontThatCannotBeLoadedGivesNoLabel) {
    TTFConfig missing = font();
    missing.fontFilePath = "fonts/No Such Font.ttf";
    EXPECT_EQ(Label::createWithTTF(missing, "text"), nullptr);
    TTFConfig notAFont = font();
    notAFont.fontFilePath = "/etc/hostname";
    EXPECT_EQ(Label::createWithTTF(notAFont, "text"), nullptr);
}

TEST_F(LabelTest, ContentSizeIsTheTextBlock) {
    Label* one = labelInScene("Jump");
    Label* longer = labelInScene("Jump further");
    Label* two = labelInScene("Jump\nJump further");
    Label* three = labelInScene("a\nb\nc");
    Label* empty = labelInScene("");
    ASSERT_NE(one, nullptr);
    const Size single = one->getContentSize();
    EXPECT_GT(single.width, 0.0f);
    EXPECT_GT(single.height, 0.0f);
    EXPECT_EQ(two->getContentSize().width, longer->getContentSize().width) << "the widest line";
    const float lineSkip = two->getContentSize().height - single.height;
    EXPECT_GT(lineSkip, single.height * 0.8f);
    EXPECT_FLOAT_EQ(three->getContentSize().height, single.height + 2 * lineSkip);
    EXPECT_EQ(empty->getContentSize(), Size::ZERO);
    EXPECT_EQ(one->getAnchorPoint(), engine::Vec2::ANCHOR_MIDDLE);
}

TEST_F(LabelTest, LargerFontsGiveLargerBlocks) {
    Label* small = Label::createWithTTF(font(12), "Text");
    Label* large = Label::createWithTTF(font(48), "Text");
    ASSERT_NE(small, nullptr);
    ASSERT_NE(large, nullptr);
    EXPECT_GT(large->getContentSize().width, small->getContentSize().width * 3);
    EXPECT_GT(large->getContentSize().height, small->getContentSize().height * 3);
}

TEST_F(LabelTest, WithoutAMaximumWidthLinesBreakOnlyAtNewlines) {
    const std::string sentence = "a rather long line of text that does not wrap";
    Label* unwrapped = labelInScene(sentence);
    Label* oneLine = labelInScene("a");
    Label* wrapped = labelInScene(sentence, TextHAlignment::LEFT, 120);
    EXPECT_EQ(unwrapped->getContentSize().height, oneLine->getContentSize().height);
    EXPECT_GT(wrapped->getContentSize().height, oneLine->getContentSize().height * 2);
    EXPECT_LE(wrapped->getContentSize().width, 120.0f);
}

TEST_F(LabelTest, DrawsOneQuadTintedByColourAndOpacity) {
    Label* label = labelInScene("Hello");
    label->setColor(engine::Color3B(255, 128, 0));
    label->setOpacity(200);
    stepFrames(1);
    ASSERT_EQ(recorder.quads().size(), 1u);
    const auto& quad = recorder.quads()[0].quad;
    EXPECT_EQ(quad.bottomLeft.color, engine::Color4B(255, 128, 0, 200));
    const Size size = label->getContentSize();
    EXPECT_FLOAT_EQ(quad.bottomLeft.position.x, 480 - size.width / 2);
    EXPECT_FLOAT_EQ(quad.topRight.position.y, 320 + size.height / 2);
    EXPECT_EQ(quad.topLeft.texCoord, engine::Vec2(0, 0)) << "the image's first row is at the top";

    label->setOpacity(0);
    stepFrames(1);
    EXPECT_TRUE(recorder.quads().empty());
}

TEST_F(LabelTest, OnlyANewTextIsRasterisedAgain) {
    Label* label = labelInScene("Same");
    stepFrames(1);
    const engine::Texture2D* first = recorder.quads().at(0).texture;
    label->setString("Same");
    label->setColor(engine::Color3B(0, 0, 255));
    stepFrames(1);
    EXPECT_EQ(recorder.quads().at(0).texture, first) << "same text and a new colour keep the texture";
    EXPECT_EQ(recorder.quads().at(0).quad.topRight.color, engine::Color4B(0, 0, 255, 255));

    const float oldWidth = label->getContentSize().width;
    label->setString("Different and longer");
    stepFrames(1);
    EXPECT_GT(label->getContentSize().width, oldWidth);
    EXPECT_EQ(recorder.quads().size(), 1u);

    label->setString("");
    stepFrames(1);
    EXPECT_TRUE(recorder.quads().empty()) << "empty text draws nothing";
    EXPECT_EQ(label->getContentSize(), Size::ZERO);
}

}  // namespace
