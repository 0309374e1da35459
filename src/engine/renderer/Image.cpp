#include "engine/renderer/Image.h"

#include <cstring>

#include <SDL.h>
#include <SDL_image.h>

#include "engine/platform/FileUtils.h"
#include "engine/platform/GLState.h"

namespace engine {

namespace {

constexpr int kHeadlessMaxDimension = 16384;

enum class ImageFormat { UNKNOWN, PNG, JPEG };

struct DeclaredSize {
    bool valid = false;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

constexpr std::uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
constexpr std::uint8_t kJpegSignature[3] = {0xFF, 0xD8, 0xFF};

ImageFormat detectFormat(const std::uint8_t* data, std::size_t length) {
    if (length >= sizeof(kPngSignature) && std::memcmp(data, kPngSignature, sizeof(kPngSignature)) == 0) {
        return ImageFormat::PNG;
    }
    if (length >= sizeof(kJpegSignature) && std::memcmp(data, kJpegSignature, sizeof(kJpegSignature)) == 0) {
        return ImageFormat::JPEG;
    }
    return ImageFormat::UNKNOWN;
}

std::uint32_t readBigEndian32(const std::uint8_t* bytes) {
    return (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

std::uint32_t readBigEndian16(const std::uint8_t* bytes) {
    return (static_cast<std::uint32_t>(bytes[0]) << 8) | static_cast<std::uint32_t>(bytes[1]);
}

// The first chunk of a PNG must be IHDR: length 13, then width and height as 32-bit big-endian.
DeclaredSize readPngSize(const std::uint8_t* data, std::size_t length) {
    constexpr std::size_t kChunkStart = 8;
    constexpr std::size_t kHeaderDataLength = 13;
    DeclaredSize size;
    if (length < kChunkStart + 8 + kHeaderDataLength) {
        return size;
    }
    const std::uint8_t* chunk = data + kChunkStart;
    if (readBigEndian32(chunk) != kHeaderDataLength || std::memcmp(chunk + 4, "IHDR", 4) != 0) {
        return size;
    }
    size.width = readBigEndian32(chunk + 8);
    size.height = readBigEndian32(chunk + 12);
    size.valid = size.width > 0 && size.height > 0;
    return size;
}

bool isStartOfFrame(std::uint8_t marker) {
    // SOF0..SOF15, except DHT (C4), JPG (C8) and DAC (CC), which share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks the marker segments after SOI up to the first start-of-frame segment, which holds the
// frame's height and width. Scan data or the end of the image before it means a broken file.
DeclaredSize readJpegSize(const std::uint8_t* data, std::size_t length) {
    DeclaredSize size;
    std::size_t position = 2;  // after SOI
    while (position < length) {
        if (data[position] != 0xFF) {
            return size;
        }
        while (position < length && data[position] == 0xFF) {
            ++position;  // fill bytes
        }
        if (position >= length) {
            return size;
        }
        const std::uint8_t marker = data[position++];
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8)) {
            continue;  // markers without a length
        }
        if (marker == 0xD9 || marker == 0xDA || marker == 0x00) {
            return size;  // end of image or scan data before any frame header
        }
        if (position + 2 > length) {
            return size;
        }
        const std::uint32_t segmentLength = readBigEndian16(data + position);
        if (segmentLength < 2 || position + segmentLength > length) {
            return size;
        }
        if (isStartOfFrame(marker)) {
            // length(2) precision(1) height(2) width(2)
            if (segmentLength < 7) {
                return size;
            }
            size.height = readBigEndian16(data + position + 3);
            size.width = readBigEndian16(data + position + 5);
            size.valid = size.width > 0 && size.height > 0;
            return size;
        }
        position += segmentLength;
    }
    return size;
}

bool isWithinLimits(std::uint64_t width, std::uint64_t height) {
    const auto limit = static_cast<std::uint64_t>(Image::maxImageDimension());
    return width <= limit && height <= limit && width * height <= limit * limit;
}

void initialiseDecoders() {
    static const bool initialised = [] {
        IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG);
        return true;
    }();
    (void)initialised;
}

}  // namespace

int Image::maxImageDimension() {
    // The size was read when the context was made: decoding may run on any thread.
    const int maxSize = hasGLContext() ? getMaxTextureSize() : 0;
    return maxSize > 0 ? maxSize : kHeadlessMaxDimension;
}

bool Image::initWithImageData(const std::uint8_t* data, std::size_t length) {
    _width = 0;
    _height = 0;
    _pixels.clear();
    if (data == nullptr || length == 0 || length > static_cast<std::size_t>(INT32_MAX)) {
        return false;
    }
    const ImageFormat format = detectFormat(data, length);
    DeclaredSize declared;
    if (format == ImageFormat::PNG) {
        declared = readPngSize(data, length);
    } else if (format == ImageFormat::JPEG) {
        declared = readJpegSize(data, length);
    }
    if (!declared.valid || !isWithinLimits(declared.width, declared.height)) {
        return false;
    }

    initialiseDecoders();
    SDL_RWops* stream = SDL_RWFromConstMem(data, static_cast<int>(length));
    if (stream == nullptr) {
        return false;
    }
    SDL_Surface* decoded = format == ImageFormat::PNG ? IMG_LoadPNG_RW(stream) : IMG_LoadJPG_RW(stream);
    SDL_RWclose(stream);
    if (decoded == nullptr) {
        return false;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(decoded);
    if (rgba == nullptr) {
        return false;
    }
    const bool usable =
        rgba->w > 0 && rgba->h > 0 &&
        isWithinLimits(static_cast<std::uint64_t>(rgba->w), static_cast<std::uint64_t>(rgba->h));
    if (usable) {
        _width = rgba->w;
        _height = rgba->h;
        const std::size_t rowBytes = static_cast<std::size_t>(_width) * 4;
        _pixels.resize(rowBytes * static_cast<std::size_t>(_height));
        SDL_LockSurface(rgba);
        const auto* source = static_cast<const std::uint8_t*>(rgba->pixels);
        for (int row = 0; row < _height; ++row) {
            std::memcpy(_pixels.data() + rowBytes * static_cast<std::size_t>(row),
                        source + static_cast<std::size_t>(rgba->pitch) * static_cast<std::size_t>(row),
                        rowBytes);
        }
        SDL_UnlockSurface(rgba);
    }
    SDL_FreeSurface(rgba);
    return usable;
}

bool Image::initWithImageFile(const std::string& fullPath) {
    const std::vector<std::uint8_t> bytes = FileUtils::getInstance()->getDataFromFile(fullPath);
    return initWithImageData(bytes.data(), bytes.size());
}

}  // namespace engine
