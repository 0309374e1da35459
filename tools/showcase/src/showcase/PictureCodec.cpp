/*
 * Moves pictures between encoded bytes and 32-bit surfaces, and resizes or frames them in between.
 * Decoding checks the signature before SDL_image sees the bytes, and converts the result to one
 * working format that the scaling and framing steps share. Encoding writes through a custom SDL
 * stream into a string. Surfaces are owned by DecodedPicture, and an empty one stands for failure,
 * so steps can be chained and the result tested at the end.
 */
#include "showcase/PictureCodec.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velnorzui::showcase {

namespace {

// [SECTION] Surfaces and memory streams

constexpr Uint32 kWorkingFormat = SDL_PIXELFORMAT_ARGB8888;
// Feed pictures are looked at, not edited: this keeps them small without visible blocks.
constexpr int kJpegQuality = 85;

// Every pixel starts fully transparent. Blending is off so that a blit from this surface copies
// alpha instead of mixing with the target. Callers must check for null.
SDL_Surface* blankSurface(int width, int height) {
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, kWorkingFormat);
    if (surface != nullptr) {
        SDL_SetSurfaceBlendMode(surface, SDL_BLENDMODE_NONE);
        SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, 0, 0, 0, 0));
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
    // The stream keeps a bare pointer, so the string must stay in place until the stream is
    // closed.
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
        // SDL expects the number of objects written, not bytes; a smaller number would be taken as
        // a failed write.
        return count;
    };
    // Closing frees the stream alone; the string belongs to the caller.
    stream->close = [](SDL_RWops* self) -> int {
        SDL_FreeRW(self);
        return 0;
    };
    return stream;
}

// [SECTION] Scaling

// Bilinear scaling only averages neighbours, so a large reduction is done in halving steps that
// each look at every source pixel; the last step lands on the exact size.
DecodedPicture scaleSurface(SDL_Surface* original, int width, int height) {
    // The conversion makes a copy, so the caller's surface stays untouched, and it gives both
    // sides of each stretch the same 32-bit format.
    DecodedPicture current(SDL_ConvertSurfaceFormat(original, kWorkingFormat, 0));
    // For 4000x3000 down to 500x375, the loop yields 2000x1500 and 1000x750, then stops, as
    // neither side is more than twice its target; the last stretch does the rest. Taking the
    // larger of target and half keeps a side that arrives early from shrinking further.
    while (current && (current.width() > 2 * width || current.height() > 2 * height)) {
        DecodedPicture step(
            blankSurface(std::max(width, current.width() / 2), std::max(height, current.height() / 2)));
        if (!step || SDL_SoftStretchLinear(current.surface(), nullptr, step.surface(), nullptr) != 0) {
            return {};
        }
        current = std::move(step);
    }
    // Also passes on an empty picture when the first conversion failed.
    if (!current || (current.width() == width && current.height() == height)) {
        return current;
    }
    DecodedPicture result(blankSurface(width, height));
    if (!result) {
        return {};
    }
    if (SDL_SoftStretchLinear(current.surface(), nullptr, result.surface(), nullptr) != 0) {
        // The fallback blit would otherwise blend translucent pixels into the empty target and
        // change their colour.
        SDL_SetSurfaceBlendMode(current.surface(), SDL_BLENDMODE_NONE);
        if (SDL_BlitScaled(current.surface(), nullptr, result.surface(), nullptr) != 0) {
            return {};
        }
    }
    return result;
}

}  // namespace

// [SECTION] Decoded pictures

DecodedPicture::DecodedPicture(SDL_Surface* surface) : _surface(surface) {}

void DecodedPicture::SurfaceDeleter::operator()(SDL_Surface* surface) const {
    SDL_FreeSurface(surface);
}

int DecodedPicture::width() const {
    return _surface ? _surface->w : 0;
}

int DecodedPicture::height() const {
    return _surface ? _surface->h : 0;
}

// [SECTION] Public operations

std::optional<PictureFormat> pictureFormatOf(const std::string& bytes) {
    static const char kPngSignature[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() > 8 && std::memcmp(bytes.data(), kPngSignature, 8) == 0) {
        return PictureFormat::Png;
    }
    // The casts matter where char is signed: a 0xFF byte would read as -1 and fail to match.
    if (bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xD8 && static_cast<unsigned char>(bytes[2]) == 0xFF) {
        return PictureFormat::Jpeg;
    }
    return std::nullopt;
}

DecodedPicture decodePicture(const std::string& bytes) {
    // The memory stream takes its length as an int, hence the upper limit. SDL_image can read
    // other formats too, so the signature test is what limits input to the two supported ones.
    if (!pictureFormatOf(bytes) || bytes.size() > static_cast<size_t>(INT32_MAX)) {
        return {};
    }
    // The stream reads the caller's bytes in place, so they must outlive the load.
    SDL_RWops* source = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (source == nullptr) {
        return {};
    }
    // The 1 hands the stream over: SDL_image closes it whether or not the load succeeds.
    DecodedPicture loaded(IMG_Load_RW(source, 1));
    if (!loaded || loaded.width() <= 0 || loaded.height() <= 0) {
        return {};
    }
    return DecodedPicture(SDL_ConvertSurfaceFormat(loaded.surface(), kWorkingFormat, 0));
}

std::optional<EncodedPicture> readPicture(std::string fileBytes) {
    std::optional<PictureFormat> format = pictureFormatOf(fileBytes);
    DecodedPicture decoded = decodePicture(fileBytes);
    if (!format || !decoded) {
        return std::nullopt;
    }
    // The decoded pixels serve as proof that the file is readable and as the source of its size;
    // the original bytes are kept, so nothing is compressed again.
    return EncodedPicture{std::move(fileBytes), *format, decoded.width(), decoded.height()};
}

PixelSize fittedSize(int width, int height, int maxWidth, int maxHeight) {
    if (width <= 0 || height <= 0 || maxWidth <= 0 || maxHeight <= 0) {
        return {1, 1};
    }
    // The 1.0 rules out enlargement. For 4000x1000 inside 200x150 the ratios are 0.05 and 0.15;
    // the smaller wins and gives 200x50.
    const double fit =
        std::min({1.0, static_cast<double>(maxWidth) / width, static_cast<double>(maxHeight) / height});
    // A very thin picture could round to zero: 3000x2 inside 100x100 gives a height of 0.07, which
    // is raised to 1.
    return {std::max(1, static_cast<int>(std::lround(width * fit))),
            std::max(1, static_cast<int>(std::lround(height * fit)))};
}

DecodedPicture scaledPicture(const DecodedPicture& picture, int width, int height) {
    if (!picture || width <= 0 || height <= 0) {
        return {};
    }
    return scaleSurface(picture.surface(), width, height);
}

std::optional<EncodedPicture> encodePicture(const DecodedPicture& picture, PictureFormat format) {
    if (!picture) {
        return std::nullopt;
    }
    EncodedPicture encoded{{}, format, picture.width(), picture.height()};
    SDL_RWops* stream = openStringWriter(encoded.bytes);
    if (stream == nullptr) {
        return std::nullopt;
    }
    // Both encoders are told to close the stream, so writing has ended before the bytes are
    // checked and the result is returned.
    const int failed = format == PictureFormat::Jpeg
                           ? IMG_SaveJPG_RW(picture.surface(), stream, 1, kJpegQuality)
                           : IMG_SavePNG_RW(picture.surface(), stream, 1);
    if (failed != 0 || encoded.bytes.empty()) {
        return std::nullopt;
    }
    return encoded;
}

DecodedPicture framedPicture(const DecodedPicture& picture, int frameWidth) {
    if (!picture) {
        return {};
    }
    DecodedPicture framed(SDL_ConvertSurfaceFormat(picture.surface(), kWorkingFormat, 0));
    if (!framed) {
        return {};
    }
    SDL_Surface* surface = framed.surface();
    // The frame takes at most a quarter of the shorter side: 6 on a 200x20 picture becomes 5. The
    // inner maximum keeps the upper limit at 1 or more for tiny pictures, as std::clamp needs its
    // limits in order.
    const int frame = std::clamp(frameWidth, 1, std::max(1, std::min(surface->w, surface->h) / 4));
    const Uint32 colour = SDL_MapRGBA(surface->format, 120, 200, 255, 255);
    const SDL_Rect edges[] = {{0, 0, surface->w, frame},
                              {0, surface->h - frame, surface->w, frame},
                              {0, 0, frame, surface->h},
                              {surface->w - frame, 0, frame, surface->h}};
    for (const SDL_Rect& edge : edges) {
        SDL_FillRect(surface, &edge, colour);
    }
    return framed;
}

std::optional<EncodedPicture> makeBlankPng() {
    // A failed allocation gives an empty picture, which the encoder turns into an empty result.
    return encodePicture(DecodedPicture(blankSurface(1, 1)), PictureFormat::Png);
}

}  // namespace velnorzui::showcase
