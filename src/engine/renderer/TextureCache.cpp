/*
 * Hands out one shared texture per key and drops it when nothing shows it any more. New textures
 * enter the map through insert, which takes the cache's reference and links texture and entry to
 * each other. Pictures too costly for one frame wait in a single queue that uploadPendingImages
 * works from the front, so a large picture holds back those behind it. Entries that only the cache
 * holds are chained in a list inside the map itself, from which releaseUnusedTextures takes the
 * oldest.
 */
#include "engine/renderer/TextureCache.h"

#include <algorithm>
#include <utility>

#include "engine/base/Director.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"

namespace engine {

TextureCache::~TextureCache() {
    removeAllTextures();
}

Texture2D* TextureCache::addImage(const std::string& path, TextureFilter filter) {
    // A picture already loaded is found without asking the file system: a screen names the same
    // few files for thousands of sprites.
    if (Texture2D* cached = getTextureForKey(FileUtils::getInstance()->pathUnderRoot(path))) {
        return cached;
    }
    // The resolved path is the key the texture is stored under, so a name that resolves elsewhere
    // than the first lookup tried still finds the texture instead of decoding the file twice.
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(path);
    if (fullPath.empty()) {
        return nullptr;
    }
    if (Texture2D* cached = getTextureForKey(fullPath)) {
        return cached;
    }
    // The image can live on the stack because this route uploads at once and never retains it,
    // unlike the queued uploads.
    Image image;
    if (!image.initWithImageFile(fullPath)) {
        return nullptr;
    }
    return addImage(&image, fullPath, filter);
}

Texture2D* TextureCache::addImage(const Image* image, const std::string& key) {
    return addImage(image, key, TextureFilter::Mipmapped);
}

Texture2D* TextureCache::addImage(const Image* image, const std::string& key, TextureFilter filter) {
    // Looked up before the null check, so a null image still gets the texture when the key is
    // cached.
    if (Texture2D* cached = getTextureForKey(key)) {
        return cached;
    }
    if (image == nullptr) {
        return nullptr;
    }
    return insert(key, Texture2D::createWithImage(*image, filter));
}

Texture2D* TextureCache::insert(const std::string& key, Texture2D* texture) {
    if (texture == nullptr) {
        return nullptr;
    }
    texture->retain();
    // The map never moves its elements, even when it grows, so the pointers to the entry and to
    // its key stay valid until the entry is erased. The unused list relies on this too.
    const auto [it, inserted] = _textures.emplace(key, Entry{});
    if (inserted) {
        Entry& entry = it->second;
        entry.texture = texture;
        entry.key = &it->first;
        texture->_cache = this;
        texture->_cacheEntry = &entry;
        _cachedBytes += texture->getByteSize();
    }
    return texture;
}

Texture2D* TextureCache::getTextureForKey(const std::string& key) const {
    const auto it = _textures.find(key);
    return it != _textures.end() ? it->second.texture : nullptr;
}

std::size_t TextureCache::getCachedBytes() const {
    return _cachedBytes;
}

void TextureCache::removeAllTextures() {
    // The queue is moved out and its references released while the map is still whole, since a
    // texture losing one may report itself unused to its entry here.
    auto pending = std::move(_pending);
    _pending.clear();
    for (PendingUpload& upload : pending) {
        if (upload.image != nullptr) {
            upload.image->release();
        }
        if (upload.texture != nullptr) {
            upload.texture->release();
        }
    }
    auto textures = std::move(_textures);
    _textures.clear();
    _cachedBytes = 0;
    _oldestUnused = nullptr;
    _newestUnused = nullptr;
    _unusedBytes = 0;
    // Every back pointer is cleared before the first release, so no texture reports to an entry
    // that is going away.
    for (auto& entry : textures) {
        entry.second.texture->_cache = nullptr;
        entry.second.texture->_cacheEntry = nullptr;
    }
    for (auto& entry : textures) {
        entry.second.texture->release();
    }
}

// [SECTION] Uploads within a budget -----------------------------------------------------------------

void TextureCache::addImageAsync(Image* image, const std::string& key, std::function<void(Texture2D*)> done) {
    // A null image is queued as well: its callback gets its answer in turn, in a later frame.
    if (image != nullptr) {
        image->retain();
    }
    _pending.push_back(PendingUpload{key, image, std::move(done)});
}

Texture2D* TextureCache::addImageInBands(Image* image, const std::string& key) {
    if (Texture2D* cached = getTextureForKey(key)) {
        return cached;
    }
    if (image == nullptr || image->getData().empty()) {
        return nullptr;
    }
    // Before the first scene runs no frame is on screen to keep smooth: the program's first
    // picture would only wait for the uploads in its first frame instead.
    const Director* director = Director::peekInstance();
    const bool framesShown = director != nullptr && director->getRunningScene() != nullptr;
    // A 512 by 512 picture has 1,048,576 bytes, exactly the limit, and is uploaded at once; one
    // more row sends it through the queue.
    if (image->getData().size() <= kImmediateUploadBytes || !framesShown) {
        return addImage(image, key);
    }
    Texture2D* texture =
        Texture2D::createWithSize(image->getWidth(), image->getHeight(), TextureFilter::Mipmapped);
    if (texture == nullptr) {
        return nullptr;
    }
    texture->setArriving(true);
    insert(key, texture);
    image->retain();
    texture->retain();  // the waiting upload's reference
    PendingUpload upload{key, image, nullptr};
    upload.texture = texture;
    _pending.push_back(std::move(upload));
    return texture;
}

Texture2D* TextureCache::addArrivingTexture(const std::string& key, int width, int height) {
    if (Texture2D* cached = getTextureForKey(key)) {
        return cached;
    }
    Texture2D* texture = Texture2D::createWithSizeForLater(width, height, TextureFilter::Mipmapped);
    if (texture == nullptr) {
        return nullptr;
    }
    texture->setArriving(true);
    // Only the cache's reference is added here, as no upload is queued yet; the queue takes its
    // own in fillArrivingTexture.
    return insert(key, texture);
}

void TextureCache::fillArrivingTexture(Texture2D* texture, Image* image, const std::string& key) {
    // The sizes must match because uploadPendingImages steps through the image's bytes with the
    // texture's width and height.
    if (texture == nullptr || image == nullptr || !texture->isArriving() ||
        image->getWidth() != texture->getPixelsWide() || image->getHeight() != texture->getPixelsHigh() ||
        image->getData().empty()) {
        return;
    }
    image->retain();
    texture->retain();  // the waiting upload's reference
    PendingUpload upload{key, image, nullptr};
    upload.texture = texture;
    _pending.push_back(std::move(upload));
}

void TextureCache::uploadPendingImages() {
    std::size_t budget = _uploadBytesPerFrame;
    while (!_pending.empty()) {
        PendingUpload& upload = _pending.front();
        // Only uploads from addImageAsync arrive without a texture. The others are in the cache
        // under their own key already, so looking them up here would complete them before a single
        // row was uploaded.
        if (upload.texture == nullptr) {
            if (Texture2D* cached = getTextureForKey(upload.key)) {
                completeFront(cached);
                continue;
            }
            const bool usable = upload.image != nullptr && !upload.image->getData().empty();
            upload.texture =
                usable ? Texture2D::createWithSize(upload.image->getWidth(), upload.image->getHeight(),
                                                   TextureFilter::Mipmapped)
                       : nullptr;
            if (upload.texture == nullptr) {
                completeFront(nullptr);
                continue;
            }
            // The queue's own reference, which keeps the texture alive between frames until
            // completeFront gives it back.
            upload.texture->retain();
        }
        if (upload.texture->isStoragePending()) {
            // Making a large texture's storage costs a software renderer about what uploading
            // as many bytes does: it is paid from the same budget.
            const std::size_t storageBytes = upload.texture->getByteSize();
            if (storageBytes > budget && budget < _uploadBytesPerFrame) {
                return;
            }
            upload.texture->makeStorage();
            budget -= std::min(budget, storageBytes);
            if (budget == 0) {
                return;
            }
        }
        // With the default budget of 8 MiB, a 2048 by 2048 picture (16 MiB, 8192 bytes a row) gets
        // 1024 rows in each of two frames. Its mipmaps cost 16 MiB, so they wait for a third
        // frame, which starts with the whole budget and may therefore overspend it.
        const int height = upload.texture->getPixelsHigh();
        if (upload.rowsUploaded < height) {
            const std::size_t rowBytes = static_cast<std::size_t>(upload.texture->getPixelsWide()) * 4;
            // At least one row a frame, however small the budget.
            const std::size_t affordable = budget / rowBytes;
            if (affordable == 0 && budget < _uploadBytesPerFrame) {
                return;
            }
            const int rows = static_cast<int>(
                std::min<std::size_t>(std::max<std::size_t>(affordable, 1),
                                      static_cast<std::size_t>(height - upload.rowsUploaded)));
            upload.texture->updateRows(
                upload.rowsUploaded, rows,
                upload.image->getData().data() + rowBytes * static_cast<std::size_t>(upload.rowsUploaded));
            upload.rowsUploaded += rows;
            budget -= std::min(budget, rowBytes * static_cast<std::size_t>(rows));
            if (upload.rowsUploaded < height) {
                return;
            }
        }
        if (!upload.mipmapsMade) {
            // Waits for the next frame unless the whole budget is left; a frame's own budget always
            // pays for it, however large the picture.
            const std::size_t mipmapBytes = upload.texture->getMipmapWorkBytes();
            if (mipmapBytes > budget && budget < _uploadBytesPerFrame) {
                return;
            }
            upload.texture->generateMipmaps(upload.image->getData().data());
            upload.mipmapsMade = true;
            budget -= std::min(budget, mipmapBytes);
        }
        // A synchronous addImage may have cached the key meanwhile; the first texture stays.
        Texture2D* texture = upload.texture;
        // Cleared before the callback runs, so the callback already sees a texture that can be
        // drawn.
        texture->setArriving(false);
        Texture2D* kept = getTextureForKey(upload.key);
        if (kept == nullptr) {
            kept = insert(upload.key, texture);
        }
        // This pops the queue's front, so the upload reference must not be used after it.
        completeFront(kept);
        if (budget == 0) {
            return;
        }
    }
}

// Pops the first waiting upload, then tells its caller, who may ask for more uploads.
void TextureCache::completeFront(Texture2D* texture) {
    PendingUpload upload = std::move(_pending.front());
    _pending.pop_front();
    if (upload.image != nullptr) {
        upload.image->release();
    }
    if (upload.done) {
        upload.done(texture);
    }
    // Given back only after the callback, which has had the chance to retain the texture; if
    // nobody did, it can now count as unused.
    if (upload.texture != nullptr) {
        upload.texture->release();
    }
}

// [SECTION] Releasing what nothing shows --------------------------------------------------------------

void TextureCache::releaseUnusedTextures(bool screenLeft) {
    // Each pass removes the head of the list, so the loop ends. With 20, 10 and 8 MiB unused,
    // oldest first, and 32 MiB allowed, only the 20 go.
    while (_oldestUnused != nullptr && (screenLeft || _unusedBytes > _unusedBytesKept)) {
        releaseUnused(*_oldestUnused);
    }
}

void TextureCache::textureUnused(Entry& entry) {
    if (entry.unused) {
        return;
    }
    entry.unused = true;
    // Appended at the newest end; in an empty list the entry becomes the oldest as well.
    entry.previousUnused = _newestUnused;
    entry.nextUnused = nullptr;
    (_newestUnused != nullptr ? _newestUnused->nextUnused : _oldestUnused) = &entry;
    _newestUnused = &entry;
    _unusedBytes += entry.texture->getByteSize();
}

void TextureCache::textureUsedAgain(Entry& entry) {
    unlinkUnused(entry);
}

void TextureCache::unlinkUnused(Entry& entry) {
    // Entries in use are not linked, so their null neighbours must not be taken for the ends of
    // the list.
    if (!entry.unused) {
        return;
    }
    (entry.previousUnused != nullptr ? entry.previousUnused->nextUnused : _oldestUnused) = entry.nextUnused;
    (entry.nextUnused != nullptr ? entry.nextUnused->previousUnused : _newestUnused) = entry.previousUnused;
    entry.unused = false;
    entry.previousUnused = nullptr;
    entry.nextUnused = nullptr;
    _unusedBytes -= entry.texture->getByteSize();
}

void TextureCache::releaseUnused(Entry& entry) {
    unlinkUnused(entry);
    Texture2D* texture = entry.texture;
    texture->_cache = nullptr;
    texture->_cacheEntry = nullptr;
    _cachedBytes -= texture->getByteSize();
    // The key belongs to the element being erased, so it serves to find the element and erasing
    // goes by iterator. The entry is gone after this, which is why the texture pointer was copied
    // first.
    _textures.erase(_textures.find(*entry.key));
    texture->release();
}

}  // namespace engine
