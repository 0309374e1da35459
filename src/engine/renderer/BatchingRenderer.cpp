/*
 * Packs small textures onto shared surfaces and gathers each frame's quads into few draw calls. A
 * new texture gets a place on an atlas page, a mipmap page or a surface of its own, and its record
 * maps the texture's 0 to 1 coordinates to that place. Between beginFrame and endFrame, quads are
 * chained into batches by surface, then laid out as one vertex array and submitted. The first page
 * has to be created before anything is drawn, since plain colour is sampled from its white texels.
 */
#include "engine/renderer/BatchingRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/renderer/Texture2D.h"

namespace engine {

namespace {
// One texel around each atlas picture repeats its edge, so a sample reaching just past the picture
// finds its own colour and not a neighbour's.
constexpr int kBorder = 1;
// The white texels plain colour is drawn with: a block on page 0, sampled at its centre.
constexpr int kWhiteBlock = 4;
// How many draw calls back a quad may look for one on its own surface.
constexpr std::size_t kLookBack = 8;
// Ends a batch's chain of quads. Chains use indices instead of pointers because _quads may move
// its memory as it grows.
constexpr std::int32_t kNoQuad = -1;
// Mipmap pages: blocks of 8 x 8 texels, the last level's texels.
constexpr int kMipmapBlock = 1 << BatchingRenderer::kMipmapPageLevels;

// Gives the next multiple of 8: 21 becomes 28 / 8 * 8 = 24, and 24 stays 24.
int roundUpToBlock(int length) {
    return (length + kMipmapBlock - 1) / kMipmapBlock * kMipmapBlock;
}
}  // namespace

BatchingRenderer::BatchingRenderer() = default;

BatchingRenderer::~BatchingRenderer() = default;

// [SECTION] Surfaces and textures ------------------------------------------------------------------

void BatchingRenderer::createFirstPage() {
    // Expects _pages to be empty, as the white block below is taken from the front page. No
    // texture record owns that block, so releaseTexture never gives it back.
    _pages.push_back(
        {createSurface(kAtlasPageSize, kAtlasPageSize, TextureFilter::Exact), AtlasPage(kAtlasPageSize)});
    ++_surfaceCount;
    const auto block = _pages.front().packer.allocate(kWhiteBlock, kWhiteBlock);
    const std::vector<std::uint8_t> white(kWhiteBlock * kWhiteBlock * 4, 255);
    uploadSurfaceRect(_pages.front().surface, block->x, block->y, kWhiteBlock, kWhiteBlock, white.data());
    _white.live = true;
    _white.surface = _pages.front().surface;
    // The block lies at 0, 0 on an empty page, so its centre is texel position 2, 2, with white on
    // all sides. Zero spans send every corner to that one point, whatever its texture coordinates.
    _white.u0 = (static_cast<float>(block->x) + kWhiteBlock / 2.0f) / kAtlasPageSize;
    _white.v0 = (static_cast<float>(block->y) + kWhiteBlock / 2.0f) / kAtlasPageSize;
    _white.uSpan = 0.0f;
    _white.vSpan = 0.0f;
}

void BatchingRenderer::destroyAllSurfaces() {
    // Textures on a page are skipped here: they share the page's surface, which the loops below
    // destroy once. Ids start again from 1 afterwards, so ids given out earlier must no longer be
    // used.
    for (const TextureRecord& record : _textures) {
        if (record.live && !record.inAtlas) {
            destroySurface(record.surface);
        }
    }
    for (const Page& page : _pages) {
        destroySurface(page.surface);
    }
    for (const Page& page : _mipmapPages) {
        destroySurface(page.surface);
    }
    _textures.clear();
    _freeTextureIds.clear();
    _pages.clear();
    _mipmapPages.clear();
    _surfaceCount = 0;
    _white = TextureRecord{};
}

// Returns the record's index plus one, which leaves 0 to mean no texture. The size is tested
// before a page is tried, and a placement that fails leaves the record untouched, so
// placeOnOwnSurface starts from the same state either way.
unsigned int BatchingRenderer::createTexture(int width, int height, TextureFilter filter) {
    if (width <= 0 || height <= 0) {
        return 0;
    }
    TextureRecord record;
    record.live = true;
    record.width = width;
    record.height = height;
    record.mipmapped = filter == TextureFilter::Mipmapped;
    if (record.mipmapped) {
        if (width > kMipmapAtlasLargestSide || height > kMipmapAtlasLargestSide ||
            !placeInMipmapAtlas(record)) {
            placeOnOwnSurface(record);
        }
    } else if (width > kAtlasLargestWidth || height > kAtlasLargestHeight || !placeInAtlas(record)) {
        placeOnOwnSurface(record);
    }
    unsigned int id = 0;
    // Released ids are used again, the latest first: with ids 1 to 3 given out and 2 released, the
    // next texture becomes 2 and fills _textures[1].
    if (!_freeTextureIds.empty()) {
        id = _freeTextureIds.back();
        _freeTextureIds.pop_back();
        _textures[id - 1] = record;
    } else {
        _textures.push_back(record);
        id = static_cast<unsigned int>(_textures.size());
    }
    return id;
}

// Takes the first page with room for the picture and its borders, adding a page when none has it:
// a 30 x 10 picture asks for 32 x 12.
bool BatchingRenderer::placeInAtlas(TextureRecord& record) {
    const int width = record.width + 2 * kBorder;
    const int height = record.height + 2 * kBorder;
    Page* page = nullptr;
    std::optional<AtlasRegion> region;
    for (Page& candidate : _pages) {
        region = candidate.packer.allocate(width, height);
        if (region) {
            page = &candidate;
            break;
        }
    }
    if (!region) {
        _pages.push_back(
            {createSurface(kAtlasPageSize, kAtlasPageSize, TextureFilter::Exact), AtlasPage(kAtlasPageSize)});
        ++_surfaceCount;
        // Read after push_back, which may move the pages and leave older pointers dangling.
        page = &_pages.back();
        region = page->packer.allocate(width, height);
        if (!region) {
            return false;
        }
    }
    record.inAtlas = true;
    record.surface = page->surface;
    record.region = *region;
    record.borderLeft = record.borderTop = record.borderRight = record.borderBottom = kBorder;
    const float pageSize = kAtlasPageSize;
    // The coordinates cover the picture without its border: a region at x 32 has its picture start
    // at 33 / pageSize, and the span is the picture's own width.
    record.u0 = static_cast<float>(region->x + kBorder) / pageSize;
    record.v0 = static_cast<float>(region->y + kBorder) / pageSize;
    record.uSpan = static_cast<float>(record.width) / pageSize;
    record.vSpan = static_cast<float>(record.height) / pageSize;
    return true;
}

// Works as placeInAtlas does, but in whole blocks and with a border at least one block wide,
// because a texel of the last level averages 8 x 8 texels of level 0.
bool BatchingRenderer::placeInMipmapAtlas(TextureRecord& record) {
    const int width = roundUpToBlock(record.width + 2 * kMipmapBlock);
    const int height = roundUpToBlock(record.height + 2 * kMipmapBlock);
    Page* page = nullptr;
    std::optional<AtlasRegion> region;
    for (Page& candidate : _mipmapPages) {
        region = candidate.packer.allocate(width, height);
        if (region) {
            page = &candidate;
            break;
        }
    }
    if (!region) {
        const unsigned int surface =
            createSurface(kMipmapPageSize, kMipmapPageSize, TextureFilter::Mipmapped);
        // A level beyond these would average more than one block per texel and mix neighbouring
        // pictures.
        limitSurfaceMipmaps(surface, kMipmapPageLevels);
        _mipmapPages.push_back({surface, AtlasPage(kMipmapPageSize)});
        ++_surfaceCount;
        page = &_mipmapPages.back();
        region = page->packer.allocate(width, height);
        if (!region) {
            return false;
        }
    }
    // Every region is whole blocks, so shelves and slots fall on block edges.
    record.inAtlas = true;
    record.surface = page->surface;
    record.region = {region->x, region->y, width, height};
    record.borderLeft = record.borderTop = kMipmapBlock;
    // The right and bottom borders also take what the rounding added: width 30 asks for 30 + 16 =
    // 46, rounded to 48, which leaves 8 on the left and 10 on the right.
    record.borderRight = width - record.width - kMipmapBlock;
    record.borderBottom = height - record.height - kMipmapBlock;
    const float pageSize = kMipmapPageSize;
    record.u0 = static_cast<float>(region->x + kMipmapBlock) / pageSize;
    record.v0 = static_cast<float>(region->y + kMipmapBlock) / pageSize;
    record.uSpan = static_cast<float>(record.width) / pageSize;
    record.vSpan = static_cast<float>(record.height) / pageSize;
    return true;
}

std::vector<BatchingRenderer::Page>::iterator BatchingRenderer::pageOf(std::vector<Page>& pages,
                                                                       unsigned int surface) {
    // Pages are known by surface and not by position, so records stay right when a page is erased
    // and the later ones move down. Gives end() when no page has the surface.
    return std::find_if(pages.begin(), pages.end(),
                        [&](const Page& candidate) { return candidate.surface == surface; });
}

void BatchingRenderer::placeOnOwnSurface(TextureRecord& record) {
    // Side 1 (a mipmapped dot) needs two more: 2 is a power of two too.
    const auto extraFor = [](int side) {
        // A power of two has a single bit set, so 64 & 63 is 0 while 65 & 64 is not. Sides are
        // padded until they are no power of two: 64 becomes 65, 1 becomes 3 and 100 stays 100.
        const auto isPowerOfTwo = [](int length) { return (length & (length - 1)) == 0; };
        return isPowerOfTwo(side) ? (isPowerOfTwo(side + 1) ? 2 : 1) : 0;
    };
    record.borderRight = extraFor(record.width);
    record.borderBottom = extraFor(record.height);
    record.region = {0, 0, record.width + record.borderRight, record.height + record.borderBottom};
    record.surface = createSurface(record.region.width, record.region.height,
                                   record.mipmapped ? TextureFilter::Mipmapped : TextureFilter::Exact);
    ++_surfaceCount;
    // The padding is left out of the span: a picture 64 wide on a surface 65 wide ends at 64 / 65.
    record.uSpan = static_cast<float>(record.width) / static_cast<float>(record.region.width);
    record.vSpan = static_cast<float>(record.height) / static_cast<float>(record.region.height);
}

void BatchingRenderer::uploadTextureRows(unsigned int texture, int firstRow, int rowCount,
                                         const std::uint8_t* rgba) {
    if (texture == 0 || texture > _textures.size() || !_textures[texture - 1].live || rgba == nullptr) {
        return;
    }
    const TextureRecord& record = _textures[texture - 1];
    firstRow = std::max(firstRow, 0);
    // Rows past the bottom are dropped: with height 10, firstRow 8 and rowCount 5, two rows go up.
    rowCount = std::min(rowCount, record.height - firstRow);
    if (rowCount <= 0) {
        return;
    }
    uploadWithBorders(record, firstRow, rowCount, rgba);
    // Counts the picture's own bytes without borders: two rows of 30 texels add 240.
    _uploadedBytes += static_cast<std::size_t>(record.width) * static_cast<std::size_t>(rowCount) * 4;
}

// Each row goes up with its first and last texel repeated into the borders beside it, the
// picture's top and bottom rows into the borders above and below, so a border is what clamping
// to the edge would sample. A picture without side borders goes up as it is.
void BatchingRenderer::uploadWithBorders(const TextureRecord& record, int firstRow, int rowCount,
                                         const std::uint8_t* rgba) {
    const auto width = static_cast<std::size_t>(record.width);
    const auto left = static_cast<std::size_t>(record.borderLeft);
    const auto right = static_cast<std::size_t>(record.borderRight);
    // Equals the region's width in bytes: 1 + 30 + 1 texels make 128. Without side borders it is
    // the source's own row size, so the last-row offset below fits either buffer.
    const std::size_t borderedRowBytes = (left + width + right) * 4;
    const std::uint8_t* rows = rgba;
    if (left + right > 0) {
        // The buffer only grows and is kept between uploads, so strips of one picture don't
        // allocate again and again.
        _borderedRows.resize(
            std::max(_borderedRows.size(), borderedRowBytes * static_cast<std::size_t>(rowCount)));
        for (int row = 0; row < rowCount; ++row) {
            const std::uint8_t* from = rgba + width * 4 * static_cast<std::size_t>(row);
            std::uint8_t* to = _borderedRows.data() + borderedRowBytes * static_cast<std::size_t>(row);
            for (std::size_t texel = 0; texel < left; ++texel) {
                std::memcpy(to + texel * 4, from, 4);
            }
            std::memcpy(to + left * 4, from, width * 4);
            for (std::size_t texel = 0; texel < right; ++texel) {
                std::memcpy(to + (left + width + texel) * 4, from + (width - 1) * 4, 4);
            }
        }
        rows = _borderedRows.data();
    }
    const int x = record.region.x;
    const int top = record.region.y + record.borderTop;
    const int borderedWidth = record.region.width;
    uploadSurfaceRect(record.surface, x, top + firstRow, borderedWidth, rowCount, rows);
    // A picture may arrive in strips; only the strip holding row 0 fills the top border, and only
    // the one holding the last row the bottom. The rows already carry their side borders, so the
    // corners are filled too.
    if (firstRow == 0) {
        for (int border = 1; border <= record.borderTop; ++border) {
            uploadSurfaceRect(record.surface, x, top - border, borderedWidth, 1, rows);
        }
    }
    if (firstRow + rowCount == record.height) {
        const std::uint8_t* lastRow = rows + borderedRowBytes * static_cast<std::size_t>(rowCount - 1);
        for (int border = 0; border < record.borderBottom; ++border) {
            uploadSurfaceRect(record.surface, x, top + record.height + border, borderedWidth, 1, lastRow);
        }
    }
}

void BatchingRenderer::borderedPicture(const TextureRecord& record, const std::uint8_t* rgba,
                                       std::vector<std::uint8_t>& out) const {
    // Builds in memory the whole region as the uploads leave it at level 0, by clamping each
    // position into the picture: with a left border of 8 and a width of 30, x 0 to 8 read column 0
    // and x 37 to 47 read column 29. Needs all of the picture's rows in rgba.
    const int width = record.region.width;
    const int height = record.region.height;
    out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        const int row = std::clamp(y - record.borderTop, 0, record.height - 1);
        const std::uint8_t* from =
            rgba + static_cast<std::size_t>(row) * static_cast<std::size_t>(record.width) * 4;
        std::uint8_t* to = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        for (int x = 0; x < width; ++x) {
            const int column = std::clamp(x - record.borderLeft, 0, record.width - 1);
            std::memcpy(to + static_cast<std::size_t>(x) * 4, from + static_cast<std::size_t>(column) * 4, 4);
        }
    }
}

// Each level halves the one before (sizes rounded down, as the driver's), each texel the mean of
// the 2 x 2 under it; on a side of odd length the last column or row is left out. On a shared page
// a region's sides are whole blocks, so its levels halve exactly.
void BatchingRenderer::generateMipmaps(unsigned int texture, const std::uint8_t* rgba) {
    // Takes the whole picture, not a strip, and uploads levels 1 and up; level 0 has to come
    // through uploadTextureRows.
    if (texture == 0 || texture > _textures.size() || !_textures[texture - 1].live ||
        !_textures[texture - 1].mipmapped || rgba == nullptr) {
        return;
    }
    const TextureRecord& record = _textures[texture - 1];
    // Not kept between pictures: one large photo would hold its size for good.
    std::vector<std::uint8_t> levelTexels;
    std::vector<std::uint8_t> smallerTexels;
    borderedPicture(record, rgba, levelTexels);
    int width = record.region.width;
    int height = record.region.height;
    // On a surface of its own the loop ends at 1 x 1, long before 64: 100 x 65 gets there at level
    // 6. On a shared page it stops at the last level the page keeps.
    const int levels = record.inAtlas ? kMipmapPageLevels : 64;
    for (int level = 1; level <= levels && (width > 1 || height > 1); ++level) {
        const int smallerWidth = std::max(1, width / 2);
        const int smallerHeight = std::max(1, height / 2);
        smallerTexels.resize(static_cast<std::size_t>(smallerWidth) *
                             static_cast<std::size_t>(smallerHeight) * 4);
        for (int y = 0; y < smallerHeight; ++y) {
            // The clamps matter once one side has shrunk to 1 while the other is still longer:
            // both reads then hit the same row or column, and the mean stays correct.
            const int top = std::min(2 * y, height - 1);
            const int bottom = std::min(2 * y + 1, height - 1);
            for (int x = 0; x < smallerWidth; ++x) {
                const int left = std::min(2 * x, width - 1);
                const int right = std::min(2 * x + 1, width - 1);
                const auto texel = [&](int column, int row) {
                    return &levelTexels[(static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                         static_cast<std::size_t>(column)) *
                                        4];
                };
                std::uint8_t* to =
                    &smallerTexels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(smallerWidth) +
                                    static_cast<std::size_t>(x)) *
                                   4];
                for (int channel = 0; channel < 4; ++channel) {
                    const int sum = texel(left, top)[channel] + texel(right, top)[channel] +
                                    texel(left, bottom)[channel] + texel(right, bottom)[channel];
                    // Adding 2 rounds to the nearest value: a sum of 10 gives 3, and the largest
                    // sum, 1020, gives 255.
                    to[channel] = static_cast<std::uint8_t>((sum + 2) / 4);
                }
            }
        }
        // The shift loses nothing, as page regions start on multiples of 8: x 48 becomes 24, 12
        // and 6. A surface of its own starts at 0.
        uploadSurfaceLevelRect(record.surface, level, record.region.x >> level, record.region.y >> level,
                               smallerWidth, smallerHeight, smallerTexels.data());
        // The level just made becomes the source of the next. Width and height must change along
        // with it, since the texel lookup uses them to find rows.
        levelTexels.swap(smallerTexels);
        width = smallerWidth;
        height = smallerHeight;
    }
    ++_mipmapGenerations;
}

void BatchingRenderer::releaseTexture(unsigned int texture) {
    if (texture == 0 || texture > _textures.size() || !_textures[texture - 1].live) {
        return;
    }
    TextureRecord& record = _textures[texture - 1];
    if (record.inAtlas && record.mipmapped) {
        const auto page = pageOf(_mipmapPages, record.surface);
        if (page != _mipmapPages.end()) {
            page->packer.release(record.region);
            // A mipmap page goes away with its last texture. Erasing ends the iterator's use, so
            // the surface is destroyed first.
            if (page->packer.isEmpty()) {
                destroySurface(page->surface);
                --_surfaceCount;
                _mipmapPages.erase(page);
            }
        }
    } else if (record.inAtlas) {
        const auto page = pageOf(_pages, record.surface);
        if (page != _pages.end()) {
            page->packer.release(record.region);
            // Page 0 stays for the white texels.
            if (page->packer.isEmpty() && page != _pages.begin()) {
                destroySurface(page->surface);
                --_surfaceCount;
                _pages.erase(page);
            }
        }
    } else {
        destroySurface(record.surface);
        --_surfaceCount;
    }
    // A blank record is no longer live, so a second release returns early and the id can't enter
    // the free list twice. An old copy of the id will name another texture once it is reused.
    record = TextureRecord{};
    _freeTextureIds.push_back(texture);
}

// Textures on one page give the same surface; 0 stands for an unknown or released id.
unsigned int BatchingRenderer::getSurfaceOf(unsigned int texture) const {
    if (texture == 0 || texture > _textures.size() || !_textures[texture - 1].live) {
        return 0;
    }
    return _textures[texture - 1].surface;
}

const BatchingRenderer::TextureRecord* BatchingRenderer::recordFor(const Texture2D* texture) const {
    // Another renderer's texture falls back to white because its id would index the wrong table
    // here. The pointer returned leads into _textures, so it holds only until a texture is created
    // or all are destroyed.
    if (texture == nullptr || texture->getRenderer() != this) {
        return &_white;
    }
    const unsigned int id = texture->getName();
    if (id == 0 || id > _textures.size() || !_textures[id - 1].live) {
        return &_white;
    }
    return &_textures[id - 1];
}

// [SECTION] Frame ------------------------------------------------------------------------------------

void BatchingRenderer::beginFrame() {
    // Clearing keeps the vectors' memory, so later frames of similar size need no new allocations.
    _quads.clear();
    _batches.clear();
    clearFrame();
}

void BatchingRenderer::snapToPixels(const TextureRecord& record, Quad& quad) const {
    // Moves a quad onto the pixel grid when it shows a whole texture upright at its own size, so
    // that texels and pixels line up. Turned, scaled, flipped or cropped quads are left where they
    // are.
    const Vec2& bottomLeft = quad.bottomLeft.position;
    const bool upright = bottomLeft.y == quad.bottomRight.position.y &&
                         bottomLeft.x == quad.topLeft.position.x &&
                         quad.topRight.position.x == quad.bottomRight.position.x &&
                         quad.topRight.position.y == quad.topLeft.position.y;
    const bool wholeTexture =
        quad.bottomLeft.texCoord == Vec2(0.0f, 1.0f) && quad.topRight.texCoord == Vec2(1.0f, 0.0f);
    if (!upright || !wholeTexture) {
        return;
    }
    const float pixelsPerPoint = getPixelsPerPoint();
    constexpr float kSameSize = 0.01f;
    const float wide = (quad.bottomRight.position.x - bottomLeft.x) * pixelsPerPoint;
    const float high = (quad.topLeft.position.y - bottomLeft.y) * pixelsPerPoint;
    // Compared in pixels: at 2 pixels per point, a texture 100 texels wide has to be drawn 50
    // points wide to count as unscaled.
    if (std::fabs(wide - static_cast<float>(record.width)) > kSameSize ||
        std::fabs(high - static_cast<float>(record.height)) > kSameSize) {
        return;
    }
    // Worked out before any corner moves, as bottomLeft refers into the quad itself. At 2 pixels
    // per point, x 10.3 is pixel 20.6, rounds to 21 and gives 10.5, a shift of 0.2; one shift for
    // all corners keeps the size.
    const Vec2 shift(std::round(bottomLeft.x * pixelsPerPoint) / pixelsPerPoint - bottomLeft.x,
                     std::round(bottomLeft.y * pixelsPerPoint) / pixelsPerPoint - bottomLeft.y);
    quad.bottomLeft.position += shift;
    quad.bottomRight.position += shift;
    quad.topLeft.position += shift;
    quad.topRight.position += shift;
}

void BatchingRenderer::drawQuad(const Texture2D* texture, const Quad& drawn) {
    const TextureRecord& record = *recordFor(texture);
    Quad quad = drawn;
    // Plain colour has no texels to line up, so its quads keep their exact place.
    if (&record != &_white) {
        snapToPixels(record, quad);
    }
    PendingQuad pending{};
    // This corner order is the vertex order submitFrame receives, since endFrame copies the four
    // as they are.
    const QuadVertex* corners[4] = {&quad.bottomLeft, &quad.bottomRight, &quad.topLeft, &quad.topRight};
    Bounds bounds{corners[0]->position.x, corners[0]->position.y, corners[0]->position.x,
                  corners[0]->position.y};
    for (int index = 0; index < 4; ++index) {
        const QuadVertex& corner = *corners[index];
        pending.corners[index] = {corner.position.x,
                                  corner.position.y,
                                  record.u0 + corner.texCoord.x * record.uSpan,
                                  record.v0 + corner.texCoord.y * record.vSpan,
                                  corner.color.r,
                                  corner.color.g,
                                  corner.color.b,
                                  corner.color.a};
        bounds.minX = std::min(bounds.minX, corner.position.x);
        bounds.minY = std::min(bounds.minY, corner.position.y);
        bounds.maxX = std::max(bounds.maxX, corner.position.x);
        bounds.maxY = std::max(bounds.maxY, corner.position.y);
    }
    pending.bounds = bounds;
    // The batch is chosen from the quad's final, snapped bounds, and before the quad joins _quads,
    // whose size then gives its index.
    pending.batch = batchFor(record.surface, bounds);
    pending.nextInBatch = kNoQuad;
    const auto quadIndex = static_cast<std::int32_t>(_quads.size());
    _quads.push_back(pending);

    Batch& batch = _batches[pending.batch];
    // A batch fresh from batchFor has no quads yet. Otherwise the quad goes to the tail of the
    // chain, which keeps the drawing order within the batch, and the batch's bounds grow to take
    // it in.
    if (batch.lastQuad == kNoQuad) {
        batch.firstQuad = quadIndex;
        batch.bounds = bounds;
    } else {
        _quads[static_cast<std::size_t>(batch.lastQuad)].nextInBatch = quadIndex;
        batch.bounds = {std::min(batch.bounds.minX, bounds.minX), std::min(batch.bounds.minY, bounds.minY),
                        std::max(batch.bounds.maxX, bounds.maxX), std::max(batch.bounds.maxY, bounds.maxY)};
    }
    batch.lastQuad = quadIndex;
    ++batch.quadCount;
}

// The draw call a quad on `surface` joins: the latest one on that surface, if the quad can move
// back past every call after it without covering or being covered by their quads; else a new one.
std::uint32_t BatchingRenderer::batchFor(unsigned int surface, const Bounds& bounds) {
    std::size_t steps = 0;
    // Walks back from the newest batch. With batches on surfaces 1 and 2, a quad on 1 joins the
    // first if it is clear of the second's quads, else it opens a third. The surface is compared
    // before the overlap because a quad added to a batch's tail is still drawn over that batch's
    // own quads.
    for (std::size_t index = _batches.size(); index-- > 0 && steps < kLookBack; ++steps) {
        const Batch& batch = _batches[index];
        if (batch.surface == surface) {
            return static_cast<std::uint32_t>(index);
        }
        if (overlapsBatch(batch, bounds)) {
            break;
        }
    }
    _batches.push_back({surface, bounds, kNoQuad, kNoQuad, 0});
    return static_cast<std::uint32_t>(_batches.size() - 1);
}

bool BatchingRenderer::overlapsBatch(const Batch& batch, const Bounds& bounds) const {
    // The batch's box is a quick first test; it may span gaps, so a hit is checked quad by quad.
    // Quads at x 0 to 10 and 90 to 100 make a box of 0 to 100, yet one at 40 to 50 touches
    // neither.
    if (!batch.bounds.overlaps(bounds)) {
        return false;
    }
    for (std::int32_t quad = batch.firstQuad; quad != kNoQuad;
         quad = _quads[static_cast<std::size_t>(quad)].nextInBatch) {
        if (_quads[static_cast<std::size_t>(quad)].bounds.overlaps(bounds)) {
            return true;
        }
    }
    return false;
}

void BatchingRenderer::endFrame() {
    _lastQuads = _quads.size();
    _calls.clear();
    // Four vertices per quad, sized up front so the copies below write straight into place.
    _vertices.resize(_quads.size() * 4);
    std::size_t nextQuad = 0;
    for (const Batch& batch : _batches) {
        // Each call names its first quad and its count in the new order: chains 0, 2 and 1 are
        // laid out as 0, 2, 1, with calls starting at 0 for two quads and at 2 for one.
        _calls.push_back({batch.surface, nextQuad, batch.quadCount});
        for (std::int32_t quad = batch.firstQuad; quad != kNoQuad;
             quad = _quads[static_cast<std::size_t>(quad)].nextInBatch) {
            std::copy_n(_quads[static_cast<std::size_t>(quad)].corners, 4, &_vertices[nextQuad * 4]);
            ++nextQuad;
        }
    }
    _lastDrawCalls = _calls.size();
    // Called for an empty frame as well, with no vertices and no calls.
    submitFrame(_vertices, _calls);
}

}  // namespace engine
