#include "app/ShowcaseScene.h"

#include <string>

#include "app/ShowcaseUrl.h"
#include "engine/base/Director.h"
#include "engine/scene/Label.h"
#include "engine/scene/Sprite.h"
#include "screens/HistoryNavigation.h"
#include "screens/LoadingFeedback.h"
#include "screens/RemoteScreens.h"
#include "screens/ScreenLoader.h"
#include "widgets/Jump.h"

// The home screen, built in code: the logo, three jumps and a caption on a white canvas. The first
// jump opens the local example document; the other two open the showcase server's picture feeds.
// Everything is laid out in fractions of the visible size W x H.

namespace velnorzui {

using engine::Director;
using engine::Rect;
using widgets::Jump;

namespace {

constexpr const char* kLocalExample = "data/root_screen.json";
constexpr const char* kCaption = "Web DAR app example - Reddit client";
constexpr const char* kCaptionFont = "fonts/Marker Felt.ttf";
constexpr float kCaptionFontSize = 32.0f;
const engine::Color3B kCaptionColor(166, 166, 166);
constexpr float kJumpScale = 0.5f;
constexpr int kCursorZOrder = 200;
// Above the canvas, below the cursor.
constexpr int kLoadingFeedbackZOrder = 100;
// The ring on the white canvas: the grey of the caption, a little darker.
const engine::Color3B kLoadingRingColour(110, 110, 110);

engine::Scene* openLocalExample() {
    return loadScreenFromFile(kLocalExample);
}

engine::Scene* openFeed(const char* path) {
    fetchScreen(showcaseBaseUrl() + path,
                [](Navigate2D* screen) { Director::getInstance()->pushScene(screen); });
    return nullptr;
}

engine::Scene* openAwwFeed() {
    return openFeed("/r_aww.json");
}
engine::Scene* openLolcatsFeed() {
    return openFeed("/r_lolcats.json");
}

// The home screen's elements, laid out in fractions of the visible size W x H (see
// `layOutShowcase`); any that could not be made is null.
struct ShowcaseNodes {
    engine::Sprite* logo = nullptr;
    Jump* showcaseJump = nullptr;
    engine::Label* caption = nullptr;
    Jump* awwJump = nullptr;
    Jump* lolcatsJump = nullptr;
};

void placeJump(Jump* jump, const Rect& targetView, float x, float y) {
    if (jump != nullptr) {
        jump->_targetView = targetView;
        jump->setPosition(x, y);
    }
}

void layOutShowcase(const ShowcaseNodes& nodes, const engine::Size& visible) {
    const float width = visible.width;
    const float height = visible.height;
    const float a = width / 10;
    const float b = height / 10;
    if (nodes.logo != nullptr) {
        nodes.logo->setPosition(width * 0.5f, height * 3 * 0.25f);
    }
    placeJump(nodes.showcaseJump, Rect(a * 3.5f, b * 4.5f, a * 3, b * 2), width * 0.5f,
              static_cast<float>(static_cast<double>(height) * 5.5 / 10));
    if (nodes.caption != nullptr) {
        nodes.caption->setPosition(width * 0.5f, height * 4 / 10);
    }
    placeJump(nodes.awwJump, Rect(a * 4, b * 2, a * 2, b * 2), width * 0.5f, b * 3);
    placeJump(nodes.lolcatsJump, Rect(a * 4, b, a * 2, b * 2), width * 0.5f, b * 2);
}

// The jump's image is set before it is attached, so it always comes from a local file.
Jump* makeJump(const char* image, SceneCreator creator) {
    Jump* jump = Jump::create();
    if (jump != nullptr) {
        jump->setNormalImage(image);
        jump->_screenCreator = std::move(creator);
        jump->setScale(kJumpScale);
    }
    return jump;
}

void attachJump(Jump* jump, Navigate2D* scene) {
    if (jump != nullptr) {
        attachWidget(jump, scene);
    }
}

}  // namespace

Navigate2D* createShowcaseScene() {
    Navigate2D* scene = Navigate2D::create();
    if (scene == nullptr) {
        return nullptr;
    }
    const engine::Size visible = Director::getInstance()->getVisibleSize();
    scene->backgroundColor = engine::Color3B::WHITE;
    engine::TTFConfig font;
    font.fontFilePath = kCaptionFont;
    font.fontSize = kCaptionFontSize;
    ShowcaseNodes nodes;
    nodes.logo = engine::Sprite::create("data/images/logo.png");
    nodes.showcaseJump = makeJump("data/images/showcase.png", openLocalExample);
    nodes.caption = engine::Label::createWithTTF(font, kCaption, engine::TextHAlignment::LEFT, 0);
    nodes.awwJump = makeJump("data/images/r_aww.png", openAwwFeed);
    nodes.lolcatsJump = makeJump("data/images/r_lolcats.png", openLolcatsFeed);
    // Asked for ahead of the tap, and at the tap in parallel with the glide.
    if (nodes.showcaseJump != nullptr) {
        nodes.showcaseJump->setTargetDocument([] { return std::string(kLocalExample); },
                                              Jump::DocumentSource::File);
    }
    if (nodes.awwJump != nullptr) {
        nodes.awwJump->setTargetDocument([] { return showcaseBaseUrl() + "/r_aww.json"; });
    }
    if (nodes.lolcatsJump != nullptr) {
        nodes.lolcatsJump->setTargetDocument([] { return showcaseBaseUrl() + "/r_lolcats.json"; });
    }
    layOutShowcase(nodes, visible);

    // In drawing order: the caption above the showcase jump, below the two feed jumps.
    if (nodes.logo != nullptr) {
        scene->contentLayer->addChild(nodes.logo);
    }
    attachJump(nodes.showcaseJump, scene);
    if (nodes.caption != nullptr) {
        nodes.caption->setColor(kCaptionColor);
        scene->contentLayer->addChild(nodes.caption);
    }
    attachJump(nodes.awwJump, scene);
    attachJump(nodes.lolcatsJump, scene);

    // The feeds load while the home screen stays zoomed onto the tapped jump: the ring turns
    // beside it, and a notice says when a feed did not come.
    if (LoadingFeedback* feedback = LoadingFeedback::createBesideTappedJump(scene, kLoadingRingColour)) {
        scene->addChild(feedback, kLoadingFeedbackZOrder);
    }

    if (engine::Sprite* cursor = engine::Sprite::create("cursor.png", engine::TextureFilter::Exact)) {
        scene->cursorSprite = cursor;
        scene->addChild(cursor, kCursorZOrder);
        scene->cursorEnabled = true;
    }
    // The elements are the content layer's children, so they live as long as this layout.
    scene->canvasLayout = [nodes](const engine::Size& size) { layOutShowcase(nodes, size); };
    // No toolbar here, but Alt+Right opens again what back or home left.
    ToolbarActions actions;
    actions.forward = [] { goForward(); };
    scene->setToolbarActions(std::move(actions));
    return scene;
}

}  // namespace velnorzui
