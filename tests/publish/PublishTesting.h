#pragma once

// Helpers for the publisher's tests: pictures made with libvips in scratch folders, and readers
// for the documents and pictures a run wrote.

#include <rapidjson/document.h>
#include <vips/vips8>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "publish/PictureProcessor.h"
#include "publish/Publisher.h"
#include "support/DocumentWidgets.h"

namespace publish_testing {

namespace fs = std::filesystem;

enum class Kind { Jpeg, Png, PngWithAlpha };

// A smooth picture (red grows to the right, green downwards), so that any crop of it can be told
// from any other and a scaled copy still resembles it.
inline vips::VImage gradient(int width, int height, bool alpha) {
    vips::VImage xy = vips::VImage::xyz(width, height);
    vips::VImage red = xy[0] * (255.0 / std::max(1, width - 1));
    vips::VImage green = xy[1] * (255.0 / std::max(1, height - 1));
    vips::VImage blue = (xy[0] + xy[1]) * 0.0 + 90.0;
    vips::VImage picture = red.bandjoin(green).bandjoin(blue);
    if (alpha) {
        picture = picture.bandjoin((xy[0] * 0.0) + 128.0);
    }
    return picture.cast(VIPS_FORMAT_UCHAR)
        .copy(vips::VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
}

// Writes a picture of `width` x `height` stored pixels to `path` (folders created). A JPEG may
// carry an EXIF orientation; the stored pixels are then what a camera held sideways would store.
inline void makePicture(const fs::path& path, int width, int height, Kind kind, int orientation = 1) {
    velnorzui::publish::startPictureLibrary(1);
    fs::create_directories(path.parent_path());
    vips::VImage picture = gradient(width, height, kind == Kind::PngWithAlpha);
    if (kind == Kind::Jpeg) {
        if (orientation != 1) {
            picture = picture.copy();
            picture.set(VIPS_META_ORIENTATION, orientation);
        }
        picture.jpegsave(path.c_str(), vips::VImage::option()->set("Q", 90));
    } else {
        picture.pngsave(path.c_str());
    }
}

inline std::string readFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

inline void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

struct PictureFacts {
    std::string loader;  // "jpegload", "pngload", ...
    int width = 0;
    int height = 0;
    bool alpha = false;
};

inline PictureFacts pictureFacts(const fs::path& path) {
    vips::VImage image = vips::VImage::new_from_file(path.c_str());
    return {image.get_string("vips-loader"), image.width(), image.height(), image.has_alpha()};
}

inline rapidjson::Document readDocument(const fs::path& path) {
    rapidjson::Document document;
    const std::string text = readFile(path);
    document.Parse(text.c_str());
    EXPECT_FALSE(document.HasParseError()) << path;
    return document;
}

using document_widgets::Box;
using document_widgets::linksOf;
using document_widgets::toBox;
using document_widgets::widgetsOfType;

// Remembers what a run reported.
class RecordingListener : public velnorzui::publish::PublishListener {
  public:
    void started(size_t processing, size_t pictures) override {
        toProcess = processing;
        total = pictures;
    }
    void pictureDone(const std::string& source, const std::string& problem) override {
        done.emplace_back(source, problem);
    }

    size_t toProcess = 0;
    size_t total = 0;
    std::vector<std::pair<std::string, std::string>> done;
};

}  // namespace publish_testing
