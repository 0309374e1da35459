/*
 * Boils a list of frame times down to a few summary figures and stores them in the caller's map
 * under a prefix, so that several phases can share one map.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace pipeline_bench {

constexpr double kSlowFrameMilliseconds = 33.0;

// Takes the nearest real sample without interpolating: for 180 values, 0.99 * 179 + 0.5 is 177.71,
// so index 177, the third largest. The by-value parameter leaves the caller's order alone.
inline double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5)];
}

// p50, p99, max and frames over 33 ms of `intervals` (milliseconds) as `prefix`_p50 and so on.
inline void summariseIntervals(const std::vector<double>& intervals, const std::string& prefix,
                               std::map<std::string, double>& into) {
    into[prefix + "_frames"] = static_cast<double>(intervals.size());
    into[prefix + "_p50"] = percentile(intervals, 0.50);
    into[prefix + "_p99"] = percentile(intervals, 0.99);
    into[prefix + "_max"] = intervals.empty() ? 0.0 : *std::max_element(intervals.begin(), intervals.end());
    into[prefix + "_over33"] = static_cast<double>(std::count_if(
        intervals.begin(), intervals.end(), [](double ms) { return ms > kSlowFrameMilliseconds; }));
}

}  // namespace pipeline_bench
