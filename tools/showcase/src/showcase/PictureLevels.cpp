/*
 * Builds the set of sizes in which one picture is published, from the bytes of its file. The file
 * is decoded once, and each scaled size is made from those pixels, not from a smaller size. The
 * thumbnail and its highlighted copy come first; larger levels follow only where they add detail,
 * in ascending order. Any failed encoding gives up the whole set, so callers get no partial
 * result.
 */
#include "showcase/PictureLevels.h"

#include <algorithm>

namespace velnorzui::showcase {

namespace {

constexpr int kHighlightFrame = 6;

int longSide(int width, int height) {
    return std::max(width, height);
}

std::optional<EncodedPicture> rendition(const DecodedPicture& source, PixelSize size, PictureFormat format) {
    // A failed scaling needs no test here, because encoding an empty picture returns nothing.
    return encodePicture(scaledPicture(source, size.width, size.height), format);
}

}  // namespace

std::optional<PictureLevels> makePictureLevels(std::string fileBytes) {
    const std::optional<PictureFormat> format = pictureFormatOf(fileBytes);
    const DecodedPicture source = decodePicture(fileBytes);
    if (!format || !source) {
        return std::nullopt;
    }
    const int width = source.width();
    const int height = source.height();

    const PixelSize thumbnailSize = fittedSize(width, height, kThumbnailMaxWidth, kThumbnailMaxHeight);
    // Both versions of the thumbnail are made from these pixels, so they have the same size.
    const DecodedPicture thumbnailPixels = scaledPicture(source, thumbnailSize.width, thumbnailSize.height);
    std::optional<EncodedPicture> thumbnail = encodePicture(thumbnailPixels, *format);
    std::optional<EncodedPicture> highlight =
        encodePicture(framedPicture(thumbnailPixels, kHighlightFrame), *format);
    if (!thumbnail || !highlight) {
        return std::nullopt;
    }
    PictureLevels levels{std::move(*thumbnail), std::move(*highlight), {}};

    const PixelSize closeUpSize = fittedSize(width, height, kCloseUpMaxSide, kCloseUpMaxSide);
    const int thumbnailSide = longSide(thumbnailSize.width, thumbnailSize.height);
    const int closeUpSide = longSide(closeUpSize.width, closeUpSize.height);
    if (closeUpSide <= thumbnailSide) {
        return levels;
    }
    const PixelSize intermediateSize =
        fittedSize(width, height, kIntermediateMaxWidth, kIntermediateMaxHeight);
    const int intermediateSide = longSide(intermediateSize.width, intermediateSize.height);
    // The middle level must be at least one level step away from both neighbours, measured on the
    // long side; otherwise the close-up follows the thumbnail directly.
    if (intermediateSide >= kLevelStep * thumbnailSide && closeUpSide >= kLevelStep * intermediateSide) {
        std::optional<EncodedPicture> intermediate = rendition(source, intermediateSize, *format);
        if (!intermediate) {
            return std::nullopt;
        }
        levels.larger.push_back(std::move(*intermediate));
    }
    // A close-up at the picture's full size reuses the file's own bytes, which avoids a second
    // lossy compression of a JPEG. The bytes are moved out, so nothing after this may read them.
    if (closeUpSize.width == width && closeUpSize.height == height) {
        levels.larger.push_back(EncodedPicture{std::move(fileBytes), *format, width, height});
    } else if (std::optional<EncodedPicture> closeUp = rendition(source, closeUpSize, *format)) {
        levels.larger.push_back(std::move(*closeUp));
    } else {
        return std::nullopt;
    }
    return levels;
}

}  // namespace velnorzui::showcase
