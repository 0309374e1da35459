#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/renderer/AtlasPage.h"
#include "engine/renderer/Renderer.h"

namespace engine {

// The part of a renderer that does not depend on the graphics API: where each texture's pixels
// live and which quads share a draw call. Subclasses supply "surfaces" (GPU textures) and draw the
// finished frame; the GL renderer and the recording renderer share everything else, so a headless
// test sees the draw calls and uploads the window would make.
//
// Textures: small exact ones (labels, icons) are packed into square atlas pages with a one-texel
// border copied from their edges, so linear filtering never pulls in a neighbour; a larger one
// gets a surface of its own. Small mipmapped ones (thumbnails) share pages of their own whose
// smaller levels stop at 1/8 (`kMipmapPageLevels`): each picture sits on whole blocks of 8 x 8
// texels with a border of one block copied from its edges, so down to the last level a texel
// holds one picture only and filtering never blends in a neighbour. A larger mipmapped picture has
// a surface of its own with every level. Levels are made here, from the picture's pixels, by
// averaging blocks of 2 x 2 texels, and uploaded for the picture's region only: the driver's own
// mipmap generation runs over the whole surface, and a software driver builds a shader for it.
// Every surface has the same format (RGBA8) and is of one of three kinds (exact, mipmapped, and
// mipmapped with levels stopped at 1/8), and no side of a surface is a power of two: a software
// driver builds its shader anew for each kind of texture it samples, and with three kinds all are
// built before the first frame. A texture with a side of a power of
// two gets one more column or row, a copy of its edge. Page 0 lives as long as the renderer and
// holds the white texels that plain colour is drawn with; any other page goes when its last
// texture is released.
//
// Pixel-exact drawing: a quad that is not turned and shows its whole texture at exactly its size
// in device pixels is moved to the nearest whole pixel, so that each texel lands on one pixel and
// text and icons at scale 1 come out as they were rasterised.
//
// Batching: quads keep visit order, and consecutive quads on one surface are one draw call. A quad
// may also join an earlier draw call on its surface when it overlaps none of the quads drawn in
// between, so labels interleaved with pictures still cost about one call per surface in view.
// Window points throughout; the frame's lists keep their capacity, so a frame no larger than an
// earlier one allocates nothing.
class BatchingRenderer : public Renderer {
  public:
    // The driver zero-fills a surface when it is made, so a page costs its whole size at once:
    // 4 MB, where a 2048 page would be 16 MB for the first label.
    static constexpr int kAtlasPageSize = 1020;
    // The largest texture that goes into an atlas page, its border not counted.
    static constexpr int kAtlasLargestWidth = 1018;
    static constexpr int kAtlasLargestHeight = 508;
    // Pages of mipmapped pictures: levels halve exactly three times (1016 = 8 x 127).
    static constexpr int kMipmapPageSize = 1016;
    static constexpr int kMipmapPageLevels = 3;
    static constexpr int kMipmapAtlasLargestSide = 240;

    struct Vertex {
        float x;
        float y;
        float u;
        float v;
        std::uint8_t r;
        std::uint8_t g;
        std::uint8_t b;
        std::uint8_t a;
    };
    // One draw call: `quadCount` quads from quad `firstQuad` of the frame's vertices, one surface.
    struct DrawCall {
        unsigned int surface;
        std::size_t firstQuad;
        std::size_t quadCount;
    };

    ~BatchingRenderer() override;

    void beginFrame() override;
    void drawQuad(const Texture2D* texture, const Quad& quad) override;
    void endFrame() override;

    unsigned int createTexture(int width, int height, TextureFilter filter) override;
    void uploadTextureRows(unsigned int texture, int firstRow, int rowCount,
                           const std::uint8_t* rgba) override;
    void generateMipmaps(unsigned int texture, const std::uint8_t* rgba) override;
    void releaseTexture(unsigned int texture) override;

    // Draw calls and quads of the last finished frame.
    std::size_t getDrawCallCount() const { return _lastDrawCalls; }
    std::size_t getQuadCount() const { return _lastQuads; }
    // Surfaces alive now (atlas pages and textures of their own), atlas pages among them.
    std::size_t getSurfaceCount() const { return _surfaceCount; }
    std::size_t getAtlasPageCount() const { return _pages.size(); }
    std::size_t getMipmapPageCount() const { return _mipmapPages.size(); }
    std::size_t getTextureCount() const { return _textures.size() - _freeTextureIds.size(); }
    // Picture bytes uploaded since the renderer was made (borders not counted).
    std::size_t getUploadedBytes() const { return _uploadedBytes; }
    // The surface a texture's pixels are on; 0 for an unknown texture.
    unsigned int getSurfaceOf(unsigned int texture) const;
    // Mipmap generations since the renderer was made.
    std::size_t getMipmapGenerationCount() const { return _mipmapGenerations; }

  protected:
    BatchingRenderer();
    // Makes page 0; subclasses call it once their surfaces can be made.
    void createFirstPage();
    // Releases every texture and page; subclasses call it in their destructor while surfaces can
    // still be destroyed.
    void destroyAllSurfaces();
    unsigned int getFirstPageSurface() const { return _white.surface; }

    // A width x height RGBA8 surface with undefined contents; its id is never 0. A mipmapped one
    // has every smaller level, as undefined.
    virtual unsigned int createSurface(int width, int height, TextureFilter filter) = 0;
    // Rows from the top, `width` texels each, tightly packed.
    virtual void uploadSurfaceRect(unsigned int surface, int x, int y, int width, int height,
                                   const std::uint8_t* rgba) = 0;
    // Texels of one smaller level of a mipmapped surface (level 1 is half the size), as above.
    virtual void uploadSurfaceLevelRect(unsigned int surface, int level, int x, int y, int width, int height,
                                        const std::uint8_t* rgba) = 0;
    // Draws a mipmapped surface from its first `levels` smaller levels at most.
    virtual void limitSurfaceMipmaps(unsigned int /*surface*/, int /*levels*/) {}
    virtual void destroySurface(unsigned int surface) = 0;
    virtual void clearFrame() = 0;
    virtual void submitFrame(const std::vector<Vertex>& vertices, const std::vector<DrawCall>& calls) = 0;

  private:
    struct TextureRecord {
        bool live = false;
        unsigned int surface = 0;
        bool inAtlas = false;
        bool mipmapped = false;
        // The texels it takes on its surface, borders included, and the borders' widths.
        AtlasRegion region;
        int borderLeft = 0;
        int borderTop = 0;
        int borderRight = 0;
        int borderBottom = 0;
        int width = 0;
        int height = 0;
        float u0 = 0.0f;
        float v0 = 0.0f;
        float uSpan = 1.0f;
        float vSpan = 1.0f;
    };
    struct Page {
        unsigned int surface;
        AtlasPage packer;
    };
    struct Bounds {
        float minX;
        float minY;
        float maxX;
        float maxY;
        bool overlaps(const Bounds& other) const {
            return minX < other.maxX && other.minX < maxX && minY < other.maxY && other.minY < maxY;
        }
    };
    struct PendingQuad {
        Vertex corners[4];
        Bounds bounds;
        std::uint32_t batch;
        std::int32_t nextInBatch;
    };
    struct Batch {
        unsigned int surface;
        Bounds bounds;
        std::int32_t firstQuad;
        std::int32_t lastQuad;
        std::size_t quadCount;
    };

    const TextureRecord* recordFor(const Texture2D* texture) const;
    bool placeInAtlas(TextureRecord& record);
    bool placeInMipmapAtlas(TextureRecord& record);
    std::vector<Page>::iterator pageOf(std::vector<Page>& pages, unsigned int surface);
    void placeOnOwnSurface(TextureRecord& record);
    void uploadWithBorders(const TextureRecord& record, int firstRow, int rowCount, const std::uint8_t* rgba);
    // The record's region as it lies on its surface: the picture with its borders.
    void borderedPicture(const TextureRecord& record, const std::uint8_t* rgba,
                         std::vector<std::uint8_t>& out) const;
    std::uint32_t batchFor(unsigned int surface, const Bounds& bounds);
    bool overlapsBatch(const Batch& batch, const Bounds& bounds) const;
    // Moves a quad that shows the record's texture at 1:1 onto whole device pixels.
    void snapToPixels(const TextureRecord& record, Quad& quad) const;

    std::vector<TextureRecord> _textures;  // texture id - 1
    std::vector<unsigned int> _freeTextureIds;
    std::vector<Page> _pages;
    std::vector<Page> _mipmapPages;
    std::size_t _surfaceCount = 0;
    TextureRecord _white;
    std::vector<std::uint8_t> _borderedRows;
    std::size_t _uploadedBytes = 0;
    std::size_t _mipmapGenerations = 0;

    std::vector<PendingQuad> _quads;
    std::vector<Batch> _batches;
    std::vector<Vertex> _vertices;
    std::vector<DrawCall> _calls;
    std::size_t _lastDrawCalls = 0;
    std::size_t _lastQuads = 0;
};

}  // namespace engine
