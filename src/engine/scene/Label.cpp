#include "engine/scene/Label.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include <SDL.h>
#include <SDL_ttf.h>

#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"

namespace engine {

// [SECTION] Fonts ------------------------------------------------------------------------------------

// An open font at one pixel size. Fonts stay open for the life of the process, shared by every
// label that asks for the same file and size.
struct Label::Font {
    TTF_Font* handle = nullptr;

    // Null when the file is missing or is not a font.
    static Font* open(const std::string& fullPath, int pixelSize) {
        static std::map<std::pair<std::string, int>, Font> fonts;
        const auto key = std::make_pair(fullPath, pixelSize);
        const auto cached = fonts.find(key);
        if (cached != fonts.end()) {
            return &cached->second;
        }
        if (TTF_WasInit() == 0 && TTF_Init() != 0) {
            return nullptr;
        }
        TTF_Font* handle = TTF_OpenFont(fullPath.c_str(), pixelSize);
        if (handle == nullptr) {
            return nullptr;
        }
        Font& font = fonts[key];
        font.handle = handle;
        return &font;
    }
};

namespace {

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) {
            return lines;
        }
        start = end + 1;
    }
}

int textWidth(TTF_Font* font, const std::string& text) {
    int width = 0;
    int height = 0;
    if (text.empty() || TTF_SizeUTF8(font, text.c_str(), &width, &height) != 0) {
        return 0;
    }
    return width;
}

// Breaks one line at spaces so that no piece is wider than `maxWidth` pixels; a single word
// wider than that stays whole on its own line.
void wrapLine(TTF_Font* font, const std::string& line, int maxWidth, std::vector<std::string>& out) {
    std::string current;
    std::size_t position = 0;
    while (position <= line.size()) {
        std::size_t space = line.find(' ', position);
        if (space == std::string::npos) {
            space = line.size();
        }
        const std::string word = line.substr(position, space - position);
        const std::string candidate = current.empty() ? word : current + " " + word;
        if (!current.empty() && textWidth(font, candidate) > maxWidth) {
            out.push_back(current);
            current = word;
        } else {
            current = candidate;
        }
        position = space + 1;
    }
    out.push_back(current);
}

}  // namespace

// [SECTION] Label ------------------------------------------------------------------------------------

Label::Label() = default;

Label::~Label() = default;

Label* Label::createWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment alignment,
                            int maxLineWidth) {
    auto* label = new Label();
    if (!label->init() || !label->initWithTTF(config, text, alignment, maxLineWidth)) {
        delete label;
        return nullptr;
    }
    label->autorelease();
    return label;
}

bool Label::initWithTTF(const TTFConfig& config, const std::string& text, TextHAlignment alignment,
                        int maxLineWidth) {
    const std::string fullPath = FileUtils::getInstance()->fullPathForFilename(config.fontFilePath);
    if (fullPath.empty() || !std::isfinite(config.fontSize)) {
        return false;
    }
    const int pixelSize = std::max(1, static_cast<int>(std::lround(config.fontSize)));
    _font = Font::open(fullPath, pixelSize);
    if (_font == nullptr) {
        return false;
    }
    _alignment = alignment;
    _maxLineWidth = std::max(0, maxLineWidth);
    _text = text;
    rasterise();
    return true;
}

void Label::setString(const std::string& text) {
    if (text == _text) {
        return;
    }
    _text = text;
    rasterise();
}

// The colour tints the white text through the vertex colour; the pixels stay as they are.
void Label::setColor(const Color3B& color) {
    Node::setColor(color);
}

// Renders every line in white and stacks them, aligned, into one RGBA texture the size of the
// text block.
void Label::rasterise() {
    TTF_Font* font = _font->handle;
    std::vector<std::string> lines;
    if (!_text.empty()) {
        for (const std::string& line : splitLines(_text)) {
            if (_maxLineWidth > 0) {
                wrapLine(font, line, _maxLineWidth, lines);
            } else {
                lines.push_back(line);
            }
        }
    }

    const int lineSkip = TTF_FontLineSkip(font);
    const int lineHeight = TTF_FontHeight(font);
    const std::int64_t tallness =
        lines.empty()
            ? 0
            : std::int64_t{lineSkip} * static_cast<std::int64_t>(lines.size() - 1) + std::max(lineHeight, 1);
    const int blockHeight =
        static_cast<int>(std::min<std::int64_t>(tallness, std::int64_t{Image::maxImageDimension()} + 1));

    std::vector<SDL_Surface*> surfaces;
    int blockWidth = 0;
    for (const std::string& line : lines) {
        SDL_Surface* surface = nullptr;
        // Measured before it is rendered: a block too large for a texture is never drawn, and
        // rendering a very long line would take memory in proportion to its width.
        int measuredWidth = 0;
        int measuredHeight = 0;
        const bool renderable = !line.empty() && blockHeight <= Image::maxImageDimension() &&
                                TTF_SizeUTF8(font, line.c_str(), &measuredWidth, &measuredHeight) == 0 &&
                                measuredWidth <= Image::maxImageDimension();
        if (!renderable) {
            blockWidth = std::max(blockWidth, measuredWidth);
        } else {
            SDL_Surface* rendered = TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255});
            if (rendered != nullptr) {
                surface = SDL_ConvertSurfaceFormat(rendered, SDL_PIXELFORMAT_RGBA32, 0);
                SDL_FreeSurface(rendered);
            }
        }
        if (surface != nullptr) {
            blockWidth = std::max(blockWidth, surface->w);
        }
        surfaces.push_back(surface);
    }

    Texture2D* texture = nullptr;
    const bool fits = blockWidth <= Image::maxImageDimension() && blockHeight <= Image::maxImageDimension();
    if (blockWidth > 0 && blockHeight > 0 && fits) {
        const std::size_t rowBytes = static_cast<std::size_t>(blockWidth) * 4;
        std::vector<std::uint8_t> pixels(rowBytes * static_cast<std::size_t>(blockHeight), 0);
        // White everywhere, so filtering at glyph edges never pulls in a dark fringe.
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = pixels[i + 1] = pixels[i + 2] = 255;
        }
        for (std::size_t index = 0; index < surfaces.size(); ++index) {
            SDL_Surface* surface = surfaces[index];
            if (surface == nullptr) {
                continue;
            }
            int left = 0;
            if (_alignment == TextHAlignment::CENTER) {
                left = (blockWidth - surface->w) / 2;
            } else if (_alignment == TextHAlignment::RIGHT) {
                left = blockWidth - surface->w;
            }
            const int top = lineSkip * static_cast<int>(index);
            SDL_LockSurface(surface);
            const auto* source = static_cast<const std::uint8_t*>(surface->pixels);
            for (int row = 0; row < surface->h && top + row < blockHeight; ++row) {
                if (top + row < 0) {
                    continue;
                }
                const std::uint8_t* from =
                    source + static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(row);
                std::uint8_t* to = pixels.data() + rowBytes * static_cast<std::size_t>(top + row) +
                                   static_cast<std::size_t>(left) * 4;
                for (int column = 0; column < surface->w; ++column) {
                    // Lines may overlap by a pixel or two; keep the stronger coverage.
                    to[column * 4 + 3] = std::max(to[column * 4 + 3], from[column * 4 + 3]);
                }
            }
            SDL_UnlockSurface(surface);
        }
        texture = Texture2D::createWithPixels(pixels.data(), blockWidth, blockHeight);
    }
    for (SDL_Surface* surface : surfaces) {
        SDL_FreeSurface(surface);
    }
    setTexture(texture);
    // The block's size even when it is too large for a texture and nothing is drawn.
    setContentSize(Size(static_cast<float>(blockWidth), static_cast<float>(blockHeight)));
}

}  // namespace engine
