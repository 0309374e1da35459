#include "showcase/PictureCodec.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace velnorzui::showcase {

namespace {

// [SECTION] Surfaces and memory streams

struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

constexpr Uint32 kWorkingFormat = SDL_PIXELFORMAT_ARGB8888;

// Decodes any format SDL2_image reads into a 32-bit surface with alpha.
Surface decode(const std::string& bytes) {
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT32_MAX)) {
        return nullptr;
    }
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (source == nullptr) {
        return nullptr;
    }
    Surface loaded(IMG_Load_RW(source, 1));
    if (!loaded || loaded->w <= 0 || loaded->h <= 0) {
        return nullptr;
    }
    return Surface(SDL_ConvertSurfaceFormat(loaded.get(), kWorkingFormat, 0));
}

Surface blankSurface(int width, int height) {
    Surface surface(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, kWorkingFormat));
    if (surface) {
        SDL_SetSurfaceBlendMode(surface.get(), SDL_BLENDMODE_NONE);
        SDL_FillRect(surface.get(), nullptr, SDL_MapRGBA(surface->format, 0, 0, 0, 0));
    }
    return surface;
}

// An SDL stream that appends everything written to it to a std::string, so IMG_SavePNG_RW can
// encode straight into memory without a size guess.
SDL_RWops* openStringWriter(std::string& target) {
    SDL_RWops* stream = SDL_AllocRW();
    if (stream == nullptr) {
        return nullptr;
    }
    stream->type = SDL_RWOPS_UNKNOWN;
    stream->hidden.unknown.data1 = &target;
    stream->size = [](SDL_RWops* self) -> Sint64 {
        return static_cast<Sint64>(static_cast<std::string*>(self->hidden.unknown.data1)->size());
    };
    stream->seek = [](SDL_RWops* self, Sint64 offset, int whence) -> Sint64 {
        auto size = static_cast<Sint64>(static_cast<std::string*>(self->hidden.unknown.data1)->size());
        // Only "where am I" is meaningful for an append-only stream.
        if (offset == 0 && (whence == RW_SEEK_CUR || whence == RW_SEEK_END)) {
            return size;
        }
        return -1;
    };
    stream->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    stream->write = [](SDL_RWops* self, const void* data, size_t size, size_t count) -> size_t {
        static_cast<std::string*>(self->hidden.unknown.data1)
            ->append(static_cast<const char*>(data), size * count);
        return count;
    };
    stream->close = [](SDL_RWops* self) -> int {
        SDL_FreeRW(self);
        return 0;
    };
    return stream;
}

std::optional<PngPicture> encode(SDL_Surface* surface) {
    PngPicture picture;
    SDL_RWops* stream = openStringWriter(picture.bytes);
    if (stream == nullptr || IMG_SavePNG_RW(surface, stream, 1) != 0 || picture.bytes.empty()) {
        return std::nullopt;
    }
    picture.width = surface->w;
    picture.height = surface->h;
    return picture;
}

// [SECTION] Scaling

// Bilinear scaling only averages neighbours, so a large reduction is done in halving steps that
// each look at every source pixel; the last step lands on the exact size.
Surface scaleTo(Surface source, int width, int height) {
    while (source && (source->w > 2 * width || source->h > 2 * height)) {
        int stepWidth = std::max(width, source->w / 2);
        int stepHeight = std::max(height, source->h / 2);
        Surface step = blankSurface(stepWidth, stepHeight);
        if (!step || SDL_SoftStretchLinear(source.get(), nullptr, step.get(), nullptr) != 0) {
            return nullptr;
        }
        source = std::move(step);
    }
    if (!source || (source->w == width && source->h == height)) {
        return source;
    }
    Surface result = blankSurface(width, height);
    if (!result) {
        return nullptr;
    }
    if (SDL_SoftStretchLinear(source.get(), nullptr, result.get(), nullptr) != 0) {
        SDL_SetSurfaceBlendMode(source.get(), SDL_BLENDMODE_NONE);
        if (SDL_BlitScaled(source.get(), nullptr, result.get(), nullptr) != 0) {
            return nullptr;
        }
    }
    return result;
}

bool isPng(const std::string& bytes) {
    static const char kSignature[] = "\x89PNG\r\n\x1a\n";
    return bytes.size() > 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

}  // namespace

// [SECTION] Public operations

std::optional<PngPicture> pictureAsPng(const std::string& fileBytes) {
    Surface surface = decode(fileBytes);
    if (!surface) {
        return std::nullopt;
    }
    if (isPng(fileBytes)) {
        return PngPicture{fileBytes, surface->w, surface->h};
    }
    return encode(surface.get());
}

std::optional<PngPicture> makeThumbnail(const std::string& fileBytes, int maxWidth, int maxHeight) {
    Surface surface = decode(fileBytes);
    if (!surface || maxWidth <= 0 || maxHeight <= 0) {
        return std::nullopt;
    }
    double fit = std::min(
        {1.0, static_cast<double>(maxWidth) / surface->w, static_cast<double>(maxHeight) / surface->h});
    int width = std::max(1, static_cast<int>(surface->w * fit + 0.5));
    int height = std::max(1, static_cast<int>(surface->h * fit + 0.5));
    Surface thumbnail = scaleTo(std::move(surface), width, height);
    if (!thumbnail) {
        return std::nullopt;
    }
    return encode(thumbnail.get());
}

std::optional<PngPicture> makeHighlight(const std::string& thumbnailBytes, int frameWidth) {
    Surface surface = decode(thumbnailBytes);
    if (!surface) {
        return std::nullopt;
    }
    int frame = std::clamp(frameWidth, 1, std::max(1, std::min(surface->w, surface->h) / 4));
    Uint32 colour = SDL_MapRGBA(surface->format, 120, 200, 255, 255);
    const SDL_Rect edges[] = {{0, 0, surface->w, frame},
                              {0, surface->h - frame, surface->w, frame},
                              {0, 0, frame, surface->h},
                              {surface->w - frame, 0, frame, surface->h}};
    for (const SDL_Rect& edge : edges) {
        SDL_FillRect(surface.get(), &edge, colour);
    }
    return encode(surface.get());
}

std::optional<PngPicture> makeBlankPng() {
    Surface surface = blankSurface(1, 1);
    if (!surface) {
        return std::nullopt;
    }
    return encode(surface.get());
}

}  // namespace velnorzui::showcase
