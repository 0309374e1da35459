/*
 * Paints pictures from formulas and encodes them as JPEG, with the index alone deciding the size
 * and look of each one. The entry point at the bottom picks a size per index and hands both to the
 * writer, which computes one row of RGB pixels at a time and passes it to libjpeg. A file that
 * cannot be opened or closed properly is left out of the returned paths, and the loop goes on to
 * the next.
 */
#include "SyntheticPhotos.h"

#include <jpeglib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

namespace pipeline_bench {

namespace {

struct Shape {
    int width;
    int height;
};

// 1.0 to 2.0 megapixels.
constexpr Shape kShapes[] = {{1600, 1200}, {1280, 960},  {1200, 1600}, {1440, 1080}, {1800, 1000},
                             {1152, 864},  {1024, 1024}, {1000, 1500}, {1366, 1024}, {1400, 1400}};
constexpr int kQuality = 88;

// Hashes the pixel position and seed with wrapping unsigned arithmetic, so the same inputs give
// the same noise on every run.
std::uint32_t grain(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 0x9E3779B1u ^ (y + seed) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

unsigned char channel(double value) {
    return static_cast<unsigned char>(std::lround(std::fmin(255.0, std::fmax(0.0, value))));
}

bool writePhoto(const std::filesystem::path& file, Shape shape, int index) {
    FILE* output = std::fopen(file.c_str(), "wb");
    if (output == nullptr) {
        return false;
    }
    jpeg_compress_struct compressor{};
    jpeg_error_mgr errors{};
    // The error manager must be in place before the compressor is created; the standard one ends
    // the process on a fatal error.
    compressor.err = jpeg_std_error(&errors);
    jpeg_create_compress(&compressor);
    jpeg_stdio_dest(&compressor, output);
    compressor.image_width = static_cast<JDIMENSION>(shape.width);
    compressor.image_height = static_cast<JDIMENSION>(shape.height);
    compressor.input_components = 3;
    compressor.in_color_space = JCS_RGB;
    // Needs the colour space set above, and must precede the quality call because it resets the
    // quality.
    jpeg_set_defaults(&compressor);
    jpeg_set_quality(&compressor, kQuality, TRUE);
    jpeg_start_compress(&compressor, TRUE);

    const double phase = index * 0.7;
    const double w = shape.width;
    const double h = shape.height;
    std::vector<unsigned char> row(static_cast<size_t>(shape.width) * 3);
    for (int y = 0; y < shape.height; ++y) {
        for (int x = 0; x < shape.width; ++x) {
            const double u = x / w;
            const double v = y / h;
            // Broad light, a few soft shapes and some texture of middling size.
            const double light = 0.55 + 0.35 * std::sin(3.1 * u + phase) * std::cos(2.3 * v - phase);
            const double shapes = 0.5 + 0.5 * std::sin(11.0 * u * v + 7.0 * u + phase * 2.0);
            const double texture = std::sin(x * 0.21 + std::sin(y * 0.05) * 3.0) * std::cos(y * 0.17);
            // The hash's low byte, 0 to 255, becomes -0.5 to 0.5, so the factor 18.0 below shifts
            // a channel by at most 9.
            const double noise =
                static_cast<double>(grain(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                          static_cast<std::uint32_t>(index)) &
                                    0xFF) /
                    255.0 -
                0.5;
            const double base = 255.0 * light;
            unsigned char* pixel = &row[static_cast<size_t>(x) * 3];
            pixel[0] = channel(base * (0.6 + 0.4 * shapes) + 14.0 * texture + 18.0 * noise);
            pixel[1] = channel(base * (0.8 - 0.3 * shapes) + 10.0 * texture + 18.0 * noise);
            pixel[2] = channel(base * (0.5 + 0.2 * std::cos(phase + 5.0 * v)) + 8.0 * texture + 18.0 * noise);
        }
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&compressor, rows, 1);
    }
    // Writes out the remaining compressed data, so it has to come before the stream is closed.
    jpeg_finish_compress(&compressor);
    jpeg_destroy_compress(&compressor);
    return std::fclose(output) == 0;
}

}  // namespace

std::vector<std::filesystem::path> writeSyntheticPhotos(const std::filesystem::path& folder, int count) {
    std::filesystem::create_directories(folder);
    std::vector<std::filesystem::path> files;
    for (int index = 0; index < count; ++index) {
        char name[32];
        std::snprintf(name, sizeof name, "photo-%02d.jpg", index + 1);
        const std::filesystem::path file = folder / name;
        // Sizes repeat after ten pictures: index 10 is 1600 x 1200 again, but with phase 7.0
        // instead of 0.
        const Shape shape = kShapes[static_cast<size_t>(index) % std::size(kShapes)];
        if (writePhoto(file, shape, index)) {
            files.push_back(file);
        }
    }
    return files;
}

}  // namespace pipeline_bench
