/*
 * Makes the picture data and scratch folders that tests work with. Encoding goes through the disk:
 * the pixels become an SDL surface, which is saved into a temporary directory and read back as
 * bytes. A failed save or directory creation is thrown as std::runtime_error, so the caller gets
 * no half-made result.
 */
#include "support/TestImages.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

namespace testsupport {

namespace fs = std::filesystem;

std::vector<std::uint8_t> solidRgba(int width, int height, std::uint8_t red, std::uint8_t green,
                                    std::uint8_t blue, std::uint8_t alpha) {
    std::vector<std::uint8_t> pixels;
    // The factors are widened before multiplying, so the size is worked out in size_t: 2 x 3
    // pixels reserve 24 bytes.
    pixels.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int i = 0; i < width * height; ++i) {
        pixels.insert(pixels.end(), {red, green, blue, alpha});
    }
    return pixels;
}

std::vector<std::uint8_t> encodeImage(ImageFileType type, int width, int height,
                                      const std::vector<std::uint8_t>& rgba) {
    // SDL takes a non-const pointer and the surface uses these pixels in place, so the copy has to
    // outlive the surface. Rows lie width * 4 bytes apart without padding, so `rgba` must hold
    // width * height * 4 bytes.
    std::vector<std::uint8_t> copy = rgba;
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(copy.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        throw std::runtime_error(SDL_GetError());
    }
    TemporaryDirectory directory;
    const std::string path = directory.path() + "/encoded";
    int result = -1;
    switch (type) {
        case ImageFileType::PNG:
            result = IMG_SavePNG(surface, path.c_str());
            break;
        case ImageFileType::JPEG:
            result = IMG_SaveJPG(surface, path.c_str(), 95);
            break;
        case ImageFileType::BMP:
            result = SDL_SaveBMP(surface, path.c_str());
            break;
    }
    SDL_FreeSurface(surface);
    if (result != 0) {
        throw std::runtime_error(SDL_GetError());
    }
    std::ifstream stream(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(stream),
                                     std::istreambuf_iterator<char>());
}

TemporaryDirectory::TemporaryDirectory() {
    // mkdtemp replaces the six X in place, so `pattern` holds the real path afterwards.
    std::string pattern = (fs::temp_directory_path() / "velnorzui-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory");
    }
    _path = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
    // Given an error code, remove_all reports file system errors through it; an exception leaving
    // a destructor would end the program.
    std::error_code error;
    fs::remove_all(_path, error);
}

std::string TemporaryDirectory::write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const fs::path path = fs::path(_path) / name;
    fs::create_directories(path.parent_path());
    std::ofstream stream(path, std::ios::binary);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

std::string TemporaryDirectory::write(const std::string& name, const std::string& text) const {
    return write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

}  // namespace testsupport
