#pragma once

#include <chrono>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "GLCallCounter.h"

namespace bench {

// What the scripted input was doing in a frame. DRAG: the button is held and the pointer moves;
// PAN: the glide after a drag. SETTLING: the script rests but the view still glides (a zoom's
// tail running into the next pass), so the frame is neither input nor rest.
enum class Motion { REST, DRAG, PAN, ZOOM, SETTLING };

// Per frame: the wall-clock interval from the start of the previous frame, the main thread's CPU
// time in it and the whole process's (the GL driver's threads included), and its draw calls and
// texture binds (GLCallCounter). Recorded without allocating (room is reserved up front).
class FrameStatistics {
  public:
    static constexpr double kLongFrameMilliseconds = 33.0;

    explicit FrameStatistics(std::size_t expectedFrames) { _frames.reserve(expectedFrames); }

    // Marks the start of a frame; from the second mark on, the frame since the last mark counts,
    // under the motion given with that last mark.
    void markFrame(Motion motion);

    enum class Measure { INTERVAL, THREAD_CPU, PROCESS_CPU, DRAW_CALLS, TEXTURE_BINDS };
    std::size_t frames() const { return _frames.size(); }
    // Over every frame, or over the frames of one motion.
    double percentile(Measure measure, double fraction) const;
    double percentile(Measure measure, double fraction, Motion motion) const;
    double percentile(Measure measure, double fraction, std::initializer_list<Motion> motions) const;
    double mean(Measure measure) const;
    double maximumInterval() const;
    std::size_t framesLongerThan(double milliseconds) const;
    double maximum(Measure measure) const;
    // GL calls from the first mark to the last.
    GLCallCounts callsInAll() const;

  private:
    struct Frame {
        double interval;  // milliseconds, like the two below
        double threadCpu;
        double processCpu;
        double drawCalls;
        double textureBinds;
        Motion motion;
    };
    static double value(const Frame& frame, Measure measure);
    // Over the frames of the given motions, or over every frame when there are none.
    double percentileOf(Measure measure, double fraction, std::initializer_list<Motion> motions) const;

    using Clock = std::chrono::steady_clock;
    std::vector<Frame> _frames;
    Clock::time_point _lastWall;
    double _lastThreadCpu = 0.0;
    double _lastProcessCpu = 0.0;
    GLCallCounts _firstCalls;
    GLCallCounts _lastCalls;
    Motion _lastMotion = Motion::REST;
    bool _running = false;
};

}  // namespace bench
