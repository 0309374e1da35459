#include "engine/image/JpegDecoder.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <new>

namespace engine {

namespace {

// Encoders write a handful of scans (about ten for a progressive photo); a file with many more
// only makes the decoder walk its coefficients again and again.
constexpr int kMostScans = 100;
// Line buffers, tables and the colour converter of a decoder without a coefficient buffer.
constexpr std::size_t kWorkingMemoryBytes = std::size_t{4} * 1024 * 1024;
constexpr std::size_t kBytesPerPixel = 4;
// How many rows one call asks libjpeg for; between calls the decode can be cancelled.
constexpr int kRowsPerRead = 16;

struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

struct ProgressMonitor {
    jpeg_progress_mgr base;
    const DecodeOptions* options;
};

// Everything libjpeg works with; its state outlives the function that libjpeg leaves by longjmp.
struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    jpeg_source_mgr source{};
    ProgressMonitor progress{};
};

[[noreturn]] void onError(j_common_ptr common) {
    std::longjmp(reinterpret_cast<ErrorManager*>(common->err)->jump, 1);
}

void onMessage(j_common_ptr) {}

// Called as scans are absorbed and rows produced: the place to stop a decode that was cancelled
// or that has more scans than a real file.
void onProgress(j_common_ptr common) {
    auto* progress = reinterpret_cast<ProgressMonitor*>(common->progress);
    auto* info = reinterpret_cast<j_decompress_ptr>(common);
    if (progress->options->cancelled() || info->input_scan_number > kMostScans) {
        onError(common);
    }
}

void initSource(j_decompress_ptr) {}

// All the data is in the buffer from the start: being asked for more means the file ends early.
boolean fillInputBuffer(j_decompress_ptr info) {
    ERREXIT(info, JERR_INPUT_EOF);
    return FALSE;
}

void skipInputData(j_decompress_ptr info, long count) {
    if (count <= 0) {
        return;
    }
    jpeg_source_mgr* source = info->src;
    if (static_cast<unsigned long>(count) > source->bytes_in_buffer) {
        ERREXIT(info, JERR_INPUT_EOF);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void termSource(j_decompress_ptr) {}

// The whole-image coefficient buffer a multi-scan file needs before its first row comes out.
std::size_t coefficientBytes(const jpeg_decompress_struct& info) {
    if (!jpeg_has_multiple_scans(const_cast<j_decompress_ptr>(&info))) {
        return 0;
    }
    std::size_t bytes = 0;
    for (int index = 0; index < info.num_components; ++index) {
        const jpeg_component_info& component = info.comp_info[index];
        bytes +=
            static_cast<std::size_t>(component.width_in_blocks) * component.height_in_blocks * sizeof(JBLOCK);
    }
    return bytes;
}

// Adobe's CMYK files store the inks inverted; others store them as they are.
void convertCmykToRgba(std::uint8_t* pixels, std::size_t count, bool inverted) {
    for (std::size_t index = 0; index < count; ++index) {
        std::uint8_t* pixel = pixels + index * kBytesPerPixel;
        int cyan = pixel[0];
        int magenta = pixel[1];
        int yellow = pixel[2];
        int black = pixel[3];
        if (!inverted) {
            cyan = 255 - cyan;
            magenta = 255 - magenta;
            yellow = 255 - yellow;
            black = 255 - black;
        }
        pixel[0] = static_cast<std::uint8_t>(cyan * black / 255);
        pixel[1] = static_cast<std::uint8_t>(magenta * black / 255);
        pixel[2] = static_cast<std::uint8_t>(yellow * black / 255);
        pixel[3] = 0xFF;
    }
}

// libjpeg leaves this function by longjmp on any error, so nothing here may own a resource: what
// outlives an error lives in the caller (`out`, the decompressor).
bool readPicture(Decompressor& jpeg, const std::uint8_t* data, std::size_t length,
                 const DecodeOptions& options, DecodedImage& out) {
    jpeg_decompress_struct& info = jpeg.info;
    info.err = jpeg_std_error(&jpeg.errors.base);
    jpeg.errors.base.error_exit = onError;
    jpeg.errors.base.output_message = onMessage;
    if (setjmp(jpeg.errors.jump) != 0) {
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg.source.next_input_byte = data;
    jpeg.source.bytes_in_buffer = length;
    jpeg.source.init_source = initSource;
    jpeg.source.fill_input_buffer = fillInputBuffer;
    jpeg.source.skip_input_data = skipInputData;
    jpeg.source.resync_to_restart = jpeg_resync_to_restart;
    jpeg.source.term_source = termSource;
    info.src = &jpeg.source;
    jpeg.progress.base.progress_monitor = onProgress;
    jpeg.progress.options = &options;
    info.progress = &jpeg.progress.base;

    jpeg_read_header(&info, TRUE);
    const auto maxSide = static_cast<JDIMENSION>(options.maxSide);
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > maxSide ||
        info.image_height > maxSide) {
        return false;
    }
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;

    const std::size_t rowBytes = static_cast<std::size_t>(info.image_width) * kBytesPerPixel;
    const std::size_t imageBytes = rowBytes * info.image_height;
    const std::size_t workingBytes = kWorkingMemoryBytes + coefficientBytes(info);
    if (!options.budgetOrShared().reserveInto(imageBytes + workingBytes, out.reservation)) {
        return false;
    }
    // libjpeg has no backing store: a buffer beyond this fails the decode instead of being made.
    info.mem->max_memory_to_use = static_cast<long>(workingBytes);

    jpeg_start_decompress(&info);
    if (info.output_components != static_cast<int>(kBytesPerPixel) || info.output_width != info.image_width ||
        info.output_height != info.image_height) {
        return false;
    }
    out.width = static_cast<int>(info.output_width);
    out.height = static_cast<int>(info.output_height);
    // Rows are added as they decode, so a file that ends early never touched the rest.
    out.pixels.reserve(imageBytes);
    JSAMPROW rows[kRowsPerRead];
    while (info.output_scanline < info.output_height) {
        if (options.cancelled()) {
            return false;
        }
        const JDIMENSION first = info.output_scanline;
        const JDIMENSION count = std::min<JDIMENSION>(kRowsPerRead, info.output_height - first);
        out.pixels.resize(rowBytes * (first + count));
        for (JDIMENSION index = 0; index < count; ++index) {
            rows[index] = out.pixels.data() + rowBytes * (first + index);
        }
        const JDIMENSION read = jpeg_read_scanlines(&info, rows, count);
        if (read == 0) {
            return false;
        }
        out.pixels.resize(rowBytes * (first + read));
    }
    if (cmyk) {
        convertCmykToRgba(out.pixels.data(), out.pixels.size() / kBytesPerPixel, info.saw_Adobe_marker != 0);
    }
    out.reservation.shrinkTo(imageBytes);
    return true;
}

}  // namespace

std::optional<DecodedImage> decodeJpeg(const std::uint8_t* data, std::size_t length,
                                       const DecodeOptions& options) {
    Decompressor jpeg;
    DecodedImage decoded;
    bool succeeded = false;
    try {
        succeeded = readPicture(jpeg, data, length, options, decoded);
    } catch (const std::bad_alloc&) {
        succeeded = false;
    }
    jpeg_destroy_decompress(&jpeg.info);
    if (!succeeded) {
        return std::nullopt;
    }
    return decoded;
}

}  // namespace engine
