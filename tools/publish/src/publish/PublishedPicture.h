#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "publish/FileFacts.h"

namespace velnorzui::publish {

// The two formats pictures are published in: a picture keeps the format of its file, so a
// photograph stays a JPEG at every size and a drawing with transparency stays a PNG.
enum class PictureFormat { Jpeg, Png };

const char* extensionOf(PictureFormat format);

// One published file of a picture: its path in the site and its size in pixels.
struct LevelFile {
    std::string path;
    int width = 0;
    int height = 0;
};

// What publishing one source picture produced, and what the documents need to know about it. Kept
// in the run's state between runs, so an unchanged picture is described without being read again.
struct PublishedPicture {
    // The source file, relative to SOURCE, with '/' between components.
    std::string source;
    FileFacts sourceFacts;
    // A digest of the source file's bytes as they were read, which tells a file that is the same
    // again (copied, its times restored) from one with new pixels.
    std::uint64_t sourceDigest = 0;

    // The site folder that holds the picture's outputs, and the picture's name in it.
    std::string folder;
    std::string id;
    std::string caption;
    PictureFormat format = PictureFormat::Jpeg;
    // The picture's size upright (its EXIF orientation applied).
    int width = 0;
    int height = 0;

    LevelFile thumbnail;
    LevelFile highlight;
    // The larger levels from the smallest up; the last is the close-up. Empty for a picture no
    // larger than its thumbnail.
    std::vector<LevelFile> larger;
    // The Deep Zoom description of the picture's tile pyramid (pyramids/<id>.dzi, its tiles under
    // pyramids/<id>_files/), for a picture larger than the close-up shows; empty for the others.
    std::string pyramid;

    // Every file written for the picture (levels, tiles), site paths.
    std::vector<std::string> files;
};

}  // namespace velnorzui::publish
