/*
 * Checks how a JSON label object becomes a widget holding one engine label, where its text lands
 * on the canvas, and which objects yield no widget. The fixture wraps the given keys in a
 * one-widget document and builds the screen without running it, so results are read from node
 * transforms and sizes, not from drawn pixels. Sizes depend on the font, so expected positions are
 * worked out from the measured label.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "engine/platform/FileUtils.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenBuilder.h"
#include "support/HeadlessDirector.h"
#include "support/ScreenResources.h"
#include "widgets/ZUILabel.h"

namespace {

using engine::Vec2;
using velnorzui::buildScreen;
using velnorzui::Navigate2D;
using velnorzui::widgets::ZUILabel;

class ZUILabelTest : public testsupport::HeadlessDirectorTest {
  protected:
    void TearDown() override {
        HeadlessDirectorTest::TearDown();
        resources.reset();
    }

    // The only label of a one-widget document, or null when none was made.
    ZUILabel* buildLabel(const std::string& keys) {
        // The keys are pasted in as raw JSON, so a test can leave one out or give it the wrong
        // type. The scene member is set even when null is returned.
        scene = buildScreen((R"({"widgets":[{"widget":"label",)" + keys + "}]}").c_str(), false);
        if (scene->registeredWidgets.size() != 1) {
            return nullptr;
        }
        return dynamic_cast<ZUILabel*>(scene->registeredWidgets[0]);
    }
    // Where a point of the engine label lies on the canvas.
    Vec2 onCanvas(const ZUILabel* widget, const Vec2& labelPoint) const {
        // Going through world space takes in the widget's position, rotation and scale, while the
        // way back into the content layer cancels the view's own transform.
        return scene->contentLayer->convertToNodeSpace(widget->getLabel()->convertToWorldSpace(labelPoint));
    }

    // Built together with the fixture, so the resources are already in place when the base set-up
    // runs.
    std::optional<testsupport::ScreenResources> resources{std::in_place};
    Navigate2D* scene = nullptr;
};

// The small tolerance absorbs the rounding of rotated and scaled coordinates.
void expectNear(const Vec2& actual, const Vec2& expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 0.01f) << what;
    EXPECT_NEAR(actual.y, expected.y, 0.01f) << what;
}

TEST_F(ZUILabelTest, LabelIsTheOnlyChildAnchoredAtItsBottomLeft) {
    ZUILabel* widget = ZUILabel::create();
    ASSERT_NE(widget, nullptr);
    ASSERT_EQ(widget->getChildrenCount(), 1u);
    EXPECT_EQ(widget->getChildren()[0], widget->getLabel());
    EXPECT_EQ(widget->getLabel()->getAnchorPoint(), Vec2(0.0f, 0.0f));
    EXPECT_EQ(widget->getLabel()->getPosition(), Vec2(0.0f, 0.0f));
    EXPECT_EQ(widget->getLabel()->getString(), "");
    EXPECT_EQ(widget->getAnchorPoint(), Vec2(0.0f, 0.0f));
    // The owner stays null because this widget was created directly and never attached to a
    // screen.
    EXPECT_EQ(widget->_ownerScene, nullptr);
}

TEST_F(ZUILabelTest, WithoutTheFontThereIsNoLabel) {
    testsupport::TemporaryDirectory empty;
    // An empty resource root takes the font away. The document below is otherwise valid, so the
    // missing font alone explains why no widget is registered.
    engine::FileUtils::getInstance()->setResourceRoot(empty.path());
    EXPECT_EQ(ZUILabel::create(), nullptr);
    Navigate2D* built = buildScreen(R"({"widgets":[{"widget":"label","text":"a","x":1,"y":2}]})", false);
    EXPECT_TRUE(built->registeredWidgets.empty());
}

TEST_F(ZUILabelTest, TextIsTakenUpToItsFirstNul) {
    struct TextCase {
        const char* name;
        const char* json;
        std::string shown;
    };
    // The escaped NUL decodes to a five-character string of which only "ab" is shown, and the
    // accented letter becomes the two UTF-8 bytes c3 a9.
    const TextCase cases[] = {
        {"Empty", R"("")", ""},
        {"Plain", R"("Web DAR app")", "Web DAR app"},
        {"EscapedNul", R"("ab\u0000cd")", "ab"},
        {"Unicode", R"("caf\u00e9")", "caf\xc3\xa9"},
    };
    for (const TextCase& textCase : cases) {
        SCOPED_TRACE(textCase.name);
        ZUILabel* widget = buildLabel(std::string(R"("x":3,"y":4,"text":)") + textCase.json);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(widget->getLabel()->getString(), textCase.shown);
        EXPECT_EQ(widget->getParent(), scene->contentLayer);
    }
    // Empty text is valid, unlike missing text: the widget exists and its label has no width.
    ZUILabel* empty = buildLabel(R"("x":3,"y":4,"text":"")");
    ASSERT_NE(empty, nullptr);
    EXPECT_FLOAT_EQ(empty->getLabel()->getContentSize().width, 0.0f);
}

TEST_F(ZUILabelTest, UnusableLabelObjectsMakeNoWidget) {
    // In turn: x as text, x missing, y null, text as a number, text missing. None of them falls
    // back to a default.
    const char* const cases[] = {
        R"("text":"a","x":"12","y":4)", R"("text":"a","y":4)", R"("text":"a","x":1,"y":null)",
        R"("text":5,"x":1,"y":4)",      R"("x":1,"y":4)",
    };
    for (const char* keys : cases) {
        EXPECT_EQ(buildLabel(keys), nullptr) << keys;
        EXPECT_TRUE(scene->contentLayer->getChildren().empty()) << keys;
    }
}

TEST_F(ZUILabelTest, RotationTurnsTheTextAboutItsBottomLeftCorner) {
    ZUILabel* widget = buildLabel(R"("text":"Turned","x":100,"y":50,"rotation":90)");
    ASSERT_NE(widget, nullptr);
    const engine::Size size = widget->getLabel()->getContentSize();
    // With zero width the end of the baseline would coincide with the corner and the rotation
    // check would prove nothing.
    ASSERT_GT(size.width, 0.0f);
    expectNear(onCanvas(widget, Vec2(0.0f, 0.0f)), Vec2(100.0f, 50.0f), "corner stays");
    // A positive rotation turns clockwise: the baseline now runs down, the top faces right.
    expectNear(onCanvas(widget, Vec2(size.width, 0.0f)), Vec2(100.0f, 50.0f - size.width), "end of baseline");
    expectNear(onCanvas(widget, Vec2(0.0f, size.height)), Vec2(100.0f + size.height, 50.0f), "top");
}

TEST_F(ZUILabelTest, MultiLineTextKeepsTheBlocksBottomLeftOnTheOrigin) {
    ZUILabel* single = buildLabel(R"("text":"one","x":0,"y":0)");
    ASSERT_NE(single, nullptr);
    const float lineHeight = single->getLabel()->getContentSize().height;

    ZUILabel* widget = buildLabel(R"("text":"one\ntwo\nthree","x":-20,"y":30,"scale":2)");
    ASSERT_NE(widget, nullptr);
    const engine::Size size = widget->getLabel()->getContentSize();
    // Three lines should be about three times as tall as one; 2.5 leaves room for the font's line
    // spacing.
    EXPECT_GT(size.height, 2.5f * lineHeight);
    // The box is in the widget's own coordinates, so neither the position nor the scale of 2 shows
    // in it.
    const engine::Rect block = widget->getLabel()->getBoundingBox();
    EXPECT_FLOAT_EQ(block.getMinX(), 0.0f);
    EXPECT_FLOAT_EQ(block.getMinY(), 0.0f);
    expectNear(onCanvas(widget, Vec2(0.0f, 0.0f)), Vec2(-20.0f, 30.0f), "bottom-left");
    // Scale doubles the offsets from the origin: a block of 50 by 30 would have its top right
    // corner at (80, 90).
    expectNear(onCanvas(widget, Vec2(size.width, size.height)),
               Vec2(-20.0f + 2.0f * size.width, 30.0f + 2.0f * size.height), "top-right, scaled");
}

// A document may hold a text far larger than any texture: it is measured, not rendered, and the
// widget is still made.
TEST_F(ZUILabelTest, TextTooLargeForATextureStillMakesAWidget) {
    std::string tall;
    for (int line = 0; line < 3000; ++line) {
        // The escaped newline is two characters in the document and one once parsed.
        tall += "line\\n";
    }
    // One text is far too wide, a single line of 100000 letters; the other is far too tall, with
    // 3000 lines.
    const std::string cases[] = {std::string(100000, 'W'), tall};
    for (const std::string& text : cases) {
        ZUILabel* widget = buildLabel(R"("x":1,"y":2,"text":")" + text + "\"");
        ASSERT_NE(widget, nullptr);
        // The tall text has 18000 characters in the document and loses one per line when parsed,
        // leaving 15000; the wide one keeps its length.
        EXPECT_EQ(widget->getLabel()->getString().size(), text.size() - (text == tall ? 3000 : 0));
        EXPECT_EQ(widget->getParent(), scene->contentLayer);
    }
}

}  // namespace
