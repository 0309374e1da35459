#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/scene/Sprite.h"

namespace engine {

class RasterFont;
class Texture2D;

enum class GlyphCollection { DYNAMIC, NEHE, ASCII, CUSTOM };
enum class TextHAlignment { LEFT, CENTER, RIGHT };

struct TTFConfig {
    std::string fontFilePath;
    float fontSize = 12.0f;
    GlyphCollection glyphs = GlyphCollection::DYNAMIC;
    const char* customGlyphs = nullptr;
    bool distanceFieldEnabled = false;
    int outlineSize = 0;
};

// Text drawn with a TrueType font through the process's text rasterizer. Setting the text only
// measures it: the content size is the text block's size (0 x 0 for empty text) at once, and the
// text is rasterised in white into one texture the first time it is drawn, that is when it is in
// view, so a canvas of many labels costs pixels only for those that are seen. The node's colour
// and opacity tint the text when drawn, so a colour change costs nothing. With a maximum line
// width of 0 lines break only at newline characters; otherwise long lines also break at spaces.
// A block larger than a texture can be is measured but never drawn. The anchor point is the
// centre until set.
//
// Rasterised text is kept up to `kKeptTextureBytes` for all labels together; past that, labels
// drawn neither in the current frame nor in the one before give their pixels back, the longest
// rasterised first, and are rasterised again when next drawn.
class Label : public Sprite {
  public:
    static constexpr std::size_t kKeptTextureBytes = 64u * 1024u * 1024u;

    // Null when the font cannot be loaded.
    static Label* createWithTTF(const TTFConfig& config, const std::string& text,
                                TextHAlignment alignment = TextHAlignment::LEFT, int maxLineWidth = 0);
    ~Label() override;

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    void setColor(const Color3B& color) override;

    // True while the text's pixels have not been made since it was last set.
    bool isWaitingToBeRasterised() const { return _waitingToBeRasterised; }

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    Rect getDrawBounds() const override;

  protected:
    Label();

  private:
    bool initWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment alignment,
                     int maxLineWidth);
    void measure();
    void rasterise();
    // Drops the pixels (if any) and leaves the list of rasterised labels.
    void forgetPixels();
    void leaveRasterisedList();
    // Frees pixels of unseen labels until the kept bytes are within the budget.
    static void releaseUnseenPixels();

    std::string _text;
    TextHAlignment _alignment = TextHAlignment::LEFT;
    int _maxLineWidth = 0;
    RasterFont* _font = nullptr;
    bool _drawable = false;
    bool _waitingToBeRasterised = false;
    std::uint64_t _lastDrawnFrame = 0;
    // The list of rasterised labels, oldest first.
    Label* _previousRasterised = nullptr;
    Label* _nextRasterised = nullptr;
    std::size_t _heldBytes = 0;
};

}  // namespace engine
