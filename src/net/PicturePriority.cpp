#include "net/PicturePriority.h"

#include <algorithm>

#include "engine/network/HttpRequest.h"

namespace velnorzui {

namespace {

// Distances are kept within one band of a level; the band is wider than anything near the view,
// so a farther picture never overtakes a coarser level.
constexpr double kLevelBand = 4.0;
constexpr int kLevelsOrdered = 16;
constexpr double kNearBand = kLevelBand * kLevelsOrdered;

}  // namespace

double picturePriority(const PictureStanding& standing) {
    // A picture somewhere undefined (not a number) counts as at the centre rather than nowhere.
    const double from = standing.viewWidthsFromCentre >= 0.0 ? standing.viewWidthsFromCentre : 0.0;
    const double distance = std::min(from, kLevelBand * 0.999);
    const int finer = std::clamp(standing.finerLevels, 0, kLevelsOrdered - 1);
    return engine::network::HttpRequest::kImagePriority + (standing.inView ? 0.0 : kNearBand) +
           finer * kLevelBand + distance;
}

}  // namespace velnorzui
