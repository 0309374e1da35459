/*
 * Turns a series of frame marks into per-frame costs and answers questions about them. Each mark
 * reads the wall clock, two CPU clocks and the running GL totals, and stores how far they moved
 * since the mark before, so n marks give n - 1 frames. The percentile, mean and maximum queries
 * work on those stored frames, while the GL totals over the whole run come from the first and last
 * readings alone. Marks must all come from one thread, because one of the CPU clocks belongs to
 * the calling thread.
 */
#include "FrameStatistics.h"

#include <time.h>

#include <algorithm>

namespace bench {

namespace {

double cpuMilliseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    // Seconds and nanoseconds are joined into milliseconds: 2 s and 500,000,000 ns give 2500.0.
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) * 1e-6;
}

}  // namespace

void FrameStatistics::markFrame(Motion motion) {
    // All readings are taken before any bookkeeping, so the cost of storing a frame falls into the
    // frame that now begins.
    const Clock::time_point now = Clock::now();
    const double threadCpu = cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
    const double processCpu = cpuMilliseconds(CLOCK_PROCESS_CPUTIME_ID);
    const GLCallCounts calls = glCallCounts();
    if (_running) {
        // The finished frame gets the motion of the previous mark; the one passed in now describes
        // the frame just starting.
        _frames.push_back({std::chrono::duration<double, std::milli>(now - _lastWall).count(),
                           threadCpu - _lastThreadCpu, processCpu - _lastProcessCpu,
                           static_cast<double>(calls.drawCalls - _lastCalls.drawCalls),
                           static_cast<double>(calls.textureBinds - _lastCalls.textureBinds), _lastMotion});
    } else {
        // The first mark has no frame behind it and only sets the baseline for callsInAll.
        _firstCalls = calls;
    }
    _lastCalls = calls;
    _lastWall = now;
    _lastThreadCpu = threadCpu;
    _lastProcessCpu = processCpu;
    _lastMotion = motion;
    _running = true;
}

double FrameStatistics::value(const Frame& frame, Measure measure) {
    switch (measure) {
        case Measure::INTERVAL:
            return frame.interval;
        case Measure::THREAD_CPU:
            return frame.threadCpu;
        case Measure::PROCESS_CPU:
            return frame.processCpu;
        case Measure::DRAW_CALLS:
            return frame.drawCalls;
        case Measure::TEXTURE_BINDS:
            return frame.textureBinds;
    }
    return 0.0;
}

double FrameStatistics::percentileOf(Measure measure, double fraction,
                                     std::initializer_list<Motion> motions) const {
    std::vector<double> values;
    values.reserve(_frames.size());
    for (const Frame& frame : _frames) {
        if (motions.size() == 0 || std::find(motions.begin(), motions.end(), frame.motion) != motions.end()) {
            values.push_back(value(frame, measure));
        }
    }
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    // Nearest rank without interpolation: with 10 values, a fraction of 0.95 gives 0.95 * 9 + 0.5
    // = 9.05, so index 9, the largest. The min below keeps a fraction above 1 inside the list.
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

double FrameStatistics::percentile(Measure measure, double fraction) const {
    return percentileOf(measure, fraction, {});
}

double FrameStatistics::percentile(Measure measure, double fraction, Motion motion) const {
    return percentileOf(measure, fraction, {motion});
}

double FrameStatistics::percentile(Measure measure, double fraction,
                                   std::initializer_list<Motion> motions) const {
    return percentileOf(measure, fraction, motions);
}

double FrameStatistics::mean(Measure measure) const {
    double total = 0.0;
    for (const Frame& frame : _frames) {
        total += value(frame, measure);
    }
    return _frames.empty() ? 0.0 : total / static_cast<double>(_frames.size());
}

double FrameStatistics::maximum(Measure measure) const {
    // Zero is a fair start because the measures are differences of clocks and counters that only
    // grow; it is also the answer when there are no frames.
    double largest = 0.0;
    for (const Frame& frame : _frames) {
        largest = std::max(largest, value(frame, measure));
    }
    return largest;
}

double FrameStatistics::maximumInterval() const {
    return maximum(Measure::INTERVAL);
}

// With no mark or a single one, both readings are equal and every difference is zero.
GLCallCounts FrameStatistics::callsInAll() const {
    GLCallCounts calls;
    calls.drawCalls = _lastCalls.drawCalls - _firstCalls.drawCalls;
    calls.textureBinds = _lastCalls.textureBinds - _firstCalls.textureBinds;
    calls.textureUploads = _lastCalls.textureUploads - _firstCalls.textureUploads;
    calls.shaderBuilds = _lastCalls.shaderBuilds - _firstCalls.shaderBuilds;
    calls.framebufferBlits = _lastCalls.framebufferBlits - _firstCalls.framebufferBlits;
    calls.finishes = _lastCalls.finishes - _firstCalls.finishes;
    return calls;
}

std::size_t FrameStatistics::framesLongerThan(double milliseconds) const {
    // Strictly longer: a frame of exactly the limit is not counted.
    return static_cast<std::size_t>(
        std::count_if(_frames.begin(), _frames.end(),
                      [milliseconds](const Frame& frame) { return frame.interval > milliseconds; }));
}

}  // namespace bench
