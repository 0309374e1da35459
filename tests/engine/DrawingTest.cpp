/*
 * Checks which quads a scene sends to the renderer, in which order and in how many draw calls. A
 * recording renderer takes the place of the real one: a test builds nodes, steps a frame and reads
 * the quads recorded for it. The pictures are 2 x 2, so a sprite at x has its left edge at x - 1,
 * which is how the tests recognise a sprite among the quads. Several tests change the tree after a
 * first frame, to show that what drawing keeps between frames follows the change.
 */
#include <set>

#include "engine/renderer/RecordingRenderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/LayerColor.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "support/HeadlessDirector.h"

namespace {

using engine::Node;
using engine::Sprite;
using engine::Texture2D;
using engine::Vec2;

// A sprite that counts the frames whose drawing visited it.
class CountingSprite : public Sprite {
  public:
    // The sprite is handed out autoreleased: it has to be added to a parent or retained before the
    // pool is next emptied.
    static CountingSprite* createWithTexture(Texture2D* texture) {
        auto* sprite = new CountingSprite();
        sprite->init();
        sprite->setTexture(texture);
        sprite->autorelease();
        return sprite;
    }
    void visit(engine::Renderer& renderer, const engine::AffineTransform& parentToWorld,
               const engine::Rect& viewInWorld) override {
        // Counting here tells a sprite that was passed over from one that was visited but had
        // nothing to draw; the recorded quads look the same for both.
        ++visits;
        Sprite::visit(renderer, parentToWorld, viewInWorld);
    }
    int visits = 0;
};

class DrawingTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        director()->setRenderer(&recorder);
        scene = engine::Scene::create();
        director()->runWithScene(scene);
        // A picture of 2 x 2 pixels with four bytes each makes 16 bytes.
        const std::vector<unsigned char> pixels(16,
                                                255);  // opaque: a picture with nothing to see is not drawn
        red = Texture2D::createWithPixels(pixels.data(), 2, 2);
        // The pictures are used over many frames, so the fixture holds a reference of its own to
        // each until TearDown.
        red->retain();
        blue = Texture2D::createWithPixels(pixels.data(), 2, 2);
        blue->retain();
    }
    void TearDown() override {
        red->release();
        blue->release();
        // The recorder is a member of the fixture, so the director must let go of it before the
        // fixture is destroyed.
        director()->setRenderer(nullptr);
        HeadlessDirectorTest::TearDown();
    }
    // The parent keeps the sprite alive; the returned pointer is good for as long as the sprite
    // stays in the tree.
    Sprite* spriteAt(Node* parent, Texture2D* texture, float x, float y) {
        Sprite* sprite = Sprite::createWithTexture(texture);
        sprite->setPosition(x, y);
        parent->addChild(sprite);
        return sprite;
    }

    engine::RecordingRenderer recorder;
    engine::Scene* scene = nullptr;
    Texture2D* red = nullptr;
    Texture2D* blue = nullptr;
};

TEST_F(DrawingTest, NodesDrawInVisitOrderAndShareDrawCalls) {
    spriteAt(scene, red, 10, 10);
    spriteAt(scene, red, 20, 10);
    spriteAt(scene, blue, 30, 10);
    // Added last, this sprite would draw on top; the negative order moves it in front of its
    // siblings in the drawing sequence. Its left edge is at 40 - 1 = 39.
    Sprite* top = spriteAt(scene, red, 40, 10);
    top->setLocalZOrder(-1);
    stepFrames(1);
    ASSERT_EQ(recorder.quads().size(), 4u);
    EXPECT_EQ(recorder.quads()[0].quad.bottomLeft.position.x, 39.0f) << "negative z draws first";
    EXPECT_EQ(recorder.batchCount(), 1u) << "two textures share one draw call";
}

TEST_F(DrawingTest, ManySmallTexturesAndPlainColourShareOneDrawCall) {
    const std::vector<unsigned char> pixels(16, 255);
    for (int i = 0; i < 40; ++i) {
        // Each round makes a texture of its own, so without an atlas this would be 40 separate
        // ones. The last sprite stands at 10 + 20 * 39 = 790, still inside the window.
        spriteAt(scene, Texture2D::createWithPixels(pixels.data(), 2, 2),
                 10.0f + 20.0f * static_cast<float>(i), 10);
    }
    engine::LayerColor* bar = engine::LayerColor::create(engine::Color4B(9, 9, 9, 255), 960, 40);
    bar->setPosition(0, 600);
    scene->addChild(bar);
    spriteAt(scene, red, 500, 10);
    stepFrames(1);
    // The quads are the 40 small sprites, the plain bar and one red sprite.
    EXPECT_EQ(recorder.quads().size(), 42u);
    EXPECT_EQ(recorder.batchCount(), 1u) << "one atlas page";
}

TEST_F(DrawingTest, SubtreesOutsideTheWindowAreSkipped) {
    Node* canvas = Node::create();
    scene->addChild(canvas);
    spriteAt(canvas, red, 100, 100);
    Node* farAway = Node::create();
    farAway->setPosition(5000, 5000);
    canvas->addChild(farAway);
    spriteAt(farAway, red, 0, 0);
    stepFrames(1);
    EXPECT_EQ(recorder.quads().size(), 1u);
    // The two sprites change places. The near one goes to 100 - 5000 = -4900 and out of view; the
    // far one comes to 5000 - 5000 = 0, with its left edge at -1 and so partly visible.
    canvas->setPosition(-5000, -5000);
    stepFrames(1);
    ASSERT_EQ(recorder.quads().size(), 1u);
    EXPECT_NEAR(recorder.quads()[0].quad.bottomLeft.position.x, -1.0f, 1e-3f);
}

TEST_F(DrawingTest, AHugeCanvasDrawsOnlyWhatIsInViewInDrawingOrder) {
    Node* canvas = Node::create();
    scene->addChild(canvas);
    // A 300 x 300 grid, 40 units apart; the window shows 24 x 16 of them.
    for (int row = 0; row < 300; ++row) {
        // Rows are added from the bottom up and each from left to right, so the drawing order can
        // be checked by position alone. Centres lie at 20, 60, 100 and so on: column 23 is at 940,
        // while column 24 at 980 is past the right edge of 960.
        for (int column = 0; column < 300; ++column) {
            spriteAt(canvas, (row + column) % 2 == 0 ? red : blue, 20.0f + 40.0f * column,
                     20.0f + 40.0f * row);
        }
    }
    stepFrames(1);
    EXPECT_EQ(recorder.quads().size(), 24u * 16u);
    // Moves the canvas by exactly 100 cells, so columns 100 to 123 and rows 100 to 115 are in view
    // and the count stays the same.
    canvas->setPosition(-4000, -4000);
    stepFrames(1);
    EXPECT_EQ(recorder.quads().size(), 24u * 16u);
    // Starts below any position on the screen, so the first quad passes the check.
    float lastY = -1e9f;
    float lastX = -1e9f;
    for (const auto& drawn : recorder.quads()) {
        const float y = drawn.quad.bottomLeft.position.y;
        const float x = drawn.quad.bottomLeft.position.x;
        EXPECT_TRUE(y > lastY || (y == lastY && x > lastX)) << "out of drawing order";
        lastX = x;
        lastY = y;
    }
    // A sprite added later, on top of the others, still draws last.
    Sprite* late = spriteAt(canvas, red, 4100, 4100);
    stepFrames(1);
    EXPECT_EQ(recorder.quads().back().quad.bottomLeft.position.x, late->convertToWorldSpace(Vec2::ZERO).x);
}

TEST_F(DrawingTest, TransparentAndHiddenNodesDrawNothing) {
    // The three sprites stand on the same spot, so position can't be what keeps two of them from
    // drawing. The third is half transparent and must reach the renderer with its opacity as the
    // alpha.
    Sprite* clear = spriteAt(scene, red, 10, 10);
    clear->setOpacity(0);
    Sprite* hidden = spriteAt(scene, red, 10, 10);
    hidden->setVisible(false);
    spriteAt(scene, blue, 10, 10)->setOpacity(128);
    stepFrames(1);
    ASSERT_EQ(recorder.quads().size(), 1u);
    EXPECT_EQ(recorder.quads()[0].quad.bottomLeft.color.a, 128);
}

// A picture without one visible pixel (a transparent box that only gives a widget its extent) is
// passed over by drawing, also on a canvas of many children, while its bounds still count; given
// a visible picture, it is drawn in the next frame.
TEST_F(DrawingTest, APictureThatShowsNothingIsNotVisitedButKeepsItsBounds) {
    const std::vector<unsigned char> clearPixels(16, 0);
    Texture2D* clear = Texture2D::createWithPixels(clearPixels.data(), 2, 2);
    ASSERT_TRUE(clear->isInvisible());
    clear->retain();
    for (const int siblings : {3, 200}) {
        SCOPED_TRACE(siblings);
        Node* canvas = Node::create();
        scene->addChild(canvas);
        for (int i = 0; i < siblings; ++i) {
            // The siblings stay between 10 and 29 across, far from the box at 300. A subtree that
            // reaches to 300 + 1 = 301 can therefore owe it only to the box.
            spriteAt(canvas, red, 10.0f + static_cast<float>(i % 20), 10.0f);
        }
        CountingSprite* box = CountingSprite::createWithTexture(clear);
        box->setPosition(300.0f, 200.0f);
        canvas->addChild(box);
        // Two frames, so that the box is passed over both when the canvas is new and when nothing
        // has changed since.
        stepFrames(2);
        EXPECT_EQ(box->visits, 0);
        EXPECT_EQ(recorder.quads().size(), static_cast<std::size_t>(siblings));
        EXPECT_GE(canvas->getSubtreeBoundsInParent().getMaxX(), 301.0f) << "its extent still counts";

        box->setTexture(red);
        stepFrames(1);
        EXPECT_EQ(box->visits, 1);
        EXPECT_EQ(recorder.quads().size(), static_cast<std::size_t>(siblings) + 1);
        // The next round needs an empty scene, because the quads are counted for the whole window.
        canvas->removeFromParent();
    }
    clear->release();
}

// A big layer of pictures that have not come yet shows nothing, and is passed over whole; the
// first picture that arrives must make it worth visiting again, whether the layer takes the change
// whole or moves the one child in its index.
TEST_F(DrawingTest, TheFirstPictureToArriveInALayerOfBlankOnesIsDrawn) {
    const std::vector<unsigned char> clearPixels(16, 0);
    Texture2D* clear = Texture2D::createWithPixels(clearPixels.data(), 2, 2);
    clear->retain();
    for (const int siblings : {3, 200}) {
        SCOPED_TRACE(siblings);
        Node* canvas = Node::create();
        scene->addChild(canvas);
        std::vector<Sprite*> blanks;
        for (int i = 0; i < siblings; ++i) {
            // Twenty to a row and 4 apart, so the pictures don't overlap; even 200 of them end at
            // about 87 across and 47 up, well inside the window.
            blanks.push_back(spriteAt(canvas, clear, 10.0f + static_cast<float>(4 * (i % 20)),
                                      10.0f + static_cast<float>(4 * (i / 20))));
        }
        stepFrames(2);
        EXPECT_TRUE(recorder.quads().empty());

        // Picks a child from the middle, number 1 of 3 or number 100 of 200, so the change is
        // neither at the first nor at the last child.
        blanks[static_cast<std::size_t>(siblings / 2)]->setTexture(red);
        stepFrames(1);
        EXPECT_EQ(recorder.quads().size(), 1u);
        // Now the layer is already being drawn, and a second picture has to be added to what it
        // shows without losing the first.
        blanks.front()->setTexture(red);
        stepFrames(1);
        EXPECT_EQ(recorder.quads().size(), 2u);
        canvas->removeFromParent();
    }
    clear->release();
}

}  // namespace
