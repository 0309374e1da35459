#include "FrameStatistics.h"

#include <algorithm>

namespace bench {

void FrameStatistics::markFrame() {
    const Clock::time_point now = Clock::now();
    if (_running) {
        _intervals.push_back(std::chrono::duration<double, std::milli>(now - _last).count());
    }
    _last = now;
    _running = true;
}

double FrameStatistics::percentileMilliseconds(double fraction) const {
    if (_intervals.empty()) {
        return 0.0;
    }
    std::vector<double> sorted = _intervals;
    std::sort(sorted.begin(), sorted.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(index, sorted.size() - 1)];
}

double FrameStatistics::maximumMilliseconds() const {
    return _intervals.empty() ? 0.0 : *std::max_element(_intervals.begin(), _intervals.end());
}

std::size_t FrameStatistics::framesLongerThan(double milliseconds) const {
    return static_cast<std::size_t>(
        std::count_if(_intervals.begin(), _intervals.end(),
                      [milliseconds](double interval) { return interval > milliseconds; }));
}

}  // namespace bench
