#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Encoded image files made in memory for tests, so no binary fixture is needed.
enum class ImageFileType { PNG, JPEG, BMP };

// RGBA8 pixels (rows from the top) encoded as a file of the given type.
std::vector<std::uint8_t> encodeImage(ImageFileType type, int width, int height,
                                      const std::vector<std::uint8_t>& rgba);
// A picture filled with one colour.
std::vector<std::uint8_t> solidRgba(int width, int height, std::uint8_t red, std::uint8_t green,
                                    std::uint8_t blue, std::uint8_t alpha = 255);

// A fresh directory under the system's temporary folder, removed with everything in it when the
// object goes.
class TemporaryDirectory {
  public:
    TemporaryDirectory();
    ~TemporaryDirectory();
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::string& path() const { return _path; }
    // Writes `bytes` to `name` inside the directory (creating sub-folders) and returns its path.
    std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    std::string write(const std::string& name, const std::string& text) const;

  private:
    std::string _path;
};

}  // namespace testsupport
