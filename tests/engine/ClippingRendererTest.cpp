/*
 * Draws single quads through a ClippingRenderer into a recording target and checks what arrives
 * there. The first test runs a table of quads against one clip rectangle, comparing the corners,
 * texture coordinates and alpha of the result, or that nothing was drawn. The second calls the
 * cutting function directly with a quad whose left and right corners are exchanged.
 */
#include "engine/renderer/ClippingRenderer.h"

#include <gtest/gtest.h>

#include "engine/renderer/RecordingRenderer.h"

namespace {

using engine::Color4B;
using engine::Quad;
using engine::QuadVertex;
using engine::Rect;
using engine::Vec2;

// Texture v runs downwards, 1 at the bottom and 0 at the top, so a cut from below lowers the
// bottom v.
Quad quadOver(const Rect& rect, std::uint8_t alpha = 255) {
    const Color4B colour(200, 100, 50, alpha);
    return {QuadVertex{Vec2(rect.getMinX(), rect.getMinY()), Vec2(0, 1), colour},
            QuadVertex{Vec2(rect.getMaxX(), rect.getMinY()), Vec2(1, 1), colour},
            QuadVertex{Vec2(rect.getMinX(), rect.getMaxY()), Vec2(0, 0), colour},
            QuadVertex{Vec2(rect.getMaxX(), rect.getMaxY()), Vec2(1, 0), colour}};
}

TEST(ClippingRendererTest, QuadsAreCutToTheRectangleWithTheirTextureAndFadedByTheOpacity) {
    const Rect clip(100, 100, 200, 100);
    // Texture coordinates shrink in proportion to the cut. The 400 wide quad keeps x 100 to 300,
    // so u runs from 0.25 to 0.75; it keeps y 100 to 200, so v runs from 0.75 at the bottom to 0.5
    // at the top.
    const struct {
        const char* name;
        Rect quad;
        float opacity;
        bool drawn;
        Rect expected;
        Vec2 expectedBottomLeftTexture;
        Vec2 expectedTopRightTexture;
    } cases[] = {
        {"inside, whole", Rect(120, 120, 50, 50), 1.0f, true, Rect(120, 120, 50, 50), Vec2(0, 1), Vec2(1, 0)},
        {"across the left edge", Rect(50, 120, 100, 50), 1.0f, true, Rect(100, 120, 50, 50), Vec2(0.5f, 1),
         Vec2(1, 0)},
        {"over all of it", Rect(0, 0, 400, 400), 0.5f, true, Rect(100, 100, 200, 100), Vec2(0.25f, 0.75f),
         Vec2(0.75f, 0.5f)},
        {"outside", Rect(400, 120, 50, 50), 1.0f, false, Rect(), Vec2(), Vec2()},
        {"touching the edge only", Rect(300, 120, 50, 50), 1.0f, false, Rect(), Vec2(), Vec2()},
        {"nothing shows at no opacity", Rect(120, 120, 50, 50), 0.0f, false, Rect(), Vec2(), Vec2()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine::RecordingRenderer target;
        target.beginFrame();
        engine::ClippingRenderer clipper;
        clipper.drawInto(&target, clip, c.opacity);
        clipper.drawQuad(nullptr, quadOver(c.quad));
        target.endFrame();
        // A quad that starts at x = 300, exactly on the clip's right edge, has no width left and
        // must not reach the target.
        ASSERT_EQ(target.quads().size(), c.drawn ? 1u : 0u);
        if (!c.drawn) {
            continue;
        }
        const Quad& drawn = target.quads().front().quad;
        EXPECT_FLOAT_EQ(drawn.bottomLeft.position.x, c.expected.getMinX());
        EXPECT_FLOAT_EQ(drawn.bottomLeft.position.y, c.expected.getMinY());
        EXPECT_FLOAT_EQ(drawn.topRight.position.x, c.expected.getMaxX());
        EXPECT_FLOAT_EQ(drawn.topRight.position.y, c.expected.getMaxY());
        EXPECT_NEAR(drawn.bottomLeft.texCoord.x, c.expectedBottomLeftTexture.x, 1e-5f);
        EXPECT_NEAR(drawn.bottomLeft.texCoord.y, c.expectedBottomLeftTexture.y, 1e-5f);
        EXPECT_NEAR(drawn.topRight.texCoord.x, c.expectedTopRightTexture.x, 1e-5f);
        EXPECT_NEAR(drawn.topRight.texCoord.y, c.expectedTopRightTexture.y, 1e-5f);
        // Alpha is rounded to the nearest value: 255 at half opacity gives 128.
        EXPECT_EQ(drawn.topLeft.color.a, static_cast<std::uint8_t>(255 * c.opacity + 0.5f));
        EXPECT_EQ(drawn.topLeft.color.r, 200) << "the colour itself stays";
    }
}

TEST(ClippingRendererTest, AMirroredQuadIsCutOnTheRightSide) {
    Quad mirrored = quadOver(Rect(50, 120, 100, 50));
    // Whole vertices are swapped, so bottomRight now lies at x = 50 with u = 0. The cut at x = 100
    // must move that vertex and set its u to 0.5, while bottomLeft stays at 150.
    std::swap(mirrored.bottomLeft, mirrored.bottomRight);
    std::swap(mirrored.topLeft, mirrored.topRight);
    ASSERT_TRUE(engine::clipAxisAlignedQuad(mirrored, Rect(100, 100, 200, 100)));
    EXPECT_FLOAT_EQ(mirrored.bottomRight.position.x, 100.0f);
    EXPECT_NEAR(mirrored.bottomRight.texCoord.x, 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(mirrored.bottomLeft.position.x, 150.0f);
}

}  // namespace
