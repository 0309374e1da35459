/*
 * Checks how pictures are packed onto shared surfaces and how quads are gathered into draw calls,
 * with a recorder standing in for the GPU. The page tests exercise the allocator alone. The
 * batching tests create textures through the director's renderer, then ask the recorder which
 * surface each one landed on, or draw a frame and read back its vertices and draw calls. The
 * fixture holds a reference to the textures it makes until TearDown, so pages and counts shrink
 * only where a test gives textures up itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "engine/base/AutoreleasePool.h"
#include "engine/renderer/AtlasPage.h"
#include "engine/renderer/QuadBuilder.h"
#include "engine/renderer/RecordingRenderer.h"
#include "engine/renderer/Texture2D.h"
#include "support/HeadlessDirector.h"

namespace {

using engine::AtlasPage;
using engine::AtlasRegion;
using engine::BatchingRenderer;
using engine::RecordingRenderer;
using engine::Texture2D;
using engine::TextureFilter;

// Treats regions as half open, so neighbours that share an edge do not overlap: one ending at x =
// 10 and one starting at 10 fail the test 10 < 10.
bool overlap(const AtlasRegion& a, const AtlasRegion& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(AtlasPageTest, RegionsFitThePageAndNeverOverlap) {
    AtlasPage page(256);
    std::vector<AtlasRegion> regions;
    const struct {
        int width;
        int height;
    } sizes[] = {{10, 10}, {100, 20}, {30, 18}, {256, 8}, {1, 1}, {64, 64}, {200, 30}, {17, 60}};
    // Four rounds ask for 4 * 15805 = 63220 of the page's 65536 pixels. Packing loses some room,
    // so a request may be refused and is then skipped; more than half of the 32 have to succeed.
    for (int round = 0; round < 4; ++round) {
        for (const auto& size : sizes) {
            if (auto region = page.allocate(size.width, size.height)) {
                // A region may be larger than the request, and the checks below use the size
                // granted, not the size asked for.
                EXPECT_GE(region->width, size.width);
                EXPECT_GE(region->height, size.height);
                regions.push_back(*region);
            }
        }
    }
    EXPECT_GT(regions.size(), 16u);
    for (std::size_t a = 0; a < regions.size(); ++a) {
        EXPECT_GE(regions[a].x, 0);
        EXPECT_GE(regions[a].y, 0);
        EXPECT_LE(regions[a].x + regions[a].width, 256);
        EXPECT_LE(regions[a].y + regions[a].height, 256);
        for (std::size_t b = a + 1; b < regions.size(); ++b) {
            EXPECT_FALSE(overlap(regions[a], regions[b])) << a << " and " << b;
        }
    }
    EXPECT_FALSE(page.allocate(257, 1)) << "wider than the page";
}

TEST(AtlasPageTest, ReleasedRegionsAreTakenAgainAndAnEmptiedPageHasAllItsRoom) {
    AtlasPage page(128);
    std::vector<AtlasRegion> regions;
    // Ends when the page refuses a request. Four squares of 30 take 120 of the 128 pixels along a
    // side and a fifth does not fit, hence 4 * 4 = 16.
    while (auto region = page.allocate(30, 30)) {
        regions.push_back(*region);
    }
    ASSERT_EQ(regions.size(), 16u) << "four shelves of four";
    page.release(regions[5]);
    // The released place is the only one free, so a slightly smaller request has to land exactly
    // there.
    const auto again = page.allocate(28, 25);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->x, regions[5].x);
    EXPECT_EQ(again->y, regions[5].y);
    EXPECT_FALSE(page.allocate(30, 30)) << "full again";
    // The place of regions[5] now belongs to again. Skipping it here and releasing again below
    // gives each place back exactly once.
    for (const AtlasRegion& region : regions) {
        if (region.x != again->x || region.y != again->y) {
            page.release(region);
        }
    }
    page.release(*again);
    EXPECT_TRUE(page.isEmpty());
    // Succeeds only if the shelves cut for the 30 pixel squares no longer divide the page.
    EXPECT_TRUE(page.allocate(128, 128)) << "the whole page is free";
}

// Textures made while a recorder is the director's renderer.
class BatchingTest : public testsupport::HeadlessDirectorTest {
  protected:
    void SetUp() override {
        HeadlessDirectorTest::SetUp();
        // A texture belongs to the renderer the director has when it is created, so the recorder
        // has to be in place before a test makes one.
        director()->setRenderer(&recorder);
    }
    // Makes a texture of uniform non-zero RGBA bytes. The fixture owns the extra reference through
    // kept, so a test that releases a texture early must take it out of kept first.
    Texture2D* solid(int width, int height, TextureFilter filter = TextureFilter::Exact) {
        const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4), 200);
        Texture2D* texture = Texture2D::createWithPixels(pixels.data(), width, height, filter);
        texture->retain();
        kept.push_back(texture);
        return texture;
    }
    // Runs before the members are destroyed, so these references are given up while the recorder
    // still exists.
    void TearDown() override {
        for (Texture2D* texture : kept) {
            texture->release();
        }
        HeadlessDirectorTest::TearDown();
    }
    // Draws each texture at its rectangle (window points) in one frame.
    struct Draw {
        // May be null, for a quad without a texture.
        const Texture2D* texture;
        engine::Rect area;
    };
    // With the identity transform the corners submitted are those of the area, unless the renderer
    // itself moves them.
    void drawFrame(const std::vector<Draw>& draws) {
        recorder.beginFrame();
        for (const Draw& draw : draws) {
            recorder.drawQuad(draw.texture, engine::makeQuad(engine::AffineTransform::IDENTITY, draw.area,
                                                             engine::Color4B(255, 255, 255, 255)));
        }
        recorder.endFrame();
    }

    RecordingRenderer recorder;
    std::vector<Texture2D*> kept;
};

TEST_F(BatchingTest, SmallTexturesSharePagesAndLargeOnesHaveTheirOwn) {
    std::set<unsigned int> smallSurfaces;
    for (int i = 0; i < 40; ++i) {
        // Sizes run from 20 x 10 to 59 x 49. The set keeps distinct surfaces only, so one element
        // means that they all share a page.
        smallSurfaces.insert(recorder.getSurfaceOf(solid(20 + i, 10 + i)->getName()));
    }
    EXPECT_EQ(smallSurfaces.size(), 1u) << "forty labels on one page";
    // One pixel over the limit on a single side is enough to keep a picture off the shared pages.
    const unsigned int wide =
        recorder.getSurfaceOf(solid(BatchingRenderer::kAtlasLargestWidth + 1, 8)->getName());
    const unsigned int tall =
        recorder.getSurfaceOf(solid(8, BatchingRenderer::kAtlasLargestHeight + 1)->getName());
    EXPECT_EQ(smallSurfaces.count(wide), 0u);
    EXPECT_EQ(smallSurfaces.count(tall), 0u);
    EXPECT_NE(wide, tall);
    EXPECT_EQ(recorder.getAtlasPageCount(), 1u);
    // The shared page, the wide picture's surface and the tall one's.
    EXPECT_EQ(recorder.getSurfaceCount(), 3u);

    // A page that is full opens the next; it goes again with its last texture.
    std::vector<Texture2D*> big;
    for (int i = 0; i < 20; ++i) {
        big.push_back(solid(BatchingRenderer::kAtlasLargestWidth, BatchingRenderer::kAtlasLargestHeight));
    }
    EXPECT_GE(recorder.getAtlasPageCount(), 10u) << "two to a page";
    for (Texture2D* texture : big) {
        // Taken out first, or TearDown would release the texture a second time.
        kept.erase(std::find(kept.begin(), kept.end(), texture));
        texture->release();
    }
    // No frame has been stepped, so the pool still holds the reference from create; clearing it
    // destroys the textures and empties their pages.
    engine::AutoreleasePool::getInstance()->clear();
    EXPECT_EQ(recorder.getAtlasPageCount(), 1u);
    // The 40 small ones, the wide one and the tall one. The small ones also keep the first page
    // alive.
    EXPECT_EQ(recorder.getTextureCount(), 42u);
}

// Two kinds of texture for the driver: no surface has a side of a power of two, whatever the
// pictures' sizes and filters.
TEST_F(BatchingTest, NoSurfaceHasASideOfAPowerOfTwo) {
    const struct {
        int width;
        int height;
    } sizes[] = {{1, 1}, {2, 2}, {1024, 1024}, {512, 2048}, {1000, 600}, {600, 1000}, {1025, 4}, {3, 4096}};
    for (const TextureFilter filter : {TextureFilter::Exact, TextureFilter::Mipmapped}) {
        for (const auto& size : sizes) {
            Texture2D* texture = solid(size.width, size.height, filter);
            // The texture reports the picture's size, even where its surface had to be made with
            // other sides.
            EXPECT_EQ(texture->getPixelsWide(), size.width);
            EXPECT_EQ(texture->getPixelsHigh(), size.height);
        }
    }
    // For each filter, 1 x 1 and 2 x 2 can share a page while the other six have a surface each: 2
    // * 7 = 14.
    ASSERT_GE(recorder.createdSurfaceSizes().size(), 14u) << "the smallest share pages";
    for (const auto& [width, height] : recorder.createdSurfaceSizes()) {
        // n & (n - 1) clears the lowest set bit, so it is 0 only for a power of two: 1024 & 1023
        // is 0, while 1026 & 1025 is 1024.
        EXPECT_NE(width & (width - 1), 0) << width << " x " << height;
        EXPECT_NE(height & (height - 1), 0) << width << " x " << height;
    }
}

// Small pictures share pages of their own, apart from exact textures; a large picture has a
// surface of its own. Each picture's levels are made once, with its pixels.
TEST_F(BatchingTest, MipmappedPicturesSharePagesOfTheirOwnAndHaveTheirLevelsMadeOnce) {
    Texture2D* label = solid(20, 10);
    // The same size as the label, so only the filter can send the two to different pages.
    Texture2D* firstPicture = solid(20, 10, TextureFilter::Mipmapped);
    Texture2D* secondPicture = solid(64, 40, TextureFilter::Mipmapped);
    const unsigned int page = recorder.getSurfaceOf(firstPicture->getName());
    EXPECT_EQ(recorder.getSurfaceOf(secondPicture->getName()), page);
    EXPECT_NE(recorder.getSurfaceOf(label->getName()), page);
    EXPECT_EQ(recorder.getAtlasPageCount(), 1u);
    EXPECT_EQ(recorder.getMipmapPageCount(), 1u);
    // Counted per picture, not per page: the second one joins the page without the first one's
    // levels being made again.
    EXPECT_EQ(recorder.getMipmapGenerationCount(), 2u);
    Texture2D* large = solid(BatchingRenderer::kMipmapAtlasLargestSide + 1, 8, TextureFilter::Mipmapped);
    EXPECT_NE(recorder.getSurfaceOf(large->getName()), page);
    EXPECT_EQ(recorder.getMipmapGenerationCount(), 3u);
    const std::vector<std::uint8_t> pixels(20 * 10 * 4, 0);
    label->generateMipmaps(pixels.data());
    EXPECT_EQ(recorder.getMipmapGenerationCount(), 3u) << "an exact texture has no levels to make";

    // The page goes with its last picture.
    for (Texture2D* picture : {firstPicture, secondPicture}) {
        kept.erase(std::find(kept.begin(), kept.end(), picture));
        picture->release();
    }
    engine::AutoreleasePool::getInstance()->clear();
    EXPECT_EQ(recorder.getMipmapPageCount(), 0u);
}

// Text and icons at scale 1 come out texel for pixel: a quad at 1:1 moves onto whole pixels, any
// other stays where it is.
TEST_F(BatchingTest, QuadsThatShowTheirTextureAtItsSizeLandOnWholePixels) {
    Texture2D* texture = solid(40, 10);
    const struct Case {
        const char* what;
        engine::Rect area;
        float expectedX;
        float expectedY;
    } cases[] = {
        {"at its size, between pixels", {100.3f, 50.6f, 40.0f, 10.0f}, 100.0f, 51.0f},
        {"at its size, half way", {10.5f, 20.25f, 40.0f, 10.0f}, 11.0f, 20.0f},
        {"magnified", {100.3f, 50.6f, 80.0f, 20.0f}, 100.3f, 50.6f},
        {"a hair smaller", {100.3f, 50.6f, 39.9f, 10.0f}, 100.3f, 50.6f},
    };
    for (const Case& c : cases) {
        drawFrame({{texture, c.area}});
        ASSERT_EQ(recorder.submittedVertices().size(), 4u);
        // The first of a quad's four vertices is its bottom left and the last its top right, so
        // the two give both place and size.
        const auto& bottomLeft = recorder.submittedVertices()[0];
        const auto& topRight = recorder.submittedVertices()[3];
        EXPECT_FLOAT_EQ(bottomLeft.x, c.expectedX) << c.what;
        EXPECT_FLOAT_EQ(bottomLeft.y, c.expectedY) << c.what;
        EXPECT_FLOAT_EQ(topRight.x - bottomLeft.x, c.area.size.width) << c.what << ": the size stays";
        EXPECT_FLOAT_EQ(topRight.y - bottomLeft.y, c.area.size.height) << c.what;
    }
    // Two device pixels per point: a texture of 40 x 10 pixels is drawn at 1:1 over 20 x 5 points,
    // onto whole device pixels, that is half points.
    recorder.setPixelsPerPoint(2.0f);
    // In device pixels the corner is (200.6, 101.2), which rounds to (201, 101) and is (100.5,
    // 50.5) in points.
    drawFrame({{texture, {100.3f, 50.6f, 20.0f, 5.0f}}});
    EXPECT_FLOAT_EQ(recorder.submittedVertices()[0].x, 100.5f);
    EXPECT_FLOAT_EQ(recorder.submittedVertices()[0].y, 50.5f);
    // 40 x 10 points are now 80 x 20 device pixels, twice the texture, so the quad stays where it
    // is.
    drawFrame({{texture, {100.3f, 50.6f, 40.0f, 10.0f}}});
    EXPECT_FLOAT_EQ(recorder.submittedVertices()[0].x, 100.3f) << "magnified on that display";
    // Back to one pixel per point, so the quad below is at its texture's size and only its slant
    // can keep it from moving.
    recorder.setPixelsPerPoint(1.0f);

    // Slanted, the quad is not moved, even at its size.
    recorder.beginFrame();
    engine::Quad quad = engine::makeQuad(engine::AffineTransform::IDENTITY, {100.3f, 50.6f, 40.0f, 10.0f},
                                         engine::Color4B(255, 255, 255, 255));
    // Moving both top corners alike keeps the width at 40 and the height at 10.
    quad.topLeft.position.x += 5.0f;
    quad.topRight.position.x += 5.0f;
    recorder.drawQuad(texture, quad);
    recorder.endFrame();
    EXPECT_FLOAT_EQ(recorder.submittedVertices()[0].x, 100.3f) << "a sheared quad";
}

TEST_F(BatchingTest, DrawCallsFollowTheSurfacesInViewWhereverTheDrawingOrderAllows) {
    Texture2D* label = solid(40, 10);
    Texture2D* icon = solid(16, 16);
    Texture2D* island = solid(1024, 1024);
    Texture2D* balloon = solid(600, 600);
    // The label and the icon share a page; the island and the balloon have surfaces of their own.
    // A quad may join an earlier batch of its surface only if it overlaps nothing drawn in
    // between. In the first case nothing overlaps, so three surfaces make three calls and the
    // untextured quad adds none. In the second the icon lies on the island and needs a new call;
    // in the third it is clear of the island and joins the label.
    const struct Case {
        const char* what;
        std::vector<Draw> draws;
        std::size_t drawCalls;
    } cases[] = {
        {"labels and pictures side by side",
         {{label, {0, 0, 40, 10}},
          {island, {100, 0, 200, 200}},
          {icon, {0, 20, 16, 16}},
          {balloon, {400, 0, 100, 100}},
          {label, {0, 300, 40, 10}},
          {island, {600, 0, 100, 100}},
          {nullptr, {0, 500, 960, 40}}},
         3},
        {"a label over a picture over a label",
         {{label, {0, 0, 100, 100}}, {island, {50, 50, 100, 100}}, {icon, {60, 60, 10, 10}}},
         3},
        {"a label beside the picture it follows joins the label before",
         {{label, {0, 0, 100, 100}}, {island, {50, 50, 100, 100}}, {icon, {300, 300, 10, 10}}},
         2},
    };
    for (const Case& c : cases) {
        drawFrame(c.draws);
        EXPECT_EQ(recorder.batchCount(), c.drawCalls) << c.what;
        // Batching reorders quads but drops none.
        EXPECT_EQ(recorder.getQuadCount(), c.draws.size()) << c.what;
    }
    // Overlapping quads keep their order: the icon is drawn after the island it covers.
    drawFrame(cases[1].draws);
    // The label's page appears twice, before and after the island, since the icon lies on that
    // page too.
    const std::vector<unsigned int> expected = {recorder.getSurfaceOf(label->getName()),
                                                recorder.getSurfaceOf(island->getName()),
                                                recorder.getSurfaceOf(icon->getName())};
    EXPECT_EQ(recorder.drawCallSurfaces(), expected);
}

TEST_F(BatchingTest, ATextureThatOutlivesItsRendererIsLetGoSafely) {
    Texture2D* orphan = nullptr;
    {
        RecordingRenderer shortLived;
        director()->setRenderer(&shortLived);
        const std::uint8_t pixels[16] = {};
        orphan = Texture2D::createWithPixels(pixels, 2, 2);
        orphan->retain();
        EXPECT_EQ(orphan->getRenderer(), &shortLived);
        // The director must let go of the short-lived renderer before the block ends and destroys
        // it.
        director()->setRenderer(&recorder);
    }
    const std::uint8_t pixels[16] = {};
    // The texture's renderer is gone by now, so neither this call nor the release may reach it.
    orphan->updateRows(0, 2, pixels);
    orphan->release();
    EXPECT_EQ(recorder.getTextureCount(), 0u);
}

}  // namespace
