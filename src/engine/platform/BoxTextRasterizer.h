#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/platform/TextRasterizer.h"

namespace engine {

// A rasterizer without a font engine, for tests and tools: every UTF-8 character is a solid box
// half the pixel size wide and the pixel size high, lines are 1.25 pixel sizes apart. It opens
// any path (a test that wants a missing font uses `refusedPath`) and counts what it measures
// and renders, so a test can tell measuring from rendering.
class BoxTextRasterizer : public TextRasterizer {
  public:
    BoxTextRasterizer();
    ~BoxTextRasterizer() override;

    RasterFont* openFont(const std::string& fullPath, int pixelSize) override;

    std::string refusedPath;
    int linesMeasured = 0;
    int linesRendered = 0;

  private:
    class Font;
    std::map<int, std::unique_ptr<Font>> _fonts;
};

}  // namespace engine
