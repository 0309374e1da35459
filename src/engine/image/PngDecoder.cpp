#include "engine/image/PngDecoder.h"

#include <png.h>

#include <cstring>
#include <new>

namespace engine {

namespace {

// No chunk the decoder keeps (a palette, a transparency table) comes near this.
constexpr png_alloc_size_t kLargestChunkBytes = 1024 * 1024;
constexpr std::size_t kBytesPerPixel = 4;

struct MemorySource {
    const std::uint8_t* data = nullptr;
    std::size_t length = 0;
    std::size_t position = 0;
};

// Reading past the end fails the decode: libpng never sees a short read it could retry.
void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (count > source->length - source->position) {
        png_error(png, "data ends inside the file");
    }
    std::memcpy(out, source->data + source->position, count);
    source->position += count;
}

void onError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// libpng leaves this function by longjmp on any error, so nothing here may own a resource: what
// outlives an error lives in the caller (`out`, the libpng structures).
bool readPicture(png_structp png, png_infop info, MemorySource& source, const DecodeOptions& options,
                 DecodedImage& out) {
    if (setjmp(png_jmpbuf(png)) != 0) {
        return false;
    }
    const auto maxSide = static_cast<png_uint_32>(options.maxSide);
    png_set_user_limits(png, maxSide, maxSide);
    png_set_chunk_malloc_max(png, kLargestChunkBytes);
    // Every ancillary chunk but tRNS is skipped without being decompressed or kept.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_read_fn(png, &source, readFromMemory);
    png_read_info(png, info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || width > maxSide || height > maxSide) {
        return false;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width) * kBytesPerPixel;
    const std::size_t imageBytes = rowBytes * height;
    if (!options.budgetOrShared().reserveInto(imageBytes, out.reservation)) {
        return false;
    }

    png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, tRNS to alpha
    if (bitDepth == 16) {
        png_set_scale_16(png);
    }
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        png_set_gray_to_rgb(png);
    }
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != rowBytes) {
        return false;
    }

    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    if (passes == 1) {
        // Rows are added as they decode, so a file that ends early never touched the rest.
        out.pixels.reserve(imageBytes);
        for (png_uint_32 row = 0; row < height; ++row) {
            if (options.cancelled()) {
                return false;
            }
            out.pixels.resize(out.pixels.size() + rowBytes);
            png_read_row(png, out.pixels.data() + rowBytes * row, nullptr);
        }
        return true;
    }
    out.pixels.resize(imageBytes);
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 row = 0; row < height; ++row) {
            if (options.cancelled()) {
                return false;
            }
            png_read_row(png, out.pixels.data() + rowBytes * row, nullptr);
        }
    }
    return true;
}

}  // namespace

std::optional<DecodedImage> decodePng(const std::uint8_t* data, std::size_t length,
                                      const DecodeOptions& options) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (png == nullptr) {
        return std::nullopt;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return std::nullopt;
    }
    MemorySource source{data, length, 0};
    DecodedImage decoded;
    bool succeeded = false;
    try {
        succeeded = readPicture(png, info, source, options, decoded);
    } catch (const std::bad_alloc&) {
        succeeded = false;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    if (!succeeded) {
        return std::nullopt;
    }
    return decoded;
}

}  // namespace engine
