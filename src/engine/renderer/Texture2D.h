#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/base/Ref.h"
#include "engine/math/Size.h"
#include "engine/renderer/Renderer.h"

namespace engine {

class Image;
class TextureCache;
struct TextureCacheEntry;

// A picture ready to draw. Its pixels live in the renderer that was drawing when it was made (the
// director's), never in the texture itself: a headless view's renderer keeps none, so only the
// size is known there and layout works the same without a GPU. The storage goes back to the
// renderer with the last reference, unless that renderer is gone already (a closed window).
class Texture2D : public Ref {
  public:
    // A mipmapped texture made here has its levels made too.
    static Texture2D* createWithImage(const Image& image, TextureFilter filter = TextureFilter::Exact);
    // RGBA8 pixels, rows from the top.
    static Texture2D* createWithPixels(const std::uint8_t* rgba, int width, int height,
                                       TextureFilter filter = TextureFilter::Exact);
    // A texture whose pixels arrive later, in bands of rows (`updateRows`); what it shows before
    // every row has arrived (and, mipmapped, before `generateMipmaps`) is undefined. Null for an
    // empty size.
    static Texture2D* createWithSize(int width, int height, TextureFilter filter = TextureFilter::Exact);
    // The same, with its storage in the renderer made only when its first rows arrive: handed out
    // for its size alone, long before its pixels (making the storage of a large picture takes a
    // software renderer milliseconds that the frame handing it out has not to spare).
    static Texture2D* createWithSizeForLater(int width, int height,
                                             TextureFilter filter = TextureFilter::Exact);
    ~Texture2D() override;

    // Uploads `rowCount` rows (RGBA8, tightly packed) starting at row `firstRow` from the top.
    void updateRows(int firstRow, int rowCount, const std::uint8_t* rgba);
    // True once every row has arrived and not one pixel of them can be seen (alpha 0 throughout):
    // such a picture (a placeholder that only gives a widget its extent) need not be drawn.
    bool isInvisible() const { return _visibility == Visibility::Invisible; }
    // True while the pixels of a texture that was handed out before them are still on their way
    // (see TextureCache::addImageInBands): it has its size, and nothing of it is drawn yet.
    bool isArriving() const { return _arriving; }
    void setArriving(bool arriving) { _arriving = arriving; }
    // True for a texture from `createWithSizeForLater` until its storage is made.
    bool isStoragePending() const { return _storagePending; }
    // Makes the storage of a texture from `createWithSizeForLater` now (its first rows would);
    // nothing for any other.
    void makeStorage();
    // Makes the smaller levels of a mipmapped texture from its picture (RGBA8, rows from the top,
    // the rows uploaded); nothing for an exact one.
    void generateMipmaps(const std::uint8_t* rgba);
    TextureFilter getFilter() const { return _filter; }
    // What making a mipmapped texture's levels costs, in bytes of work: the whole picture is read
    // (its levels add a third to its size); 0 for an exact texture.
    std::size_t getMipmapWorkBytes() const { return _filter == TextureFilter::Mipmapped ? getByteSize() : 0; }

    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    Size getContentSize() const { return {static_cast<float>(_width), static_cast<float>(_height)}; }
    // Bytes of pixels the texture takes in its renderer.
    std::size_t getByteSize() const {
        return static_cast<std::size_t>(_width) * static_cast<std::size_t>(_height) * 4;
    }
    // The renderer's number for the texture; 0 when the renderer keeps no pixels.
    unsigned int getName() const { return _name; }
    // The renderer that holds the pixels; null without one.
    const Renderer* getRenderer() const { return _renderer; }

  private:
    friend class TextureCache;

    Texture2D() = default;
    void onOneReferenceLeft() override;
    void onSecondReferenceTaken() override;
    Renderer* liveRenderer() const;

    enum class Visibility { NotKnownYet, Visible, Invisible };

    int _width = 0;
    int _height = 0;
    Visibility _visibility = Visibility::NotKnownYet;
    long _rowsSeen = 0;
    bool _arriving = false;
    bool _storagePending = false;
    TextureFilter _filter = TextureFilter::Exact;
    unsigned int _name = 0;
    Renderer* _renderer = nullptr;
    std::uint64_t _rendererSerial = 0;
    // The cache holding the texture and its entry there, told when only the cache holds it and
    // when something holds it again; null while it is in no cache.
    TextureCache* _cache = nullptr;
    TextureCacheEntry* _cacheEntry = nullptr;
};

}  // namespace engine
