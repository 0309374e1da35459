/*
 * Draws published thumbnails onto one background and returns the sheet as JPEG bytes.
 * thumbnailInto brings each picture to its box's exact size and to the sheet's pixel format, and
 * makeContactSheet then pastes them in order, so a later one covers an earlier one where boxes
 * overlap. Any vips error, even from a single thumbnail, makes the whole result empty.
 */
#include "publish/ContactSheet.h"

#include <glib.h>
#include <vips/vips8>

#include <algorithm>

namespace velnorzui::publish {

using vips::VError;
using vips::VImage;

namespace {

// The folder screen's background, so the sheet's empty cells are not seen as cells.
const std::vector<double> kBackground{34, 36, 46};
constexpr int kSheetQuality = 80;

VImage thumbnailInto(const std::string& file, int width, int height) {
    // VIPS_SIZE_FORCE fills the box exactly and ignores the picture's proportions; a side of zero
    // is raised to 1.
    VImage image =
        VImage::thumbnail(file.c_str(), std::max(1, width),
                          VImage::option()->set("height", std::max(1, height))->set("size", VIPS_SIZE_FORCE));
    // Alpha goes first, so that the band count below is about colour alone.
    if (image.has_alpha()) {
        image = image.flatten(VImage::option()->set("background", kBackground));
    }
    if (image.bands() < 3) {
        image = image.colourspace(VIPS_INTERPRETATION_sRGB);
    }
    return image.cast(VIPS_FORMAT_UCHAR);
}

}  // namespace

std::string makeContactSheet(const OutputFolder& output, int width, int height,
                             const std::vector<SheetPicture>& pictures) {
    try {
        // Adding the background turns the pixels into floats, hence the cast back to bytes.
        // draw_image changes the sheet in place, which is why it is first copied into memory of
        // its own.
        VImage sheet = (VImage::black(width, height, VImage::option()->set("bands", 3)) + kBackground)
                           .cast(VIPS_FORMAT_UCHAR)
                           .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB))
                           .copy_memory();
        for (const SheetPicture& picture : pictures) {
            const VImage thumbnail =
                thumbnailInto(output.path() + "/" + picture.thumbnail, picture.width, picture.height);
            sheet.draw_image(thumbnail, picture.left, picture.top);
        }
        void* buffer = nullptr;
        size_t size = 0;
        sheet.write_to_buffer(".jpg", &buffer, &size,
                              VImage::option()->set("Q", kSheetQuality)->set("strip", true));
        // The buffer belongs to the caller and comes from GLib, so it is copied and then released
        // with g_free.
        std::string bytes(static_cast<const char*>(buffer), size);
        g_free(buffer);
        return bytes;
    } catch (const VError&) {
        return {};
    }
}

}  // namespace velnorzui::publish
