// The engine core linked on its own, without the desktop platform: frames run, nodes draw through
// the renderer interface, text comes from whatever rasterizer is installed, and the clear colour
// and the pointer reach the view through its interface.

#include <vector>

#include <gtest/gtest.h>

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/platform/BoxTextRasterizer.h"
#include "engine/platform/Cursor.h"
#include "engine/platform/GLState.h"
#include "engine/platform/GLView.h"
#include "engine/platform/TextRasterizer.h"
#include "engine/renderer/RecordingRenderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Label.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"

namespace {

using engine::Director;

// A view that remembers what the core asked of it.
class RecordingView : public engine::GLView {
  public:
    RecordingView() : GLView(engine::Size(960, 640), "recording") {}
    bool isHeadless() const override { return true; }
    void pollEvents() override {}
    bool waitForEvents(double /*seconds*/) override { return true; }
    void wakeUp() override {}
    // Quads are recorded in this member, so a test can read what a frame drew once mainLoop() has
    // returned.
    engine::Renderer& getRenderer() override { return renderer; }
    void swapBuffers() override { ++swaps; }
    std::vector<unsigned char> readPixels() const override { return {}; }
    void applyClearColor(const engine::Color4F& color) override { clearColors.push_back(color); }
    void showSystemCursor(bool visible) override { cursorShown.push_back(visible); }
    // There is no real window to resize, so the base class is told directly, with the same size
    // for both arguments.
    void setFrameSize(float width, float height) override {
        frameSizeChanged(engine::Size(width, height), engine::Size(width, height));
    }
    void setFullscreen(bool /*fullscreen*/) override {}
    bool isFullscreen() const override { return false; }

    engine::RecordingRenderer renderer;
    int swaps = 0;
    std::vector<engine::Color4F> clearColors;
    std::vector<bool> cursorShown;
};

class CoreAloneTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The director is a process-wide singleton, so one left by an earlier test is destroyed
        // before this test sets its view and scene.
        Director::destroyInstance();
        view = new RecordingView();
        // The creation reference goes to the autorelease pool, so the fixture's plain pointer must
        // never be released by hand.
        view->autorelease();
        Director::getInstance()->setOpenGLView(view);
        scene = engine::Scene::create();
        Director::getInstance()->runWithScene(scene);
    }
    void TearDown() override {
        // The drawing test installs a rasterizer that lives on its own stack and is gone by now,
        // so the global pointer is dropped before the pool and the director let go of their
        // objects.
        engine::TextRasterizer::setInstance(nullptr);
        engine::AutoreleasePool::getInstance()->clear();
        Director::destroyInstance();
    }

    RecordingView* view = nullptr;
    engine::Scene* scene = nullptr;
};

TEST_F(CoreAloneTest, WithoutAPlatformNoFontOpensAndNoLabelIsMade) {
    engine::TTFConfig config;
    config.fontFilePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    // No test code has installed a rasterizer here, yet getInstance() can still be called; it is
    // the font that comes back null, and the label creation below fails the same way instead of
    // crashing.
    EXPECT_EQ(engine::TextRasterizer::getInstance()->openFont(config.fontFilePath, 32), nullptr);
    EXPECT_EQ(engine::Label::createWithTTF(config, "text"), nullptr);
}

TEST_F(CoreAloneTest, AFrameDrawsLabelsAndSpritesThroughTheViewsRenderer) {
    engine::BoxTextRasterizer boxes;
    engine::TextRasterizer::setInstance(&boxes);
    engine::TTFConfig config;
    config.fontFilePath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    config.fontSize = 20;
    engine::Label* label = engine::Label::createWithTTF(config, "core");
    ASSERT_NE(label, nullptr);
    label->setPosition(200, 200);
    scene->addChild(label);
    // Four bytes make one opaque red RGBA pixel, enough for a 1 by 1 texture.
    const std::vector<std::uint8_t> red = {255, 0, 0, 255};
    engine::Sprite* sprite =
        engine::Sprite::createWithTexture(engine::Texture2D::createWithPixels(red.data(), 1, 1));
    sprite->setPosition(400, 400);
    scene->addChild(sprite);

    Director::getInstance()->mainLoop(1.0f / 60);
    // This has to be an ASSERT, because the next lines index both quads. The label was added to
    // the scene first, so its quad is number 0 and the sprite's is number 1.
    ASSERT_EQ(view->renderer.quads().size(), 2u);
    // The four letters of "core" at font size 20 come out 40 wide and 20 high, which is 10 per
    // letter.
    EXPECT_EQ(view->renderer.quads()[0].texture->getContentSize(), engine::Size(40, 20));
    EXPECT_EQ(view->renderer.quads()[1].texture, sprite->getTexture());
    EXPECT_EQ(sprite->getTexture()->getRenderer(), &view->renderer)
        << "textures go through the view's renderer";
    EXPECT_EQ(view->swaps, 1);
}

TEST_F(CoreAloneTest, TheClearColourAndThePointerReachTheView) {
    // This is the engine's own function, not the GL call of the same name; it ends in the
    // applyClearColor() of the view that SetUp installed.
    engine::glClearColor(1.0f, 0.5f, 0.0f, 1.0f);
    ASSERT_EQ(view->clearColors.size(), 1u);
    EXPECT_FLOAT_EQ(view->clearColors[0].g, 0.5f);

    // The counter is not assumed to start at zero, so the expectations below are worked out from
    // the value found here.
    const int before = engine::getCursorDisplayCounter();
    engine::ShowCursor(false);
    engine::ShowCursor(true);
    EXPECT_EQ(engine::getCursorDisplayCounter(), before);
    // The view is told after each call whether the counter is still at least 0. Starting from 0,
    // hiding gives -1 and false, then showing gives 0 and true; starting from 2, both calls would
    // report true.
    EXPECT_EQ(view->cursorShown, (std::vector<bool>{before - 1 >= 0, before >= 0}));
}

}  // namespace
