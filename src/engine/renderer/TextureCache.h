#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/renderer/Renderer.h"

namespace engine {

class Image;
class Texture2D;

// Textures by key: a file's full path, or the key given with an image (a URL for downloads).
//
// Memory follows what is shown. A texture that nothing but the cache holds is unused; unused
// textures are kept for a quick return (a level chosen again, a screen opened again) up to a
// budget of bytes, the ones unused longest going first. When a screen leaves (popped or
// replaced), every texture it alone used goes at the end of that frame. A texture tells the cache
// when only the cache holds it and when something holds it again, so the unused ones stand in
// the order they became unused and no frame looks at the textures in use, however many there are.
//
// Pictures decoded off the main thread come in through `addImageAsync` and are uploaded within a
// budget of bytes per frame, large ones in bands of rows over several frames, so no frame is held
// up by uploads; making a picture's mipmaps after its last band counts against the same budget
// (as many bytes as the picture: each level is made from the one before, all of it read). The director drives
// both budgets once per frame. Main thread only.
//
// Pictures are mipmapped, as they are zoomed far out on a canvas; icons (a cursor, toolbar
// buttons), which are drawn at their own size, ask for exact textures.
// A texture's place in the cache: among the unused textures (oldest unused first) while unused.
struct TextureCacheEntry {
    Texture2D* texture = nullptr;
    const std::string* key = nullptr;  // the cache's own copy
    bool unused = false;
    TextureCacheEntry* previousUnused = nullptr;
    TextureCacheEntry* nextUnused = nullptr;
};

class TextureCache {
  public:
    static constexpr std::size_t kUploadBytesPerFrame = 8u << 20;
    // Enough for the levels and screens a user goes back to at once; more would let memory follow
    // everything seen instead of what is shown (exploring a large picture passes hundreds of
    // megabytes of tiles, which the disk cache gives back quickly).
    static constexpr std::size_t kUnusedBytesKept = 32u << 20;
    static constexpr std::size_t kImmediateUploadBytes = 1u << 20;

    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Loads the file (resolved by FileUtils) on first use; null when it cannot be read or decoded.
    // The filter applies when the texture is made here; a cached one is returned as it is.
    Texture2D* addImage(const std::string& path, TextureFilter filter = TextureFilter::Mipmapped);
    // The texture under `key`; created (mipmapped) from `image` only when the key is not cached yet.
    Texture2D* addImage(const Image* image, const std::string& key);
    // Like `addImage` with an image, for pictures decoded off the main thread: the texture is
    // created within the frames' upload budget and `done` runs on the main thread once it is
    // complete (with the cached texture when the key is already there, null when no texture can
    // be made). Every `done` runs in a later frame's upload step, in the order of the calls. The
    // cache retains `image` (a heap object, as every Ref) until its texture is complete.
    void addImageAsync(Image* image, const std::string& key, std::function<void(Texture2D*)> done);
    // For a decoded picture that something lays itself out by now (a screen being built): the
    // texture under `key` is cached and returned at once, with its size, but a picture larger
    // than `kImmediateUploadBytes` is uploaded within the frames' upload budget like one from
    // `addImageAsync`, and is not drawn until it is complete (Texture2D::isArriving). Opening a
    // screen of large pictures so costs no frame more than the budget. A smaller picture, a key
    // cached already, or any picture while no scene runs yet (the program's first screen, which
    // no frame shows before it) is as with `addImage`. The cache retains `image` until uploaded.
    Texture2D* addImageInBands(Image* image, const std::string& key);
    // For a picture whose size is known before its pixels (a file's header, read while a screen is
    // built): an empty mipmapped texture of that size, cached under `key` at once and not drawn
    // until its pixels have come through `fillArrivingTexture`. The cached texture when the key is
    // there already; null for an empty size.
    Texture2D* addArrivingTexture(const std::string& key, int width, int height);
    // Uploads `image` into a texture from `addArrivingTexture` (under `key`) within the frames'
    // upload budget, as `addImageInBands` does. An image of another size than the texture is not
    // uploaded: the texture stays arriving, and so is never drawn. The cache retains `image`
    // until uploaded.
    void fillArrivingTexture(Texture2D* texture, Image* image, const std::string& key);
    Texture2D* getTextureForKey(const std::string& key) const;
    // Lets every texture go and drops the waiting uploads without running their `done`.
    void removeAllTextures();
    std::size_t size() const { return _textures.size(); }

    // --- Per frame (called by the director) ---------------------------------------------------
    // Uploads waiting pictures until this frame's budget is spent and completes the finished ones.
    void uploadPendingImages();
    // Lets unused textures go: all of them when a screen left in this frame, otherwise the ones
    // unused longest while the unused bytes exceed their budget.
    void releaseUnusedTextures(bool screenLeft);

    void setUploadBytesPerFrame(std::size_t bytes) { _uploadBytesPerFrame = bytes; }
    void setUnusedBytesKept(std::size_t bytes) { _unusedBytesKept = bytes; }
    std::size_t getPendingUploadCount() const { return _pending.size(); }
    // Bytes of the textures the cache holds, used or not.
    std::size_t getCachedBytes() const;

  private:
    friend class Texture2D;
    using Entry = TextureCacheEntry;
    struct PendingUpload {
        std::string key;
        Image* image;
        std::function<void(Texture2D*)> done;
        Texture2D* texture = nullptr;  // retained once its storage exists
        int rowsUploaded = 0;
        bool mipmapsMade = false;
    };

    Texture2D* insert(const std::string& key, Texture2D* texture);
    Texture2D* addImage(const Image* image, const std::string& key, TextureFilter filter);
    void completeFront(Texture2D* texture);
    // From the texture: only the cache holds it now, or something holds it again.
    void textureUnused(Entry& entry);
    void textureUsedAgain(Entry& entry);
    void unlinkUnused(Entry& entry);
    // Lets the texture of an unused entry go, with the entry.
    void releaseUnused(Entry& entry);

    std::unordered_map<std::string, Entry> _textures;
    std::deque<PendingUpload> _pending;
    std::size_t _uploadBytesPerFrame = kUploadBytesPerFrame;
    std::size_t _unusedBytesKept = kUnusedBytesKept;
    // What the cached textures hold together, kept as they come and go.
    std::size_t _cachedBytes = 0;
    // The unused textures, oldest unused first, and their bytes.
    Entry* _oldestUnused = nullptr;
    Entry* _newestUnused = nullptr;
    std::size_t _unusedBytes = 0;
};

}  // namespace engine
