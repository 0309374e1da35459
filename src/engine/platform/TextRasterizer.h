#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace engine {

// The pixels of one rendered line of text: glyph coverage (0 to 255), `width` x `height` bytes,
// rows from the top.
struct LineCoverage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> alpha;
};

// A font opened at one pixel size. Measuring is cheap and renders nothing; rendering one line
// costs memory in proportion to its size, so callers measure first. Sizes are in pixels. Owned
// by the rasterizer that opened it and valid for the rasterizer's life.
class RasterFont {
  public:
    virtual ~RasterFont() = default;
    // Distance from one line's top to the next line's top, and the height of one line.
    virtual int lineSkip() const = 0;
    virtual int lineHeight() const = 0;
    // The width of one line of UTF-8 text without a newline; empty when it cannot be measured.
    virtual std::optional<int> measureLine(const std::string& line) const = 0;
    // Renders one non-empty line; false when it cannot be rendered.
    virtual bool renderLine(const std::string& line, LineCoverage& coverage) const = 0;
};

// Turns text into glyph coverage: the desktop platform's TrueType rasterizer, or a stand-in.
// The one in use is the current engine's (`getInstance`) and used on the main thread only.
class TextRasterizer {
  public:
    virtual ~TextRasterizer() = default;
    // The font in the file `fullPath` at `pixelSize`; null when the file is missing or is not a
    // font. Opened fonts stay open for the rasterizer's life and are shared by their users.
    virtual RasterFont* openFont(const std::string& fullPath, int pixelSize) = 0;

    // The rasterizer set with `setInstance`, else the platform's (the desktop platform registers
    // its TrueType one when it is linked in), else one that opens no font.
    static TextRasterizer* getInstance();
    // Installs a rasterizer (a test's own, say) until it is replaced; null goes back to the
    // default. The caller keeps ownership; labels already made keep the fonts they opened.
    static void setInstance(TextRasterizer* rasterizer);
    // The platform's rasterizer for a new engine object: the desktop platform's TrueType one when it
    // is linked in, null otherwise.
    static std::unique_ptr<TextRasterizer> makePlatformDefault();
};

}  // namespace engine
