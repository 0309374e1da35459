/*
 * Checks how large labels measure, what quad they draw and when their text is turned into pixels.
 * A test changes labels, steps the director by frames and reads the quads that the recording
 * renderer caught. LabelTest works with a real font file, so it mostly compares sizes with each
 * other. LazyLabelTest puts a rasterizer with fixed character boxes and line counters in its
 * place, which allows exact sizes and shows when rendering happens, how it is spread over frames
 * and which textures are given back.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/base/Director.h"
#include "engine/platform/BoxTextRasterizer.h"
#include "engine/platform/GLView.h"
#include "engine/platform/TextRasterizer.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/RecordingRenderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "support/HeadlessDirector.h"

namespace {

using engine::Label;
using engine::Size;
using engine::TextHAlignment;
using engine::TTFConfig;

// An absolute path, so tests that load the real font need it installed at this place on the
// machine.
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
        // Set before the scene runs, so that the first frame is already recorded.
        director()->setRenderer(&recorder);
        scene = engine::Scene::create();
        director()->runWithScene(scene);
    }
    void TearDown() override {
        // The recorder is a member of this fixture, so the director has to let go of it before the
        // fixture is destroyed.
        director()->setRenderer(nullptr);
        HeadlessDirectorTest::TearDown();
    }
    Label* labelInScene(const std::string& text, TextHAlignment alignment = TextHAlignment::LEFT,
                        int maxLineWidth = 0) {
        Label* label = Label::createWithTTF(font(), text, alignment, maxLineWidth);
        // A label that could not be made is passed on as null, for the test to check.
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
    // A path that normally exists on Linux but holds plain text, so this refusal is about the
    // content and not about a missing file.
    notAFont.fontFilePath = "/etc/hostname";
    EXPECT_EQ(Label::createWithTTF(notAFont, "text"), nullptr);
}

// Labels of one font look for its file once; a font of another name is looked for by its own.
TEST_F(LabelTest, EachFontIsLookedForByItsOwnName) {
    TTFConfig missing = font();
    missing.fontFilePath = "/usr/share/fonts/No Such Font.ttf";
    // In the second round both a found and a missing font have already been asked for, so an
    // answer remembered for one path and given for the other would show up.
    for (int round = 0; round < 2; ++round) {
        EXPECT_NE(Label::createWithTTF(font(), "found"), nullptr);
        EXPECT_NE(Label::createWithTTF(font(), "found again"), nullptr);
        EXPECT_EQ(Label::createWithTTF(missing, "text"), nullptr);
    }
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
    // What the second line adds to the height. A block of n lines is therefore one line high plus
    // n - 1 skips, which the three-line label confirms.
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
    // The font is four times as large; asking for three times leaves room for rounding of glyph
    // sizes.
    EXPECT_GT(large->getContentSize().width, small->getContentSize().width * 3);
    EXPECT_GT(large->getContentSize().height, small->getContentSize().height * 3);
}

TEST_F(LabelTest, WithoutAMaximumWidthLinesBreakOnlyAtNewlines) {
    const std::string sentence = "a rather long line of text that does not wrap";
    Label* unwrapped = labelInScene(sentence);
    Label* oneLine = labelInScene("a");
    Label* wrapped = labelInScene(sentence, TextHAlignment::LEFT, 120);
    EXPECT_EQ(unwrapped->getContentSize().height, oneLine->getContentSize().height);
    // More than two lines high proves real wrapping, and the next check that no line sticks out of
    // the 120 allowed.
    EXPECT_GT(wrapped->getContentSize().height, oneLine->getContentSize().height * 2);
    EXPECT_LE(wrapped->getContentSize().width, 120.0f);
}

TEST_F(LabelTest, DrawsOneQuadTintedByColourAndOpacity) {
    Label* label = labelInScene("Hello");
    label->setColor(engine::Color3B(255, 128, 0));
    label->setOpacity(200);
    stepFrames(1);
    // The recorder shows the quads of the latest frame only, which is why the count can drop to
    // zero further down.
    ASSERT_EQ(recorder.quads().size(), 1u);
    const auto& quad = recorder.quads()[0].quad;
    EXPECT_EQ(quad.bottomLeft.color, engine::Color4B(255, 128, 0, 200));
    const Size size = label->getContentSize();
    // The label sits at (480, 320) by its middle, so its edges lie half its size away.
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
    // Kept to compare identity: the same pointer in a later frame means the texture was not made
    // anew.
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

// [SECTION] Measuring first, rasterising when seen ------------------------------------------------

// Labels over the box rasterizer, whose characters are 10 x 20 pixel boxes at size 20 and which
// counts the lines it measures and renders.
class LazyLabelTest : public LabelTest {
  protected:
    void SetUp() override {
        // Installed before the base class sets up, so the box rasterizer is in place before any
        // label of the test is made.
        engine::TextRasterizer::setInstance(&boxes);
        LabelTest::SetUp();
    }
    void TearDown() override {
        LabelTest::TearDown();
        // Comes last, after the director has been torn down, because the rasterizer is a member
        // that is about to be destroyed.
        engine::TextRasterizer::setInstance(nullptr);
    }
    // With the anchor at zero, x and y are the lower left corner. The result is used without a
    // null check, so this is only for fonts the rasterizer accepts.
    Label* boxLabel(const std::string& text, float x, float y, float size = 20.0f) {
        Label* label = Label::createWithTTF(font(size), text);
        label->setAnchorPoint(engine::Vec2::ZERO);
        label->setPosition(x, y);
        scene->addChild(label);
        return label;
    }

    engine::BoxTextRasterizer boxes;
};

TEST_F(LazyLabelTest, SettingTheTextMeasuresItWithoutRendering) {
    Label* label = boxLabel("abc\nde", 10, 10);
    EXPECT_EQ(label->getContentSize(), Size(30, 45)) << "three boxes wide, a line skip of 25 plus a line";
    // How often a line is measured is left open; what matters is that none has been rendered.
    EXPECT_GT(boxes.linesMeasured, 0);
    EXPECT_EQ(boxes.linesRendered, 0);
    EXPECT_TRUE(label->isWaitingToBeRasterised());
    EXPECT_EQ(label->getTexture(), nullptr);
    EXPECT_EQ(label->getBoundingBox(), engine::Rect(10, 10, 30, 45))
        << "its bounds are known before its pixels";
}

// A node that counts how often its own draw bounds are asked for: once per visit, and once more
// whenever its cached bounds were marked out of date.
class BoundsCountingNode : public engine::Node {
  public:
    // The caller owns no reference to the autoreleased node; adding it to a parent is what keeps
    // it.
    static BoundsCountingNode* create() {
        auto* node = new BoundsCountingNode();
        node->init();
        node->autorelease();
        return node;
    }
    engine::Rect getDrawBounds() const override {
        ++asked;
        return engine::Rect::ZERO;
    }
    // Mutable because getDrawBounds() is const and still has to count.
    mutable int asked = 0;
};

TEST_F(LazyLabelTest, RasterisingLeavesTheBoundsOfItsAncestorsAlone) {
    // Gathering the bounds again is what costs on a canvas of many widgets.
    BoundsCountingNode* parent = BoundsCountingNode::create();
    scene->addChild(parent);
    Label* label = Label::createWithTTF(font(20), "abc");
    label->setPosition(200, 200);
    parent->addChild(label);
    stepFrames(1);
    ASSERT_FALSE(label->isWaitingToBeRasterised());
    // The baseline is taken after the frame that made the texture, so only later requests are
    // counted.
    const int afterRasterising = parent->asked;
    stepFrames(1);
    const int oneFrame = parent->asked - afterRasterising;
    stepFrames(1);
    // Had rasterising marked the bounds out of date, the first frame would ask twice and the
    // second once: 3 in total, where 2 * 2 is expected.
    EXPECT_EQ(parent->asked - afterRasterising, 2 * oneFrame)
        << "the frame after rasterising gathers no bounds again";
}

TEST_F(LazyLabelTest, TextIsRasterisedOnceWhenItFirstComesIntoView) {
    Label* label = boxLabel("abc\nde", 5000, 10);
    stepFrames(2);
    EXPECT_EQ(boxes.linesRendered, 0) << "outside the window nothing is rendered";
    EXPECT_TRUE(recorder.quads().empty());

    label->setPosition(100, 10);
    stepFrames(1);
    // One for each line of the text, so the count would reach 4 if the label were rendered a
    // second time.
    EXPECT_EQ(boxes.linesRendered, 2);
    ASSERT_EQ(recorder.quads().size(), 1u);
    const engine::Texture2D* texture = recorder.quads()[0].texture;
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getContentSize(), label->getContentSize());
    EXPECT_FALSE(label->isWaitingToBeRasterised());

    stepFrames(3);
    EXPECT_EQ(boxes.linesRendered, 2) << "drawn again from the same pixels";
    EXPECT_EQ(recorder.quads().at(0).texture, texture);
}

TEST_F(LazyLabelTest, ANewTextIsMeasuredAtOnceAndRasterisedWhenNextDrawn) {
    Label* label = boxLabel("ab", 100, 10);
    stepFrames(1);
    label->setString("abcd");
    EXPECT_EQ(label->getContentSize(), Size(40, 20));
    // Still the one line of the old text: the new size is known before any new pixels exist.
    EXPECT_EQ(boxes.linesRendered, 1);
    stepFrames(1);
    EXPECT_EQ(boxes.linesRendered, 2);
    ASSERT_EQ(recorder.quads().size(), 1u);
    EXPECT_EQ(recorder.quads()[0].texture->getPixelsWide(), 40);
}

TEST_F(LazyLabelTest, LabelsComingIntoViewTogetherAreRasterisedOverSeveralFrames) {
    // Each label is 2000 x 400 pixels; a frame makes a million or so pixels of text at most.
    constexpr int kLabels = 12;
    for (int i = 0; i < kLabels; ++i) {
        // At size 400 a character is 200 x 400, so ten make 800,000 pixels. Scaled by 0.03 the
        // label covers only 60 x 12, and twelve of them 70 apart fit side by side.
        Label* label = boxLabel(std::string(10, 'x'), static_cast<float>(i * 70), 0, 400.0f);
        label->setScale(0.03f);
    }
    std::vector<std::size_t> drawnPerFrame;
    // Stops once every label is drawn. Twelve frames are enough at the worst, since each frame
    // makes at least one.
    for (int frame = 0; frame < kLabels && (drawnPerFrame.empty() || drawnPerFrame.back() < kLabels);
         ++frame) {
        stepFrames(1);
        drawnPerFrame.push_back(recorder.quads().size());
    }
    ASSERT_FALSE(drawnPerFrame.empty());
    EXPECT_GE(drawnPerFrame.front(), 1u) << "a frame always makes at least one label";
    EXPECT_LT(drawnPerFrame.front(), static_cast<std::size_t>(kLabels)) << "not all in one frame";
    EXPECT_EQ(drawnPerFrame.back(), static_cast<std::size_t>(kLabels)) << "all of them after a few frames";
    for (std::size_t frame = 1; frame < drawnPerFrame.size(); ++frame) {
        EXPECT_GT(drawnPerFrame[frame], drawnPerFrame[frame - 1])
            << "each frame adds labels, frame " << frame;
    }
}

TEST_F(LazyLabelTest, LabelsInViewKeepTheirPixelsEvenBeyondTheBudget) {
    constexpr std::size_t kLabelBytes = 2000u * 400u * 4u;
    // Eight more than the budget holds in whole labels, so keeping them all really goes beyond it.
    const int count = static_cast<int>(Label::kKeptTextureBytes / kLabelBytes) + 8;
    std::vector<Label*> labels;
    for (int i = 0; i < count; ++i) {
        // Rows of 14, with steps of 65 and 30 around labels of 60 x 12, so none overlap. Label 15,
        // for example, goes to (65, 30).
        labels.push_back(
            boxLabel(std::string(10, 'x'), static_cast<float>(i % 14) * 65, (i / 14) * 30.0f, 400.0f));
        labels.back()->setScale(0.03f);
    }
    // The labels drawn last come into view first, so those drawn first are rasterised after them.
    for (int i = 0; i < count / 2; ++i) {
        labels[static_cast<std::size_t>(i)]->setVisible(false);
    }
    stepFrames(count);
    for (Label* label : labels) {
        label->setVisible(true);
    }
    // More frames than are needed to rasterise the rest. A label that lost its pixels while in
    // view would be rendered again in this time and push the line count above the number of
    // labels.
    stepFrames(count * 2);
    EXPECT_EQ(recorder.quads().size(), static_cast<std::size_t>(count));
    EXPECT_EQ(boxes.linesRendered, count) << "each rasterised once: what is seen is never given back";
}

TEST_F(LazyLabelTest, ANewDirectorsFirstFrameHasTheWholeBudget) {
    for (int i = 0; i < 6; ++i) {
        boxLabel(std::string(10, 'x'), static_cast<float>(i * 70), 0, 400.0f)->setScale(0.03f);
    }
    stepFrames(1);
    // Fewer than six drawn proves that the budget ran out in this frame, without which the rest of
    // the test would show nothing.
    ASSERT_LT(recorder.quads().size(), 6u) << "the first director's frame spent its budget";

    director()->setRenderer(nullptr);
    engine::Director::destroyInstance();
    director()->setOpenGLView(engine::GLView::createHeadless());
    director()->setRenderer(&recorder);
    // The scene pointer has to be replaced too, because boxLabel adds to it and the old scene
    // belonged to the destroyed director.
    scene = engine::Scene::create();
    director()->runWithScene(scene);
    // Together within one frame's budget, but not on top of what the old director's frame spent.
    boxLabel(std::string(15, 'x'), 0, 0, 200.0f)->setScale(0.06f);
    // Each is 1500 x 200, so the two need 600,000 pixels, less than the million or so that one
    // frame allows.
    boxLabel(std::string(15, 'x'), 100, 0, 200.0f)->setScale(0.06f);
    // This frame may carry the same number as the old director's, so a budget tracked by frame
    // number alone would look already spent.
    stepFrames(1);
    EXPECT_EQ(recorder.quads().size(), 2u) << "frame numbers start again, budgets do not carry over";
}

TEST_F(LazyLabelTest, PixelsBeyondTheBudgetAreGivenBackByLabelsOutOfViewFirst) {
    // 2000 x 400 pixels of RGBA each; more of them than the budget holds, shown one at a time.
    constexpr std::size_t kLabelBytes = 2000u * 400u * 4u;
    const int count = static_cast<int>(Label::kKeptTextureBytes / kLabelBytes) + 8;
    std::vector<Label*> labels;
    for (int i = 0; i < count; ++i) {
        labels.push_back(boxLabel(std::string(10, 'x'), 5000, 0, 400.0f));
        labels.back()->setScale(0.03f);
    }
    for (Label* label : labels) {
        label->setPosition(100, 100);
        stepFrames(1);
        ASSERT_EQ(recorder.quads().size(), 1u);
        // Moved out again before the next label is shown, so that its texture may be given back
        // when room is needed.
        label->setPosition(5000, 0);
    }
    std::size_t kept = 0;
    for (const Label* label : labels) {
        kept += label->getTexture() != nullptr ? kLabelBytes : 0;
    }
    EXPECT_LE(kept, Label::kKeptTextureBytes);
    // Textures go in whole labels, so stopping as soon as the rest fits leaves less than one
    // label's worth of the budget unused.
    EXPECT_GE(kept, Label::kKeptTextureBytes - kLabelBytes) << "no more given back than needed";
    EXPECT_TRUE(labels.front()->isWaitingToBeRasterised()) << "the longest rasterised went first";
    EXPECT_NE(labels.back()->getTexture(), nullptr);

    const int rendered = boxes.linesRendered;
    labels.front()->setPosition(100, 100);
    stepFrames(1);
    EXPECT_EQ(boxes.linesRendered, rendered + 1) << "shown again, rasterised again";
    EXPECT_EQ(recorder.quads().size(), 1u);
    // The size comes from measuring, so losing and remaking the pixels does not touch it.
    EXPECT_EQ(labels.front()->getContentSize(), Size(2000, 400)) << "the size never changes";
}

TEST_F(LazyLabelTest, TextShownSmallerThanAPointIsNotRasterisedUntilItGrows) {
    Label* label = boxLabel("abc", 100, 100);
    label->setScale(0.04f);  // a 20 pixel line drawn 0.8 points high
    stepFrames(2);
    EXPECT_EQ(boxes.linesRendered, 0);
    EXPECT_TRUE(recorder.quads().empty());
    // The line is now 2 points high, which is enough to be worth rendering.
    label->setScale(0.1f);
    stepFrames(1);
    EXPECT_EQ(boxes.linesRendered, 1);
    EXPECT_EQ(recorder.quads().size(), 1u);
}

TEST_F(LazyLabelTest, ABlockTooLargeForATextureIsMeasuredAndNeverRendered) {
    // With a limit of 8192 this is 820 characters, or 8200 pixels: just too wide.
    const std::string wide(static_cast<std::size_t>(engine::Image::maxImageDimension() / 10 + 1), 'x');
    const std::string tall = [] {
        std::string text = "x";
        // With the same limit 328 more lines are added, giving 328 * 25 + 20 = 8220 pixels: just
        // too high.
        for (int line = 0; line < engine::Image::maxImageDimension() / 25 + 1; ++line) {
            text += "\nx";
        }
        return text;
    }();
    for (const std::string& text : {wide, tall}) {
        Label* label = boxLabel(text, 0, 0);
        EXPECT_TRUE(label->getContentSize().width > engine::Image::maxImageDimension() ||
                    label->getContentSize().height > engine::Image::maxImageDimension());
        // The content size stays true to the text, but an empty draw area keeps the block from
        // being rendered.
        EXPECT_EQ(label->getDrawBounds(), engine::Rect::ZERO);
        stepFrames(1);
        EXPECT_EQ(boxes.linesRendered, 0);
        EXPECT_TRUE(recorder.quads().empty());
        // Clears the scene so that the second text is judged on its own.
        scene->removeAllChildren();
    }
}

TEST_F(LazyLabelTest, AFontTheRasterizerRefusesGivesNoLabel) {
    // Here the rasterizer itself turns the font down, so the null does not depend on whether the
    // file is installed.
    boxes.refusedPath = kFont;
    EXPECT_EQ(Label::createWithTTF(font(), "text"), nullptr);
}

}  // namespace
