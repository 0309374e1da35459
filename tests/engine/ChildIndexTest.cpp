// A node with many children finds those in view through its child index; a child whose bounds
// change moves in the index alone, unless the node's own bounds may move. Either way, what is
// drawn and the node's bounds must be what a direct look at every child gives.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "engine/renderer/RecordingRenderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "support/HeadlessDirector.h"

namespace {

using engine::Node;
using engine::Rect;
using engine::Sprite;
using engine::Vec2;

// The grid has 240 holders, the last at (1557, 909), so it reaches past the 960 by 640 window both
// ways and leaves pictures to be culled.
constexpr int kColumns = 20;
constexpr int kRows = 12;
constexpr float kSpacing = 80.0f;
constexpr float kSide = 8.0f;  // of each picture

// A grid of pictures, each in a holder node of its own, as widgets hold their sprites.
class ChildIndexTest : public testsupport::HeadlessDirectorTest {
  protected:
    // The recorder is set before any frame is drawn. The scene handed over here starts running
    // with the first frame that the test steps.
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        director()->setRenderer(&recorder);
        scene = engine::Scene::create();
        director()->runWithScene(scene);
        const std::vector<unsigned char> pixels(static_cast<std::size_t>(kSide * kSide * 4), 255);
        texture = engine::Texture2D::createWithPixels(pixels.data(), static_cast<int>(kSide),
                                                      static_cast<int>(kSide));
        // The fixture's own reference, given back in TearDown, keeps the pointer valid for the
        // whole test.
        texture->retain();
        layer = Node::create();
        scene->addChild(layer);
        for (int row = 0; row < kRows; ++row) {
            for (int column = 0; column < kColumns; ++column) {
                Node* holder = Node::create();
                holder->setPosition(kSpacing * static_cast<float>(column) + 37.0f,
                                    kSpacing * static_cast<float>(row) + 29.0f);
                Sprite* picture = Sprite::createWithTexture(texture);
                holder->addChild(picture);
                layer->addChild(holder);
                // Rows are the outer loop, so in both lists the entry for a cell is at row *
                // kColumns + column.
                holders.push_back(holder);
                pictures.push_back(picture);
            }
        }
    }
    // The recorder is a member of the fixture, so the director must let go of it before the
    // fixture is destroyed.
    void TearDown() override {
        texture->release();
        director()->setRenderer(nullptr);
        HeadlessDirectorTest::TearDown();
    }

    // Where a picture is drawn in the layer's space, looked at directly.
    static Rect pictureBounds(const Sprite* picture) {
        // This box is in the holder's space. Adding the holder's position is enough because no
        // holder is scaled or rotated here; a change that did so would need the whole transform.
        const Rect box = picture->getBoundingBox();
        const Vec2 holder = picture->getParent()->getPosition();
        return {box.origin.x + holder.x, box.origin.y + holder.y, box.size.width, box.size.height};
    }

    // Checks the bounds first, then steps a frame at each of four layer positions and compares the
    // recorded quads with the visible pictures that meet the window. The layer must stand at zero
    // on entry, because its bounds are taken in its parent's space and the union in its own.
    void expectDrawnAsLookedAt(const char* change) {
        Rect all;
        // The first visible picture replaces the default Rect, so that an empty one never takes
        // part in the union.
        bool any = false;
        for (const Sprite* picture : pictures) {
            if (picture->isVisible() && picture->getParent()->isVisible()) {
                all = any ? all.unionWithRect(pictureBounds(picture)) : pictureBounds(picture);
                any = true;
            }
        }
        const Rect bounds = layer->getSubtreeBoundsInParent();
        EXPECT_EQ(bounds, all) << change << ": the layer's bounds";

        const Rect window(0.0f, 0.0f, 960.0f, 640.0f);
        // Each position shows another part of the grid. At (900, 0) the window ends at x = 60 in
        // the layer, so of the columns as built just the first, at x = 37, is in view.
        for (const Vec2& position : {Vec2(0, 0), Vec2(-700, -300), Vec2(-1200, -500), Vec2(900, 0)}) {
            layer->setPosition(position);
            stepFrames(1);
            std::vector<std::pair<float, float>> drawn;
            for (const auto& quad : recorder.quads()) {
                drawn.emplace_back(quad.quad.bottomLeft.position.x, quad.quad.bottomLeft.position.y);
            }
            std::vector<std::pair<float, float>> expected;
            for (const Sprite* picture : pictures) {
                Rect box = pictureBounds(picture);
                box.origin += position;
                if (picture->isVisible() && picture->getParent()->isVisible() && box.intersectsRect(window)) {
                    expected.emplace_back(box.origin.x, box.origin.y);
                }
            }
            // Guards against two nearly empty lists agreeing. As built, 12 columns (up to x = 917)
            // and 8 rows (up to y = 589) are in view, 96 pictures.
            if (position == Vec2::ZERO) {
                ASSERT_GT(expected.size(), 50u) << "the window shows a good part of the grid";
            }
            // Drawing order is not under test, so both lists are sorted before they are compared.
            std::sort(drawn.begin(), drawn.end());
            std::sort(expected.begin(), expected.end());
            EXPECT_EQ(drawn, expected) << change << ", layer at " << position.x << ", " << position.y;
        }
        // The next bounds check relies on the layer being back at zero.
        layer->setPosition(Vec2::ZERO);
    }

    engine::RecordingRenderer recorder;
    engine::Scene* scene = nullptr;
    engine::Texture2D* texture = nullptr;
    Node* layer = nullptr;
    std::vector<Node*> holders;
    std::vector<Sprite*> pictures;
};

struct Change {
    const char* name;
    std::function<void()> apply;
};

TEST_F(ChildIndexTest, WhatIsDrawnAndTheBoundsFollowEachChangeOfAChild) {
    // Index 107 is row 5, column 7, well inside the grid. The offsets up to inner + 6 pick its
    // neighbours in the same row, so most changes have a picture of their own.
    const int inner = 5 * kColumns + 7;
    const int corner = kRows * kColumns - 1;  // the top-right one, on the layer's edge
    // The changes are applied in this order and pile up, so each check also covers what the
    // earlier ones left behind.
    const Change changes[] = {
        {"an inner holder moved within the grid",
         [this] { holders[inner]->setPosition(Vec2(555.0f, 333.0f)); }},
        {"an inner picture hidden", [this] { pictures[inner + 1]->setVisible(false); }},
        {"an inner holder hidden", [this] { holders[inner + 2]->setVisible(false); }},
        {"both shown again",
         [this] {
             pictures[inner + 1]->setVisible(true);
             holders[inner + 2]->setVisible(true);
         }},
        {"an inner picture scaled up within its holder", [this] { pictures[inner + 3]->setScale(6.0f); }},
        {"an inner picture moved within its holder",
         [this] { pictures[inner + 4]->setPosition(Vec2(30.0f, -20.0f)); }},
        {"the corner holder moved out beyond the grid",
         [this] { holders[corner]->setPosition(Vec2(2400.0f, 1300.0f)); }},
        {"the corner holder moved back in", [this] { holders[corner]->setPosition(Vec2(900.0f, 500.0f)); }},
        {"the first holder, on the other edge, hidden", [this] { holders[0]->setVisible(false); }},
        {"several at once, inner and on the edge",
         [this] {
             holders[inner + 5]->setPosition(Vec2(1000.0f, 200.0f));
             // This is the right end of the bottom row; its new place widens the bounds to the
             // right and downwards.
             holders[kColumns - 1]->setPosition(Vec2(1700.0f, -100.0f));
             pictures[inner + 6]->setScale(0.5f);
         }},
    };
    stepFrames(1);
    expectDrawnAsLookedAt("as built");
    for (const Change& change : changes) {
        change.apply();
        expectDrawnAsLookedAt(change.name);
    }
}

}  // namespace
