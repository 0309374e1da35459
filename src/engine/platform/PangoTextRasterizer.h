#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>

#include "engine/platform/TextRasterizer.h"

typedef struct _FcConfig FcConfig;
typedef struct _PangoFontMap PangoFontMap;
typedef struct _PangoContext PangoContext;

namespace engine {

// The desktop platform's text: lines shaped by HarfBuzz and laid out by Pango (right-to-left and
// mixed runs included), drawn anti-aliased by Cairo. A font file a label names comes first; a
// character it has no glyph for is taken from the best system font that has one, as fontconfig
// chooses. The label's font files are known to this rasterizer's own fontconfig set only, so
// nothing else in the process sees them. The platform default (`makePlatformDefault`) when the
// desktop platform is linked in; main thread only.
class PangoTextRasterizer : public TextRasterizer {
  public:
    PangoTextRasterizer();
    ~PangoTextRasterizer() override;
    PangoTextRasterizer(const PangoTextRasterizer&) = delete;
    PangoTextRasterizer& operator=(const PangoTextRasterizer&) = delete;

    RasterFont* openFont(const std::string& fullPath, int pixelSize) override;

  private:
    class Font;
    // The family a font file declares, after adding the file to the set; empty when it is no font.
    std::string familyOf(const std::string& fullPath);
    bool start();

    FcConfig* _fontSet = nullptr;
    PangoFontMap* _fontMap = nullptr;
    PangoContext* _context = nullptr;
    bool _started = false;
    std::map<std::string, std::string> _families;
    std::map<std::pair<std::string, int>, std::unique_ptr<Font>> _fonts;
};

}  // namespace engine
