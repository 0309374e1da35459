#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/WidgetRegistration.h"
#include "engine/base/Director.h"
#include "engine/platform/Cursor.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Sprite.h"
#include "navigation/Navigate2D.h"
#include "screens/ScreenBuilder.h"
#include "support/HeadlessDirector.h"
#include "support/ScreenResources.h"
#include "widgets/StaticImages.h"
#include "widgets/ZUILabel.h"

namespace {

using engine::Color3B;
using engine::Rect;
using velnorzui::buildScreen;
using velnorzui::Navigate2D;
using velnorzui::widgets::StaticImages;
using velnorzui::widgets::ZUILabel;

const Rect kDefaultView(0.0f, 0.0f, 960.0f, 640.0f);

class ScreenBuilderTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        resources.emplace();
        resources->writeDataImage("a.png", 4, 4, 255, 0, 0);
    }
    void TearDown() override {
        HeadlessDirectorTest::TearDown();
        resources.reset();
    }

    std::optional<testsupport::ScreenResources> resources;
};

// What kind each widget of the content layer is, in child order.
std::vector<std::string> widgetKinds(const Navigate2D* scene) {
    std::vector<std::string> kinds;
    for (const engine::Node* child : scene->contentLayer->getChildren()) {
        if (dynamic_cast<const ZUILabel*>(child) != nullptr) {
            kinds.emplace_back("label");
        } else if (dynamic_cast<const StaticImages*>(child) != nullptr) {
            kinds.emplace_back("image");
        } else {
            kinds.emplace_back("other");
        }
    }
    return kinds;
}

void expectRect(const Rect& actual, const Rect& expected, const char* what) {
    EXPECT_FLOAT_EQ(actual.origin.x, expected.origin.x) << what;
    EXPECT_FLOAT_EQ(actual.origin.y, expected.origin.y) << what;
    EXPECT_FLOAT_EQ(actual.size.width, expected.size.width) << what;
    EXPECT_FLOAT_EQ(actual.size.height, expected.size.height) << what;
}

// --- The document edge cases ------------------------------------------------------------------------

struct DocumentCase {
    const char* name;
    std::string text;
    Color3B background;
    Rect initialView;
    std::optional<Rect> limit;
    std::vector<std::string> widgets;
};

const std::string kLabel = R"({"widget":"label","text":"hi","x":1,"y":2})";
const std::string kImage =
    R"({"widget":"image","x":1,"y":2,"images":[{"target_scale":1,"image_path":"a.png"}]})";

TEST_F(ScreenBuilderTest, DocumentKeysAreAppliedLeniently) {
    const DocumentCase cases[] = {
        {"Empty", "", {0, 0, 0}, kDefaultView, std::nullopt, {}},
        {"WhiteSpace", " \n\t ", {0, 0, 0}, kDefaultView, std::nullopt, {}},
        {"ArrayRoot", "[]", {0, 0, 0}, kDefaultView, std::nullopt, {}},
        {"TrailingText",
         R"({"background_color":{"r":1,"g":2,"b":3}} {})",
         {0, 0, 0},
         kDefaultView,
         std::nullopt,
         {}},
        {"Colour",
         R"({"background_color":{"r":30,"g":0,"b":255}})",
         {30, 0, 255},
         kDefaultView,
         std::nullopt,
         {}},
        {"ColourLowEightBits",
         R"({"background_color":{"r":300,"g":256,"b":4294967295}})",
         {44, 0, 255},
         kDefaultView,
         std::nullopt,
         {}},
        {"ColourWithFraction",
         R"({"background_color":{"r":255.0,"g":1,"b":1}})",
         {0, 0, 0},
         kDefaultView,
         std::nullopt,
         {}},
        {"ColourNegative",
         R"({"background_color":{"r":-1,"g":1,"b":1}})",
         {0, 0, 0},
         kDefaultView,
         std::nullopt,
         {}},
        {"ColourAbove32Bits",
         R"({"background_color":{"r":4294967296,"g":1,"b":1}})",
         {0, 0, 0},
         kDefaultView,
         std::nullopt,
         {}},
        {"ColourMissingBlue",
         R"({"background_color":{"r":1,"g":1}})",
         {0, 0, 0},
         kDefaultView,
         std::nullopt,
         {}},
        {"ColourAsString", R"({"background_color":"red"})", {0, 0, 0}, kDefaultView, std::nullopt, {}},
        {"Viewport",
         R"({"viewport":{"x":10,"y":20,"width":300,"height":200}})",
         {0, 0, 0},
         Rect(10, 20, 300, 200),
         std::nullopt,
         {}},
        {"ViewportMissingHeightLimitStillApplied",
         R"({"viewport":{"x":10,"y":20,"width":300},"viewport_limit":{"x":-5,"y":-6,"width":2000,"height":1000}})",
         {0, 0, 0},
         kDefaultView,
         Rect(-5, -6, 2000, 1000),
         {}},
        {"ViewportWidthAsString",
         R"({"viewport":{"x":10,"y":20,"width":"300","height":200}})",
         {0, 0, 0},
         kDefaultView,
         std::nullopt,
         {}},
        {"ViewportAsArray", R"({"viewport":[0,0,10,10]})", {0, 0, 0}, kDefaultView, std::nullopt, {}},
        {"ViewportBeyondFloats",
         R"({"viewport":{"x":0,"y":0,"width":1e39,"height":10}})",
         {0, 0, 0},
         kDefaultView,
         std::nullopt,
         {}},
        {"DuplicateViewportFirstWins",
         R"({"viewport":{"x":0,"y":0,"width":480,"height":320},"viewport":{"x":5,"y":5,"width":10,"height":10}})",
         {0, 0, 0},
         Rect(0, 0, 480, 320),
         std::nullopt,
         {}},
        {"LimitOfZeroWidth",
         R"({"viewport_limit":{"x":0,"y":0,"width":0,"height":10},"widgets":[)" + kLabel + "]}",
         {0, 0, 0},
         kDefaultView,
         std::nullopt,
         {"label"}},
        {"LimitOfNegativeHeight",
         R"({"viewport_limit":{"x":0,"y":0,"width":10,"height":-10}})",
         {0, 0, 0},
         kDefaultView,
         std::nullopt,
         {}},
        {"LimitBeyondFloats",
         R"({"viewport_limit":{"x":0,"y":0,"width":10,"height":-1e300}})",
         {0, 0, 0},
         kDefaultView,
         std::nullopt,
         {}},
        {"LimitMissingX",
         R"({"viewport_limit":{"y":0,"width":10,"height":10}})",
         {0, 0, 0},
         kDefaultView,
         std::nullopt,
         {}},
        {"WidgetsAsObject", R"({"widgets":{"0":)" + kLabel + "}}", {0, 0, 0}, kDefaultView, std::nullopt, {}},
        {"WidgetsInOrder",
         R"({"widgets":[)" + kImage + "," + kLabel + "," + kImage + "]}",
         {0, 0, 0},
         kDefaultView,
         std::nullopt,
         {"image", "label", "image"}},
        {"UnusableElementsSkipped",
         R"({"widgets":[5,[],{},{"widget":5},{"widget":"Label","text":"a","x":1,"y":2},)"
         R"({"widget":"label","text":"a","x":5},{"widget":"nothing","x":1,"y":1},)" +
             kLabel + "]}",
         {0, 0, 0},
         kDefaultView,
         std::nullopt,
         {"label"}},
        {"WrongKeyTypeLeavesOthers",
         R"({"background_color":[1,2,3],"widgets":[)" + kLabel + "]}",
         {0, 0, 0},
         kDefaultView,
         std::nullopt,
         {"label"}},
        {"DeeplyNestedExtraMember",
         R"({"background_color":{"r":1,"g":2,"b":3},"extra":)" + std::string(100000, '[') +
             std::string(100000, ']') + R"(,"widgets":[)" + kLabel + "]}",
         {1, 2, 3},
         kDefaultView,
         std::nullopt,
         {"label"}},
        {"UnreadableNumberGivesTheEmptyScreen",
         R"({"background_color":{"r":1,"g":2,"b":3},"widgets":[)" + kLabel +
             R"(,{"widget":"label","text":"x","x":1.00000000001e-2147483639,"y":0}]})",
         {0, 0, 0},
         kDefaultView,
         std::nullopt,
         {}},
    };
    for (const DocumentCase& documentCase : cases) {
        SCOPED_TRACE(documentCase.name);
        Navigate2D* scene = buildScreen(documentCase.text.c_str(), false);
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->backgroundColor.r, documentCase.background.r);
        EXPECT_EQ(scene->backgroundColor.g, documentCase.background.g);
        EXPECT_EQ(scene->backgroundColor.b, documentCase.background.b);
        expectRect(scene->initialViewRect, documentCase.initialView, "initial view");
        expectRect(scene->getViewRect(), documentCase.initialView, "view shown");
        ASSERT_EQ(scene->viewportLimit != nullptr, documentCase.limit.has_value());
        if (documentCase.limit) {
            expectRect(*scene->viewportLimit, *documentCase.limit, "limit");
        }
        EXPECT_EQ(widgetKinds(scene), documentCase.widgets);
        EXPECT_EQ(scene->registeredWidgets.size(), documentCase.widgets.size());
        EXPECT_FALSE(scene->isRemote);
        EXPECT_TRUE(scene->cursorEnabled);
    }
}

// --- The scene's parts ------------------------------------------------------------------------------

// Besides the content layer and the cursor, a built scene holds only its toolbar, at z-order 100.
void expectOnlyToolbarBesides(const Navigate2D* scene, std::initializer_list<const engine::Node*> known) {
    for (const engine::Node* child : scene->getChildren()) {
        if (std::find(known.begin(), known.end(), child) == known.end()) {
            EXPECT_EQ(child->getLocalZOrder(), 100);
        }
    }
}

TEST_F(ScreenBuilderTest, EmptyScreenHasTheContentLayerAndTheCursorAbove) {
    Navigate2D* scene = buildScreen("", false);
    ASSERT_FALSE(scene->getChildren().empty());
    EXPECT_EQ(scene->getChildren()[0], scene->contentLayer);
    EXPECT_EQ(scene->contentLayer->getLocalZOrder(), 0);
    ASSERT_NE(scene->cursorSprite, nullptr);
    EXPECT_EQ(scene->cursorSprite->getParent(), scene);
    EXPECT_EQ(scene->cursorSprite->getLocalZOrder(), 200);
    expectOnlyToolbarBesides(scene, {scene->contentLayer, scene->cursorSprite});
    EXPECT_TRUE(scene->cursorEnabled);
    EXPECT_FALSE(scene->isRemote);
    EXPECT_TRUE(scene->contentLayer->getChildren().empty());
}

// Pictures on the canvas are zoomed far out and need mipmaps; the cursor is drawn at its size.
TEST_F(ScreenBuilderTest, PicturesOnTheCanvasAreMipmappedAndTheCursorIsExact) {
    Navigate2D* scene = buildScreen(
        R"({"widgets":[{"widget":"image","x":10,"y":10,"images":[{"image_path":"a.png","target_scale":1}]}]})",
        false);
    ASSERT_EQ(widgetKinds(scene), std::vector<std::string>{"image"});
    const auto* images = static_cast<const StaticImages*>(scene->contentLayer->getChildren()[0]);
    ASSERT_EQ(images->getChildrenCount(), 1u);
    const auto* picture = dynamic_cast<const engine::Sprite*>(images->getChildren()[0]);
    ASSERT_NE(picture, nullptr);
    ASSERT_NE(picture->getTexture(), nullptr);
    EXPECT_EQ(picture->getTexture()->getFilter(), engine::TextureFilter::Mipmapped);
    ASSERT_NE(scene->cursorSprite, nullptr);
    EXPECT_EQ(scene->cursorSprite->getTexture()->getFilter(), engine::TextureFilter::Exact);
}

TEST_F(ScreenBuilderTest, RemoteFlagIsKeptOnTheScene) {
    Navigate2D* scene = buildScreen(("{\"widgets\":[" + kLabel + "]}").c_str(), true);
    EXPECT_TRUE(scene->isRemote);
    EXPECT_EQ(widgetKinds(scene), std::vector<std::string>{"label"});
}

TEST_F(ScreenBuilderTest, WithoutTheCursorPictureTheCursorStaysOff) {
    resources.reset();
    resources.emplace(false);
    Navigate2D* scene = buildScreen(("{\"widgets\":[" + kLabel + "]}").c_str(), false);
    EXPECT_EQ(scene->cursorSprite, nullptr);
    EXPECT_FALSE(scene->cursorEnabled);
    EXPECT_EQ(scene->getChildren()[0], scene->contentLayer);
    expectOnlyToolbarBesides(scene, {scene->contentLayer});
    EXPECT_EQ(widgetKinds(scene), std::vector<std::string>{"label"});

    // With no sprite to stand in for it, the system pointer stays visible on the screen.
    const int shown = engine::getCursorDisplayCounter();
    director()->runWithScene(scene);
    stepFrames(1);
    EXPECT_EQ(engine::getCursorDisplayCounter(), shown);
}

TEST_F(ScreenBuilderTest, RegistryIsFilledOnceWithTheFourTypes) {
    velnorzui::registerWidgetFactories();
    velnorzui::registerWidgetFactories();
    std::vector<std::string> names;
    for (const auto& entry : velnorzui::widgetFactories()) {
        names.push_back(entry.first);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"image", "jump", "label", "pyramid"}));
    buildScreen("", false);
    EXPECT_EQ(velnorzui::widgetFactories().size(), 4u);
}

TEST_F(ScreenBuilderTest, WithAnEmptyRegistryABuildMakesNoWidgets) {
    const auto registered = std::move(velnorzui::widgetFactories());
    velnorzui::widgetFactories().clear();
    Navigate2D* scene = buildScreen(("{\"widgets\":[" + kLabel + "]}").c_str(), false);
    velnorzui::widgetFactories() = registered;
    EXPECT_TRUE(scene->registeredWidgets.empty());
}

// --- Common widget keys -----------------------------------------------------------------------------

TEST_F(ScreenBuilderTest, CommonKeysPlaceScaleAndTurnTheWidgetAsWritten) {
    struct KeysCase {
        const char* name;
        const char* keys;
        float x, y, scale, rotation;
    };
    const KeysCase cases[] = {
        {"Defaults", R"("x":12.5,"y":-7)", 12.5f, -7.0f, 1.0f, 0.0f},
        {"ZeroScaleAndFullTurnPlusQuarter", R"("x":1,"y":2,"scale":0,"rotation":450)", 1.0f, 2.0f, 0.0f,
         450.0f},
        {"NegativeScale", R"("x":1,"y":2,"scale":-2.5,"rotation":-30)", 1.0f, 2.0f, -2.5f, -30.0f},
        {"MistypedScaleAndRotation", R"("x":1,"y":2,"scale":"3","rotation":[90])", 1.0f, 2.0f, 1.0f, 0.0f},
        {"ValuesBeyondFloatsIgnored", R"("x":1e39,"y":2,"scale":1e300,"rotation":-1e300)", 0.0f, 0.0f, 1.0f,
         0.0f},
    };
    for (const KeysCase& keysCase : cases) {
        SCOPED_TRACE(keysCase.name);
        const std::string text =
            std::string(R"({"widgets":[{"widget":"label","text":"a",)") + keysCase.keys + "}]}";
        Navigate2D* scene = buildScreen(text.c_str(), false);
        ASSERT_EQ(scene->registeredWidgets.size(), 1u);
        const velnorzui::ZUINode* widget = scene->registeredWidgets[0];
        EXPECT_EQ(widget->getParent(), scene->contentLayer);
        EXPECT_EQ(widget->_ownerScene, scene);
        EXPECT_EQ(widget->getLocalZOrder(), 0);
        EXPECT_FLOAT_EQ(widget->getPositionX(), keysCase.x);
        EXPECT_FLOAT_EQ(widget->getPositionY(), keysCase.y);
        EXPECT_FLOAT_EQ(widget->getScaleX(), keysCase.scale);
        EXPECT_FLOAT_EQ(widget->getScaleY(), keysCase.scale);
        EXPECT_FLOAT_EQ(widget->getRotation(), keysCase.rotation);
    }
}

TEST_F(ScreenBuilderTest, WidgetsAreRegisteredAndDrawnInArrayOrder) {
    const std::string text = R"({"widgets":[{"widget":"label","text":"first","x":0,"y":0},)"
                             R"({"widget":"label","text":"second","x":0,"y":0}]})";
    Navigate2D* scene = buildScreen(text.c_str(), false);
    ASSERT_EQ(scene->registeredWidgets.size(), 2u);
    const auto& children = scene->contentLayer->getChildren();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], scene->registeredWidgets[0]);
    EXPECT_EQ(children[1], scene->registeredWidgets[1]);
    EXPECT_LT(children[0]->getOrderOfArrival(), children[1]->getOrderOfArrival());
    EXPECT_EQ(static_cast<ZUILabel*>(children[1])->getLabel()->getString(), "second");
}

// --- Rectangles -------------------------------------------------------------------------------------

TEST(ReadRectTest, NeedsFourNumbersAndChecksNoRange) {
    struct RectCase {
        const char* text;
        bool valid;
        Rect rect;
    };
    const RectCase cases[] = {
        {R"({"x":1,"y":2,"width":3,"height":4})", true, Rect(1, 2, 3, 4)},
        {R"({"height":-4,"width":0,"y":2.5e1,"x":-1.5,"other":true})", true, Rect(-1.5f, 25, 0, -4)},
        {R"({"x":1,"y":2,"width":3})", false, {}},
        {R"({"x":1,"y":"2","width":3,"height":4})", false, {}},
        {R"({"x":null,"y":2,"width":3,"height":4})", false, {}},
        {R"({})", false, {}},
    };
    for (const RectCase& rectCase : cases) {
        SCOPED_TRACE(rectCase.text);
        rapidjson::Document document;
        document.Parse(rectCase.text);
        if (rectCase.valid) {
            expectRect(velnorzui::readRect(document), rectCase.rect, rectCase.text);
        } else {
            EXPECT_THROW(velnorzui::readRect(document), velnorzui::RectFormatError);
        }
    }
}

}  // namespace
