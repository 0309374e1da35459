/*
 * Loads sprites from a temporary resource root and checks the quads they hand to a recorder. A
 * test adds a sprite to the fixture's scene, steps a frame, which also enters the scene the first
 * time, and reads the quads; the recorder shows the latest frame's only. Sprites made from files
 * get their textures from the director's cache, so two sprites of one file share a texture. A
 * sprite can leave no quad at all: when fully transparent, outside the window, or showing a
 * picture without a visible pixel.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/RecordingRenderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "support/HeadlessDirector.h"
#include "support/TestImages.h"

namespace {

using engine::Sprite;
using engine::Vec2;
using testsupport::ImageFileType;

// A running scene drawn into a recorder, with a resource root holding a 40 x 20 PNG and a file
// that is not a picture.
class SpriteTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        // The resource root is shared by the whole process, so it is saved here and put back in
        // TearDown for the tests that follow.
        _savedRoot = engine::FileUtils::getInstance()->getResourceRoot();
        engine::FileUtils::getInstance()->setResourceRoot(resources.path());
        resources.write("images/box.png", testsupport::encodeImage(ImageFileType::PNG, 40, 20,
                                                                   testsupport::solidRgba(40, 20, 9, 9, 9)));
        // Named like a picture but holding text, so the file is found and only decoding it can
        // fail.
        resources.write("images/notes.png", std::string("not a picture"));
        director()->setRenderer(&recorder);
        scene = engine::Scene::create();
        director()->runWithScene(scene);
    }
    void TearDown() override {
        // The recorder is a member and dies with the fixture, so the director must not keep
        // pointing at it.
        director()->setRenderer(nullptr);
        HeadlessDirectorTest::TearDown();
        engine::FileUtils::getInstance()->setResourceRoot(_savedRoot);
    }

    testsupport::TemporaryDirectory resources;
    engine::RecordingRenderer recorder;
    engine::Scene* scene = nullptr;

  private:
    std::string _savedRoot;
};

TEST_F(SpriteTest, FilesThatCannotBeLoadedGiveNoSprite) {
    EXPECT_EQ(Sprite::create("images/missing.png"), nullptr);
    EXPECT_EQ(Sprite::create("images/notes.png"), nullptr);
    // A directory: the path exists but is not a file.
    EXPECT_EQ(Sprite::create("images"), nullptr);
    EXPECT_EQ(Sprite::createWithTexture(nullptr), nullptr);
    EXPECT_EQ(director()->getTextureCache()->size(), 0u) << "failures are not cached";
}

TEST_F(SpriteTest, ASpriteIsItsTextureCentredOnItsPosition) {
    Sprite* sprite = Sprite::create("images/box.png");
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), engine::Size(40, 20));
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2::ANCHOR_MIDDLE);
    sprite->setPosition(100, 50);
    scene->addChild(sprite);
    stepFrames(1);
    ASSERT_EQ(recorder.quads().size(), 1u);
    const auto& drawn = recorder.quads()[0];
    EXPECT_EQ(drawn.texture, sprite->getTexture());
    // Half of 40 x 20 to each side of (100, 50) gives (80, 40) to (120, 60).
    EXPECT_EQ(drawn.quad.bottomLeft.position, Vec2(80, 40));
    EXPECT_EQ(drawn.quad.topRight.position, Vec2(120, 60));
    // Texture rows count from the top while window points count from the bottom, so the bottom
    // edge has v = 1.
    EXPECT_EQ(drawn.quad.bottomLeft.texCoord, Vec2(0, 1));
    EXPECT_EQ(drawn.quad.topRight.texCoord, Vec2(1, 0));
    EXPECT_EQ(drawn.quad.topLeft.color, engine::Color4B(255, 255, 255, 255));
}

TEST_F(SpriteTest, ScaleAndRotationMoveTheCornersAboutTheCentre) {
    Sprite* sprite = Sprite::create("images/box.png");
    sprite->setPosition(200, 200);
    sprite->setScale(2.0f);
    sprite->setRotation(90.0f);  // clockwise on screen
    scene->addChild(sprite);
    stepFrames(1);
    ASSERT_EQ(recorder.quads().size(), 1u);
    // The corner lies at (-20, -10) from the centre, (-40, -20) once scaled. A clockwise quarter
    // turn takes (x, y) to (y, -x), here (-20, 40), and adding the position gives (180, 240).
    const Vec2 bottomLeft = recorder.quads()[0].quad.bottomLeft.position;
    EXPECT_NEAR(bottomLeft.x, 180.0f, 1e-3f);
    EXPECT_NEAR(bottomLeft.y, 240.0f, 1e-3f);
}

TEST_F(SpriteTest, ColourAndOpacityTintTheQuadAndNoOpacityDrawsNothing) {
    Sprite* sprite = Sprite::create("images/box.png");
    sprite->setPosition(100, 100);
    sprite->setColor(engine::Color3B(10, 20, 30));
    sprite->setOpacity(77);
    scene->addChild(sprite);
    stepFrames(1);
    ASSERT_EQ(recorder.quads().size(), 1u);
    // The opacity goes into alpha alone; the colour channels are not multiplied by it.
    EXPECT_EQ(recorder.quads()[0].quad.bottomRight.color, engine::Color4B(10, 20, 30, 77));
    sprite->setOpacity(0);
    stepFrames(1);
    EXPECT_TRUE(recorder.quads().empty());
}

TEST_F(SpriteTest, OneFileIsOneCachedTextureKeyedByItsFullPath) {
    Sprite* first = Sprite::create("images/box.png");
    // The same file by its absolute path. The relative name resolves to this path under the
    // resource root, so both lead to one cache entry.
    Sprite* second = Sprite::create(resources.path() + "/images/box.png");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->getTexture(), second->getTexture());
    EXPECT_EQ(director()->getTextureCache()->size(), 1u);
    EXPECT_EQ(director()->getTextureCache()->getTextureForKey(resources.path() + "/images/box.png"),
              first->getTexture());
}

TEST_F(SpriteTest, ANewTextureChangesTheSizeAndTheDrawnBounds) {
    Sprite* sprite = Sprite::create("images/box.png");
    sprite->setPosition(-15, 100);  // the 40-wide box reaches into the window, a 10-wide square does not
    scene->addChild(sprite);
    stepFrames(1);
    EXPECT_EQ(recorder.quads().size(), 1u);
    // Fully opaque, so the sprite cannot be left out for having nothing to see, only for lying
    // outside the window.
    std::vector<unsigned char> pixels(4 * 10 * 10, 0xff);
    sprite->setTexture(engine::Texture2D::createWithPixels(pixels.data(), 10, 10));
    EXPECT_EQ(sprite->getContentSize(), engine::Size(10, 10));
    // Around x = -15 the old width spanned -35 to 5; the new one spans -20 to -10, wholly left of
    // the window.
    stepFrames(1);
    EXPECT_TRUE(recorder.quads().empty()) << "the culling bounds follow the new size";
}

// A placeholder that only gives a widget its extent costs no drawing; one seen pixel anywhere, in
// any band of rows, and the picture is drawn.
TEST_F(SpriteTest, APictureWithNoPixelToSeeIsNotDrawn) {
    struct Case {
        const char* name;
        int visibleRow;  // -1: every pixel transparent
        bool drawn;
    };
    const Case cases[] = {{"all transparent", -1, false},
                          {"one pixel seen in the last row", 7, true},
                          {"one pixel seen in the first row", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> pixels(4 * 8 * 8, 0);
        if (c.visibleRow >= 0) {
            // Sets the alpha byte of the pixel in column 5 to the smallest value above zero. For
            // row 7 that is byte (7 * 8 + 5) * 4 + 3 = 247 of 256.
            pixels[(c.visibleRow * 8 + 5) * 4 + 3] = 1;
        }
        engine::Texture2D* texture = engine::Texture2D::createWithSize(8, 8);
        // The rows arrive in two bands of four, the second starting at byte 4 * 8 * 4 = 128. With
        // the visible pixel in row 0, the transparent second band must not undo what the first one
        // showed.
        texture->updateRows(0, 4, pixels.data());
        texture->updateRows(4, 4, pixels.data() + 4 * 8 * 4);
        EXPECT_EQ(texture->isInvisible(), !c.drawn);
        Sprite* sprite = Sprite::createWithTexture(texture);
        sprite->setPosition(100, 100);
        scene->addChild(sprite);
        stepFrames(1);
        EXPECT_EQ(recorder.quads().size(), c.drawn ? 1u : 0u);
        // Otherwise this sprite would still be drawn in the next case's frame and spoil its count.
        sprite->removeFromParent();
    }
}

}  // namespace
