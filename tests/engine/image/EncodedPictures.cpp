/*
 * Makes PNG and JPEG files in memory with libpng and libjpeg, from raw samples and a description
 * of the wanted format. Each encoder sets the library up, passes the rows to it and returns the
 * collected bytes. The libraries report errors through callbacks that throw; the encoders catch
 * the exception, release the library's state and throw it on. gradientSamples supplies pixel data
 * in the layout both encoders read, and prefix cuts a file short.
 */
#include "EncodedPictures.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <stdexcept>

#include <jpeglib.h>

namespace imagetests {

namespace {

// libpng hands over the file piece by piece. The pointer it gives back is the one set by
// png_set_write_fn, the output vector in encodePng.
void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Nothing is buffered, but the function has to exist: given a null flush function, libpng falls
// back on its own, which takes the output pointer for a FILE.
void flushNothing(png_structp) {}

[[noreturn]] void throwPngError(png_structp, png_const_charp message) {
    throw std::runtime_error(message);
}

// libjpeg requires error_exit not to return. The exception copies the text, so the local buffer
// may go away with this frame.
[[noreturn]] void throwJpegError(j_common_ptr common) {
    char message[JMSG_LENGTH_MAX];
    (*common->err->format_message)(common, message);
    throw std::runtime_error(message);
}

int channelsOf(int colourType) {
    switch (colourType) {
        case PNG_COLOR_TYPE_GRAY:
        // A palette picture stores one index for each pixel, whatever its colours are.
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
    }
}

// Grey successive approximation: the DC coefficient in 1 + refinements scans, then AC bands of
// one coefficient each, until `count` scans are written.
std::vector<jpeg_scan_info> greyScanScript(int count) {
    std::vector<jpeg_scan_info> scans;
    // The DC coefficient comes first, whole and in a single scan, since libjpeg accepts no AC scan
    // for a component before its DC scan.
    scans.push_back({1, {0, 0, 0, 0}, 0, 0, 0, 0});
    for (int band = 1; band <= 63 && static_cast<int>(scans.size()) < count; ++band) {
        constexpr int kFirstBit = 10;  // the most libjpeg allows for 8-bit samples
        // Each AC coefficient starts at bit 10 and is then refined bit by bit, eleven scans in
        // all. A count of 3 gives DC, band 1 at bit 10, and band 1 refined to bit 9. The longest
        // script has 1 + 63 * 11 = 694 scans, so a larger count gets no more than that.
        scans.push_back({1, {0, 0, 0, 0}, band, band, 0, kFirstBit});
        for (int bit = kFirstBit - 1; bit >= 0 && static_cast<int>(scans.size()) < count; --bit) {
            scans.push_back({1, {0, 0, 0, 0}, band, band, bit + 1, bit});
        }
    }
    return scans;
}

}  // namespace

Bytes encodePng(const PngPicture& picture) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, throwPngError, nullptr);
    png_infop info = png_create_info_struct(png);
    try {
        png_set_write_fn(png, &out, appendToBytes, flushNothing);
        // libpng writes an IDAT chunk each time this buffer fills, so its size decides how the
        // image data is split into chunks.
        png_set_compression_buffer_size(png, picture.idatChunkBytes);
        png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width),
                     static_cast<png_uint_32>(picture.height), picture.bitDepth, picture.colourType,
                     picture.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        std::vector<png_color> palette;
        // Three bytes make a colour and an incomplete rest is ignored: 7 bytes give two colours.
        // Adding to the index instead of subtracting from the size keeps an empty palette from
        // wrapping around.
        for (std::size_t index = 0; index + 2 < picture.palette.size(); index += 3) {
            palette.push_back(
                {picture.palette[index], picture.palette[index + 1], picture.palette[index + 2]});
        }
        if (!palette.empty()) {
            png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
        }
        if (!picture.transparency.empty()) {
            // The same field is read in two ways: for palette pictures as one alpha value for each
            // entry, otherwise as the single colour to be treated as transparent.
            if (picture.colourType == PNG_COLOR_TYPE_PALETTE) {
                png_set_tRNS(png, info, picture.transparency.data(),
                             static_cast<int>(picture.transparency.size()), nullptr);
            } else {
                png_color_16 key{};
                // One value serves as the grey key. With three, such as 10, 20, 30, red, green and
                // blue are set as well, and libpng uses the fields that suit the colour type.
                key.gray = static_cast<png_uint_16>(picture.transparency[0]);
                key.red = key.gray;
                if (picture.transparency.size() >= 3) {
                    key.red = picture.transparency[0];
                    key.green = picture.transparency[1];
                    key.blue = picture.transparency[2];
                }
                png_set_tRNS(png, info, nullptr, 0, &key);
            }
        }
        std::vector<png_text> texts;
        // Bound by reference so that the pointers stored below lead into the picture's own
        // strings, which are still there when png_set_text reads them.
        for (const auto& [key, text] : picture.texts) {
            png_text chunk{};
            chunk.compression = PNG_TEXT_COMPRESSION_NONE;
            chunk.key = const_cast<char*>(key.c_str());
            chunk.text = const_cast<char*>(text.c_str());
            texts.push_back(chunk);
        }
        if (!texts.empty()) {
            png_set_text(png, info, texts.data(), static_cast<int>(texts.size()));
        }
        // Palette, transparency and texts have to be set before this call, which writes the chunks
        // that precede the image data.
        png_write_info(png, info);
        // Rows lie back to back in the samples without padding. Five 16-bit RGB pixels take 5 * 3
        // * 16 / 8 = 30 bytes, and the samples must hold that many for every row.
        const std::size_t rowBytes =
            static_cast<std::size_t>(picture.width) * channelsOf(picture.colourType) * picture.bitDepth / 8;
        std::vector<png_bytep> rows;
        for (int row = 0; row < picture.height; ++row) {
            rows.push_back(
                const_cast<png_bytep>(picture.samples.data() + rowBytes * static_cast<std::size_t>(row)));
        }
        // libpng gets all rows together because an interlaced picture is written in several passes
        // over them.
        png_write_image(png, rows.data());
        png_write_end(png, info);
    } catch (...) {
        png_destroy_write_struct(&png, &info);
        throw;
    }
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes encodeJpeg(const JpegPicture& picture) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    // The error handlers must be in place before jpeg_create_compress, which can already report an
    // error.
    info.err = jpeg_std_error(&errors);
    errors.error_exit = throwJpegError;
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Declared outside the try block because the compressor keeps only a pointer to the script and
    // reads it until the last scan is written.
    std::vector<jpeg_scan_info> scans;
    try {
        // A null buffer makes libjpeg allocate the memory itself, and this function then has to
        // free it.
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = static_cast<JDIMENSION>(picture.width);
        info.image_height = static_cast<JDIMENSION>(picture.height);
        info.input_components = picture.components;
        info.in_color_space = picture.components == 1   ? JCS_GRAYSCALE
                              : picture.components == 4 ? JCS_CMYK
                                                        : JCS_RGB;
        // The defaults depend on the input colour space chosen above, and they would overwrite
        // quality and scan settings made earlier.
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, picture.quality, TRUE);
        // A scan count takes precedence over the progressive flag. The script names component 0
        // alone, so it is meant for pictures with one component.
        if (picture.scanCount > 0) {
            scans = greyScanScript(picture.scanCount);
            info.scan_info = scans.data();
            info.num_scans = static_cast<int>(scans.size());
        } else if (picture.progressive) {
            jpeg_simple_progression(&info);
        }
        jpeg_start_compress(&info, TRUE);
        const std::size_t rowBytes = static_cast<std::size_t>(picture.width) * picture.components;
        // jpeg_write_scanlines advances next_scanline itself, which both picks the next row and
        // ends the loop.
        while (info.next_scanline < info.image_height) {
            JSAMPROW row = const_cast<JSAMPROW>(picture.samples.data() + rowBytes * info.next_scanline);
            jpeg_write_scanlines(&info, &row, 1);
        }
        // Only after this call do buffer and size describe the complete file.
        jpeg_finish_compress(&info);
    } catch (...) {
        jpeg_destroy_compress(&info);
        std::free(buffer);
        throw;
    }
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&info);
    std::free(buffer);
    return out;
}

Bytes gradientSamples(int width, int height, int components) {
    Bytes samples;
    samples.reserve(static_cast<std::size_t>(width) * height * components);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < components; ++c) {
                // Samples are interleaved by pixel and wrap at 256: x 1, y 2, component 1 gives 7
                // + 26 + 50 = 83, while x 40 in the first row gives 280, stored as 24.
                samples.push_back(static_cast<std::uint8_t>((x * 7 + y * 13 + c * 50) & 0xFF));
            }
        }
    }
    return samples;
}

// The length must not exceed the size of the input, as it is not checked here; zero gives an empty
// result.
Bytes prefix(const Bytes& bytes, std::size_t length) {
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

}  // namespace imagetests
