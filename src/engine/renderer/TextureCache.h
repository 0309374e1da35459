#pragma once

#include <functional>
#include <string>
#include <unordered_map>

namespace engine {

class Image;
class Texture2D;

// Textures by key: a file's full path, or the key given with an image (a URL for downloads). The
// cache retains what it holds until `removeAllTextures` or the director's end.
class TextureCache {
  public:
    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // Loads the file (resolved by FileUtils) on first use; null when it cannot be read or decoded.
    Texture2D* addImage(const std::string& path);
    // The texture under `key`; created from `image` only when the key is not cached yet.
    Texture2D* addImage(const Image* image, const std::string& key);
    // Like `addImage` with an image, for pictures decoded off the main thread: the texture is
    // created within the frame's upload budget and `done` runs on the main thread once it is
    // ready (null when it could not be made). Uploads finish in the order they were asked for.
    void addImageAsync(Image* image, const std::string& key, std::function<void(Texture2D*)> done);
    Texture2D* getTextureForKey(const std::string& key) const;
    void removeAllTextures();
    std::size_t size() const { return _textures.size(); }

  private:
    std::unordered_map<std::string, Texture2D*> _textures;
};

}  // namespace engine
