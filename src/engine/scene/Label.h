#pragma once

#include <string>

#include "engine/scene/Sprite.h"

namespace engine {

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

// Text drawn with a TrueType font through SDL2_ttf. The text is rasterised in white into one
// texture when it changes, never per frame; the node's colour and opacity tint it when drawn, so
// a colour change costs nothing. With a maximum line width of 0 lines break only at newline
// characters; otherwise long lines also break at spaces. The content size is the text block's
// size (0 x 0 for empty text); the anchor point is the centre until set.
class Label : public Sprite {
  public:
    // Null when the font cannot be loaded.
    static Label* createWithTTF(const TTFConfig& config, const std::string& text,
                                TextHAlignment alignment = TextHAlignment::LEFT, int maxLineWidth = 0);
    ~Label() override;

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    void setColor(const Color3B& color) override;

  protected:
    Label();

  private:
    struct Font;
    bool initWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment alignment,
                     int maxLineWidth);
    void rasterise();

    std::string _text;
    TextHAlignment _alignment = TextHAlignment::LEFT;
    int _maxLineWidth = 0;
    Font* _font = nullptr;
};

}  // namespace engine
