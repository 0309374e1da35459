#include "engine/image/ImageHeader.h"

#include <array>
#include <cstdint>
#include <fstream>

#include "engine/image/ImageFormat.h"

namespace engine {

namespace {

constexpr std::size_t kSignatureBytes = 8;

int bigEndian16(const std::uint8_t* bytes) {
    return (bytes[0] << 8) | bytes[1];
}

long bigEndian32(const std::uint8_t* bytes) {
    return (static_cast<long>(bytes[0]) << 24) | (static_cast<long>(bytes[1]) << 16) |
           (static_cast<long>(bytes[2]) << 8) | static_cast<long>(bytes[3]);
}

bool readBytes(std::ifstream& file, std::uint8_t* into, std::size_t count) {
    return static_cast<bool>(file.read(reinterpret_cast<char*>(into), static_cast<std::streamsize>(count)));
}

std::optional<ImageExtent> extentOf(long width, long height) {
    if (width <= 0 || height <= 0 || width > 0x7fffffffL || height > 0x7fffffffL) {
        return std::nullopt;
    }
    return ImageExtent{static_cast<int>(width), static_cast<int>(height)};
}

// The signature, then the IHDR chunk first of all: its length, its type, the width, the height.
std::optional<ImageExtent> pngExtent(std::ifstream& file) {
    std::array<std::uint8_t, 16> chunk{};
    if (!readBytes(file, chunk.data(), chunk.size()) || chunk[4] != 'I' || chunk[5] != 'H' ||
        chunk[6] != 'D' || chunk[7] != 'R') {
        return std::nullopt;
    }
    return extentOf(bigEndian32(chunk.data() + 8), bigEndian32(chunk.data() + 12));
}

bool isStartOfFrame(std::uint8_t marker) {
    // C4 (Huffman tables), C8 (reserved) and CC (arithmetic conditioning) share the range.
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

bool standsAlone(std::uint8_t marker) {
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// Segment after segment from the start of image to the first frame header, skipping the others
// (metadata of any size) by their lengths.
std::optional<ImageExtent> jpegExtent(std::ifstream& file) {
    file.seekg(2);
    std::uint8_t marker = 0;
    while (true) {
        std::uint8_t byte = 0;
        if (!readBytes(file, &byte, 1)) {
            return std::nullopt;
        }
        if (byte != 0xFF) {
            return std::nullopt;
        }
        do {
            if (!readBytes(file, &marker, 1)) {
                return std::nullopt;
            }
        } while (marker == 0xFF);
        if (marker == 0xD9 || marker == 0xDA) {
            return std::nullopt;  // the end, or scan data, before any frame header
        }
        if (standsAlone(marker)) {
            continue;
        }
        std::array<std::uint8_t, 2> length{};
        if (!readBytes(file, length.data(), length.size()) || bigEndian16(length.data()) < 2) {
            return std::nullopt;
        }
        if (isStartOfFrame(marker)) {
            std::array<std::uint8_t, 5> frame{};  // precision, height, width
            if (!readBytes(file, frame.data(), frame.size())) {
                return std::nullopt;
            }
            return extentOf(bigEndian16(frame.data() + 3), bigEndian16(frame.data() + 1));
        }
        file.seekg(bigEndian16(length.data()) - 2, std::ios::cur);
    }
}

}  // namespace

std::optional<ImageExtent> readImageFileExtent(const std::string& fullPath) {
    std::ifstream file(fullPath, std::ios::binary);
    std::array<std::uint8_t, kSignatureBytes> signature{};
    if (!file || !readBytes(file, signature.data(), signature.size())) {
        return std::nullopt;
    }
    switch (detectImageFormat(signature.data(), signature.size())) {
        case ImageFormat::PNG:
            return pngExtent(file);
        case ImageFormat::JPEG:
            return jpegExtent(file);
        case ImageFormat::UNKNOWN:
            break;
    }
    return std::nullopt;
}

}  // namespace engine
