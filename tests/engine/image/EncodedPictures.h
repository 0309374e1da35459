#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Pictures encoded in memory with libpng and libjpeg, in the variants the decoders must handle
// (palette, grey, 16-bit, interlaced, progressive, CMYK), so no binary fixture is needed.
namespace imagetests {

using Bytes = std::vector<std::uint8_t>;

struct PngPicture {
    int width = 1;
    int height = 1;
    int colourType = 6;  // PNG_COLOR_TYPE_RGB_ALPHA
    int bitDepth = 8;
    bool interlaced = false;
    // Samples in the file's own layout, rows from the top (16-bit samples big-endian).
    Bytes samples;
    // RGB triples, for colour type 3.
    Bytes palette;
    // Alpha per palette entry, or one 16-bit grey / RGB key.
    Bytes transparency;
    // Ancillary text chunks written between the header and the image data.
    std::vector<std::pair<std::string, std::string>> texts;
    // Rows per IDAT chunk is not controllable; the compressed stream is split this fine instead.
    std::size_t idatChunkBytes = 8192;
};
Bytes encodePng(const PngPicture& picture);

struct JpegPicture {
    int width = 8;
    int height = 8;
    int components = 3;  // 1 grey, 3 RGB, 4 CMYK
    bool progressive = false;
    int quality = 95;
    // Samples per pixel as `components` says, rows from the top.
    Bytes samples;
    // Grey only: a scan script of this many scans (successive approximation), 0 for the default.
    int scanCount = 0;
};
Bytes encodeJpeg(const JpegPicture& picture);

// A gradient, so that decoded rows and columns can be told apart.
Bytes gradientSamples(int width, int height, int components);

Bytes prefix(const Bytes& bytes, std::size_t length);

}  // namespace imagetests
