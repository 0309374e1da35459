/*
 * Works out the pixel sizes of a picture's published levels by scaling it into fixed boxes,
 * without ever enlarging it.
 */
#include "publish/PictureSizes.h"

#include <algorithm>
#include <cmath>

namespace velnorzui::publish {

namespace {

int longSide(const PixelSize& size) {
    return std::max(size.width, size.height);
}

}  // namespace

PixelSize fittedSize(int width, int height, int maxWidth, int maxHeight) {
    if (width <= 0 || height <= 0) {
        return {1, 1};
    }
    // The 1.0 keeps a small picture at its own size; 4000 x 3000 in the 200 x 150 box gets the
    // factor 0.05.
    const double factor =
        std::min({1.0, static_cast<double>(maxWidth) / width, static_cast<double>(maxHeight) / height});
    return {std::max(1, static_cast<int>(std::lround(width * factor))),
            std::max(1, static_cast<int>(std::lround(height * factor)))};
}

std::vector<PixelSize> largerLevelSizes(int width, int height) {
    const PixelSize thumbnail = fittedSize(width, height, kThumbnailMaxWidth, kThumbnailMaxHeight);
    const PixelSize closeUp = fittedSize(width, height, kCloseUpMaxSide, kCloseUpMaxSide);
    if (longSide(closeUp) <= longSide(thumbnail)) {
        return {};
    }
    std::vector<PixelSize> sizes;
    const PixelSize intermediate = fittedSize(width, height, kIntermediateMaxWidth, kIntermediateMaxHeight);
    // Both steps have to be wide enough: 4000 x 3000 gives long sides 200, 720 and 2048 and keeps
    // all three, while at 1000 x 750 the close-up's 1000 misses 1.5 * 720 = 1080.
    if (longSide(intermediate) >= kLevelStep * longSide(thumbnail) &&
        longSide(closeUp) >= kLevelStep * longSide(intermediate)) {
        sizes.push_back(intermediate);
    }
    sizes.push_back(closeUp);
    return sizes;
}

bool needsTiles(int width, int height) {
    return std::max(width, height) > kTiledAboveSide;
}

}  // namespace velnorzui::publish
