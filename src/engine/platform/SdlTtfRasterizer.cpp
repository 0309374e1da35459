/*
 * Opens TrueType fonts through SDL_ttf and turns single lines of text into alpha coverage. Fonts
 * are opened on demand and cached by path and pixel size, and callers measure and render through
 * the raw pointer they get while the cache keeps ownership. One rasterizer is made and registered
 * during static initialization.
 */
#include "engine/platform/SdlTtfRasterizer.h"

#include <SDL.h>
#include <SDL_ttf.h>

namespace engine {

// Owns its TTF_Font and closes it on destruction, which is why copying is deleted: two copies
// would close one handle twice.
class SdlTtfRasterizer::Font : public RasterFont {
  public:
    explicit Font(TTF_Font* handle) : _handle(handle) {}
    ~Font() override { TTF_CloseFont(_handle); }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    int lineSkip() const override { return TTF_FontLineSkip(_handle); }
    int lineHeight() const override { return TTF_FontHeight(_handle); }

    std::optional<int> measureLine(const std::string& line) const override {
        int width = 0;
        int height = 0;
        // A non-zero result means failure, passed on as an empty optional so that it can't be
        // mistaken for a line of width 0.
        if (TTF_SizeUTF8(_handle, line.c_str(), &width, &height) != 0) {
            return std::nullopt;
        }
        return width;
    }

    bool renderLine(const std::string& line, LineCoverage& coverage) const override {
        // Opaque white text leaves the glyph shapes in the alpha channel alone, the one channel
        // kept below.
        SDL_Surface* rendered = TTF_RenderUTF8_Blended(_handle, line.c_str(), SDL_Color{255, 255, 255, 255});
        if (rendered == nullptr) {
            return false;
        }
        // RGBA32 fixes the byte order as R, G, B, A on any machine, so alpha is byte 3 of each
        // texel: column 2 reads byte 11.
        SDL_Surface* surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(rendered);
        if (surface == nullptr) {
            return false;
        }
        coverage.width = surface->w;
        coverage.height = surface->h;
        coverage.alpha.resize(static_cast<std::size_t>(surface->w) * static_cast<std::size_t>(surface->h));
        SDL_LockSurface(surface);
        const auto* pixels = static_cast<const std::uint8_t*>(surface->pixels);
        for (int row = 0; row < surface->h; ++row) {
            // Source rows are stepped by pitch, which may include padding after the last texel;
            // the target rows are packed without gaps.
            const std::uint8_t* from =
                pixels + static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(row);
            std::uint8_t* to =
                coverage.alpha.data() + static_cast<std::size_t>(surface->w) * static_cast<std::size_t>(row);
            for (int column = 0; column < surface->w; ++column) {
                to[column] = from[column * 4 + 3];
            }
        }
        SDL_UnlockSurface(surface);
        SDL_FreeSurface(surface);
        return true;
    }

  private:
    TTF_Font* _handle;
};

SdlTtfRasterizer::SdlTtfRasterizer() = default;

// Fonts stay open until the process ends; SDL2_ttf itself is never shut down, as a later
// rasterizer would only start it again.
SdlTtfRasterizer::~SdlTtfRasterizer() = default;

RasterFont* SdlTtfRasterizer::openFont(const std::string& fullPath, int pixelSize) {
    const auto key = std::make_pair(fullPath, pixelSize);
    const auto cached = _fonts.find(key);
    if (cached != _fonts.end()) {
        return cached->second.get();
    }
    // SDL_ttf starts with the first font asked for. A failure here or in opening the file is not
    // cached, so the next call tries again.
    if (TTF_WasInit() == 0 && TTF_Init() != 0) {
        return nullptr;
    }
    TTF_Font* handle = TTF_OpenFont(fullPath.c_str(), pixelSize);
    if (handle == nullptr) {
        return nullptr;
    }
    // The entry is made only once the handle is open, so the cache holds no null font. Later
    // insertions leave the Font where it is, and pointers already given out stay good.
    auto& font = _fonts[key];
    font = std::make_unique<Font>(handle);
    return font.get();
}

namespace {

// Linked in whole with the desktop platform, so whoever links it gets TrueType text by default.
// The rasterizer lives for the whole process: labels keep pointers to its fonts.
const bool kRegistered = [] {
    static auto* rasterizer = new SdlTtfRasterizer();
    TextRasterizer::setPlatformDefault(rasterizer);
    return true;
}();

}  // namespace

}  // namespace engine
