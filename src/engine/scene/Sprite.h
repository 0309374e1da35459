#pragma once

#include <string>

#include "engine/renderer/Renderer.h"
#include "engine/scene/Node.h"

namespace engine {

class Texture2D;

// A textured quad the size of its texture, anchored at its centre. Opacity and colour tint it.
class Sprite : public Node {
  public:
    // Null when the file cannot be loaded. A picture's texture is mipmapped; an icon, drawn at its
    // own size, asks for an exact one.
    static Sprite* create(const std::string& filename);
    static Sprite* create(const std::string& filename, TextureFilter filter);
    static Sprite* createWithTexture(Texture2D* texture);
    ~Sprite() override;

    void setTexture(Texture2D* texture);
    Texture2D* getTexture() const { return _texture; }

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    Rect getDrawBounds() const override;
    // False for a texture known to have no visible pixel (all of it arrived transparent).
    bool showsOwnContent() const override;

  protected:
    Sprite();
    // Swaps the texture without touching the content size or the cached bounds, for a subclass
    // whose draw bounds do not depend on its texture (a label's block is measured before its
    // pixels exist). Marking the bounds would make every ancestor gather its children's bounds
    // again, which on a canvas of many widgets costs far more than the swap.
    void replaceTexture(Texture2D* texture);

  private:
    Texture2D* _texture = nullptr;
};

}  // namespace engine
