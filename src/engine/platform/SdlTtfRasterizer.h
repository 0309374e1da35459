#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/platform/TextRasterizer.h"

namespace engine {

// The desktop platform's text: TrueType fonts through SDL2_ttf, rendered blended (anti-aliased).
// Registered as the platform default when the desktop platform is linked in.
class SdlTtfRasterizer : public TextRasterizer {
  public:
    SdlTtfRasterizer();
    ~SdlTtfRasterizer() override;

    RasterFont* openFont(const std::string& fullPath, int pixelSize) override;

  private:
    class Font;
    std::map<std::pair<std::string, int>, std::unique_ptr<Font>> _fonts;
};

}  // namespace engine
