/*
 * Injects touches into a running scene and checks which of two receivers gets them: a menu item,
 * or a touch listener tied to the scene beneath the menu. The fixture counts each receiver's
 * calls, so a test presses, moves or releases and then reads the two counters. The point where a
 * touch begins decides who owns it until release. The last test uses only the director's window
 * and checks a colour layer's geometry.
 */
#include <vector>

#include "engine/events/EventDispatcher.h"
#include "engine/events/EventListener.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Menu.h"
#include "engine/scene/MenuItemImage.h"
#include "support/HeadlessDirector.h"
#include "support/InputInjector.h"

namespace {

using engine::Menu;
using engine::MenuItemImage;
using engine::Vec2;

// A menu with one toolbar button centred at (64, 32), over a scene that records the touches
// that reach it.
class MenuTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        scene = engine::Scene::create();
        item = MenuItemImage::create("toolbar/back.png", "toolbar/back_highlight.png",
                                     [this](engine::Node*) { ++activations; });
        // An item without extent could not be hit, and the touch tests would then fail for a
        // misleading reason.
        ASSERT_GT(item->getContentSize().width, 0.0f) << "toolbar/back.png is missing";
        item->setPosition(64, 32);
        Menu* menu = Menu::createWithItems({item});
        menu->setPosition(0, 0);
        scene->addChild(menu, 100);
        auto* canvas = engine::EventListenerTouchOneByOne::create();
        canvas->onTouchBegan = [this](engine::Touch*, engine::Event*) {
            ++canvasTouches;
            return true;
        };
        // The listener ranks with the scene node, below the menu at z 100, so it counts only
        // touches the menu lets pass.
        director()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(canvas, scene);
        director()->runWithScene(scene);
        // The scene is entered in the next frame, not by runWithScene itself.
        stepFrames(1);
    }

    engine::Scene* scene = nullptr;
    MenuItemImage* item = nullptr;
    int activations = 0;
    int canvasTouches = 0;
    testsupport::InputInjector input;
};

TEST_F(MenuTest, TouchOnAnItemIsSwallowedHighlightsAndActivatesOnRelease) {
    input.touchBegan(0, Vec2(64, 32));
    EXPECT_TRUE(item->isHighlighted());
    EXPECT_EQ(activations, 0);
    input.touchEnded(0, Vec2(66, 30));
    EXPECT_FALSE(item->isHighlighted());
    EXPECT_EQ(activations, 1);
    EXPECT_EQ(canvasTouches, 0);
}

TEST_F(MenuTest, ReleaseAwayFromTheItemDoesNotActivate) {
    input.touchBegan(0, Vec2(64, 32));
    input.touchMoved(0, Vec2(400, 300));
    EXPECT_FALSE(item->isHighlighted());
    input.touchEnded(0, Vec2(400, 300));
    EXPECT_EQ(activations, 0);
}

TEST_F(MenuTest, TouchBesideTheItemsReachesTheCanvas) {
    input.touchBegan(0, Vec2(500, 300));
    // Released right on the item, so only the place where the touch began can keep it from
    // activating.
    input.touchEnded(0, Vec2(64, 32));
    EXPECT_EQ(canvasTouches, 1);
    EXPECT_EQ(activations, 0) << "a touch that began elsewhere never activates";
}

TEST_F(MenuTest, ColourLayerSitsAtItsLowerLeftCorner) {
    engine::LayerColor* bar = engine::LayerColor::create(engine::Color4B(60, 63, 65, 210), 960, 64);
    bar->setPositionY(640 - 64);
    EXPECT_EQ(bar->getOpacity(), 210);
    EXPECT_EQ(bar->getBoundingBox().origin, Vec2(0, 576));
    EXPECT_EQ(bar->getBoundingBox().size, engine::Size(960, 64));
}

}  // namespace
