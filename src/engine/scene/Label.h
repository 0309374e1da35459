#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/scene/Sprite.h"

namespace engine {

class RasterFont;
class Renderer;
class TextRasterizer;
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
//
// Sharp at every size: text is rasterised at a step, a power of two of the font size, and a label
// drawn while the view holds still (Director::isViewMoving is false) whose size on the screen, in
// device pixels, calls for another step is rasterised again at that step: the nearest power of
// two to its on-screen scale, never below 1, and no larger than a texture can be, than one
// frame's raster budget, or than the memory budget leaves room for: text above step 1 is held
// only while all text together stays within `kSharpenedScreens` times the window's pixels, and
// labels out of view give their pixels back first to make room. So zoomed in, text memory follows
// what is in view rather than the zoom. The old pixels stay on screen, scaled, until the new ones
// are made. While the view moves nothing is rasterised again, and text first rasterised then is
// made at step 1. When the view comes to rest, labels above step 1 that are no longer drawn give
// their pixels back.
class Label : public Sprite {
  public:
    static constexpr std::size_t kKeptTextureBytes = 64u * 1024u * 1024u;
    static constexpr int kSharpenedScreens = 2;

    // What labels have rasterised so far in the process, and what they hold now.
    struct RasterStatistics {
        std::uint64_t rasterisations = 0;
        // Rasterisations that replaced pixels of another step.
        std::uint64_t stepChanges = 0;
        std::size_t heldBytes = 0;
        std::size_t sharpenedBytes = 0;
    };
    static RasterStatistics getRasterStatistics();

    // Null when the font cannot be loaded.
    static Label* createWithTTF(const TTFConfig& config, const std::string& text,
                                TextHAlignment alignment = TextHAlignment::LEFT, int maxLineWidth = 0);
    ~Label() override;

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    void setColor(const Color3B& color) override;

    // True while the text's pixels have not been made since it was last set.
    bool isWaitingToBeRasterised() const { return _waitingToBeRasterised; }
    // The step of the pixels held now (1 is the font size, 2 twice that...); 0 without pixels.
    int getRasterStep() const { return _rasterStep; }

    void draw(Renderer& renderer, const AffineTransform& nodeToWorld) override;
    Rect getDrawBounds() const override;
    // The text shows whatever texture holds its pixels now: it is rasterised when drawn.
    bool showsOwnContent() const override { return true; }

  protected:
    Label();

  private:
    bool initWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment alignment,
                     int maxLineWidth);
    void measure();
    void rasterise(int step);
    // The step the label drawn through `nodeToWorld` calls for, within the limits.
    int chooseStep(const Renderer& renderer, const AffineTransform& nodeToWorld);
    bool stepFits(int step, std::size_t zoomedTextBudget) const;
    std::int64_t pixelsAt(int step) const;
    // Drops the pixels (if any) and leaves the list of rasterised labels.
    void forgetPixels();
    void leaveRasterisedList();
    bool wasSeenLately() const;
    // Frees pixels of unseen labels until the kept bytes are within the budget.
    static void releaseUnseenPixels();
    // Frees the pixels of every unseen label above step 1.
    static void releaseUnseenSharpened();
    // Frees the pixels of every unseen label from `first` on in the list of rasterised labels.
    static void releaseUnseen(Label* first);

    std::string _text;
    TextHAlignment _alignment = TextHAlignment::LEFT;
    int _maxLineWidth = 0;
    // The font at the font size, which lays the text out at every step, and where to open it
    // at other sizes.
    RasterFont* _font = nullptr;
    TextRasterizer* _rasterizer = nullptr;
    std::string _fontFullPath;
    int _pixelSize = 0;
    int _rasterStep = 0;
    // 64 times the font size at most; 1 once the font could not be opened at a larger size.
    int _largestStep = 64;
    // The step this label last had to do without for lack of room, and asked a frame more for.
    int _stepWaitedFor = 0;
    static constexpr std::size_t kNotSharpened = static_cast<std::size_t>(-1);
    std::size_t _sharpenedSlot = kNotSharpened;
    bool _drawable = false;
    bool _waitingToBeRasterised = false;
    std::uint64_t _lastDrawnFrame = 0;
    // The list of rasterised labels, oldest first.
    Label* _previousRasterised = nullptr;
    Label* _nextRasterised = nullptr;
    std::size_t _heldBytes = 0;
};

}  // namespace engine
