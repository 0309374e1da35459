#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

namespace bench {

// Wall-clock intervals between the starts of successive frames, recorded without allocating
// (room is reserved up front), and what the report shows of them.
class FrameStatistics {
  public:
    static constexpr double kLongFrameMilliseconds = 33.0;

    explicit FrameStatistics(std::size_t expectedFrames) { _intervals.reserve(expectedFrames); }

    // Marks the start of a frame; from the second mark on, the interval since the last one counts.
    void markFrame();
    // Forgets the last mark, so that time spent outside the measured part is not an interval.
    void pause() { _running = false; }

    std::size_t frames() const { return _intervals.size(); }
    double percentileMilliseconds(double fraction) const;
    double maximumMilliseconds() const;
    std::size_t framesLongerThan(double milliseconds) const;

  private:
    using Clock = std::chrono::steady_clock;
    std::vector<double> _intervals;  // milliseconds
    Clock::time_point _last;
    bool _running = false;
};

}  // namespace bench
