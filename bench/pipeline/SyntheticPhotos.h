#pragma once

#include <filesystem>
#include <vector>

namespace pipeline_bench {

// Writes `count` JPEG pictures of 1 to 2 megapixels into `folder`: smooth light and colour with
// fine grain, so they compress like photographs (a few hundred kilobytes each). Landscape,
// portrait and square shapes alternate; the same count always gives the same files. The paths,
// in name order.
std::vector<std::filesystem::path> writeSyntheticPhotos(const std::filesystem::path& folder, int count);

}  // namespace pipeline_bench
