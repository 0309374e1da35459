#include "engine/platform/TextRasterizer.h"

namespace engine {

namespace {

// Without a platform there are no fonts: every label reports a font that cannot be loaded.
class NoFonts : public TextRasterizer {
  public:
    RasterFont* openFont(const std::string& /*fullPath*/, int /*pixelSize*/) override { return nullptr; }
};

TextRasterizer* installed = nullptr;
TextRasterizer* platformDefault = nullptr;

}  // namespace

TextRasterizer* TextRasterizer::getInstance() {
    static NoFonts noFonts;
    if (installed != nullptr) {
        return installed;
    }
    return platformDefault != nullptr ? platformDefault : &noFonts;
}

void TextRasterizer::setInstance(TextRasterizer* rasterizer) {
    installed = rasterizer;
}

void TextRasterizer::setPlatformDefault(TextRasterizer* rasterizer) {
    platformDefault = rasterizer;
}

}  // namespace engine
