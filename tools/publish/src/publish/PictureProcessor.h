#pragma once

#include <string>
#include <variant>

#include "publish/OutputFolder.h"
#include "publish/PublishedPicture.h"

namespace velnorzui::publish {

// What the run knows about a picture before it is processed: where it comes from and where its
// outputs go. The result's other fields are filled in by processing.
struct PictureTask {
    std::string sourceFile;  // the path to open
    PublishedPicture picture;
};

// Decodes one picture with libvips and writes its levels (and, for a large picture, its tile
// pyramid) into the output folder: thumbnail, pressed thumbnail, intermediate and close-up as
// PictureSizes decides, all upright, in the picture's own format. A close-up that is the file
// itself (small enough, upright, already in its format) is copied byte for byte.
//
// Returns the described picture, or a message saying why it was skipped (not a picture, a format
// other than PNG or JPEG, truncated, unreadable, or an output that could not be written); nothing
// is left behind for a skipped picture. Safe to call from several threads at once.
std::variant<PublishedPicture, std::string> processPicture(const PictureTask& task, OutputFolder& output);

// The shared pictures of a site: a transparent square `side` pixels across that image widgets show
// at the levels they do not draw (one pixel, or a tile's size for tiles, whose place a viewer
// then knows before the tile arrives), and the folder button with its pressed look. PNG bytes;
// empty when encoding fails.
std::string makeBlankPicture(int side);
std::string makeFolderPicture(bool pressed);
// A transparent thumbnail box (kThumbnailMaxWidth x kThumbnailMaxHeight), or a frame around it.
std::string makeCellPicture(bool pressed);

// Starts libvips once for the process (idempotent); false when it cannot start. `parallelPictures`
// is how many pictures will be processed at once, so that the library's own threads per picture
// share the machine's cores rather than multiply them.
bool startPictureLibrary(unsigned parallelPictures);

}  // namespace velnorzui::publish
