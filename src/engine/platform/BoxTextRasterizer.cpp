/*
 * Stands in for a font engine by computing text sizes from character counts alone. The rasterizer
 * hands out one font object per pixel size, and that font reports its work back through counters
 * on its owner, so the rasterizer must outlive the fonts it returns.
 */
#include "engine/platform/BoxTextRasterizer.h"

#include <algorithm>

namespace engine {

class BoxTextRasterizer::Font : public RasterFont {
  public:
    Font(BoxTextRasterizer& owner, int pixelSize) : _owner(owner), _pixelSize(pixelSize) {}

    int lineSkip() const override { return _pixelSize + _pixelSize / 4; }
    int lineHeight() const override { return _pixelSize; }

    std::optional<int> measureLine(const std::string& line) const override {
        ++_owner.linesMeasured;
        return characterCount(line) * advance();
    }

    bool renderLine(const std::string& line, LineCoverage& coverage) const override {
        ++_owner.linesRendered;
        coverage.width = characterCount(line) * advance();
        coverage.height = _pixelSize;
        coverage.alpha.assign(
            static_cast<std::size_t>(coverage.width) * static_cast<std::size_t>(coverage.height), 255);
        return coverage.width > 0;
    }

  private:
    int advance() const { return std::max(1, _pixelSize / 2); }
    // Counts the bytes that start a character, so "é" (0xC3 0xA9) counts once. Malformed input is
    // not rejected.
    static int characterCount(const std::string& line) {
        // Continuation bytes (10xxxxxx) belong to the character before them.
        return static_cast<int>(std::count_if(line.begin(), line.end(), [](char byte) {
            return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
        }));
    }

    BoxTextRasterizer& _owner;
    int _pixelSize;
};

BoxTextRasterizer::BoxTextRasterizer() = default;

BoxTextRasterizer::~BoxTextRasterizer() = default;

// The path matters only for the refusal; after that, two paths at one size share a font. The map
// keeps ownership, so callers must not delete the result.
RasterFont* BoxTextRasterizer::openFont(const std::string& fullPath, int pixelSize) {
    if (fullPath == refusedPath) {
        return nullptr;
    }
    std::unique_ptr<Font>& font = _fonts[pixelSize];
    if (font == nullptr) {
        font = std::make_unique<Font>(*this, pixelSize);
    }
    return font.get();
}

}  // namespace engine
