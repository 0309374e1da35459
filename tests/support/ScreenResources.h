#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/TestImages.h"

namespace testsupport {

// A resource root of its own for tests that build screens: the cursor picture, the label font
// (the shipped one) and an empty data folder, in a temporary directory that the engine's files
// resolve against while the object lives. The previous root comes back afterwards. The widget
// registry is filled, as at the application's start.
class ScreenResources {
  public:
    // `withCursor` false leaves "cursor.png" out.
    explicit ScreenResources(bool withCursor = true);
    ~ScreenResources();
    ScreenResources(const ScreenResources&) = delete;
    ScreenResources& operator=(const ScreenResources&) = delete;

    const std::string& root() const { return _directory.path(); }
    // A PNG of one colour at `name` under the data folder; returns its resource name "data/<name>".
    std::string writeDataImage(const std::string& name, int width, int height, std::uint8_t red,
                               std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 255) const;
    // Any bytes at `name` under the data folder; returns its resource name "data/<name>".
    std::string writeDataBytes(const std::string& name, const std::vector<std::uint8_t>& bytes) const;
    // A text file at `name` under the data folder; returns its resource name "data/<name>".
    std::string writeDataText(const std::string& name, const std::string& text) const;
    // Any file under the root.
    std::string writeFile(const std::string& name, const std::string& text) const;

  private:
    TemporaryDirectory _directory;
    std::string _savedRoot;
};

}  // namespace testsupport
