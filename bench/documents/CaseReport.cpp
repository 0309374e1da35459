/*
 * Numbers become text as soon as they are set, are kept in a map by name, and travel between
 * processes as one line that toLine writes and fromLine parses back. A number set as a double
 * therefore returns rounded to three decimals. The line is split at whitespace, so neither names
 * nor values may contain any.
 */
#include "CaseReport.h"

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace bench {

void CaseReport::set(const std::string& name, double value) {
    // 16.66667 is stored as "16.667", and a positive value under 0.0005 as "0.000".
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%.3f", value);
    fields[name] = buffer;
}

void CaseReport::setFrames(const FrameStatistics& statistics) {
    using Measure = FrameStatistics::Measure;
    set("frames", static_cast<double>(statistics.frames()));
    set("p50_ms", statistics.percentile(Measure::INTERVAL, 0.50));
    set("p99_ms", statistics.percentile(Measure::INTERVAL, 0.99));
    set("max_ms", statistics.maximumInterval());
    set("over33", static_cast<double>(statistics.framesLongerThan(FrameStatistics::kLongFrameMilliseconds)));
    // Panning: the drags and their glides.
    set("pan_p99_ms", statistics.percentile(Measure::INTERVAL, 0.99, {Motion::DRAG, Motion::PAN}));
    set("zoom_p99_ms", statistics.percentile(Measure::INTERVAL, 0.99, Motion::ZOOM));
    set("cpu_p50_ms", statistics.percentile(Measure::THREAD_CPU, 0.50));
    set("cpu_p99_ms", statistics.percentile(Measure::THREAD_CPU, 0.99));
    set("pan_cpu_p50_ms", statistics.percentile(Measure::THREAD_CPU, 0.50, {Motion::DRAG, Motion::PAN}));
    set("drag_cpu_p50_ms", statistics.percentile(Measure::THREAD_CPU, 0.50, Motion::DRAG));
    set("zoom_cpu_p50_ms", statistics.percentile(Measure::THREAD_CPU, 0.50, Motion::ZOOM));
    set("rest_cpu_p50_ms", statistics.percentile(Measure::THREAD_CPU, 0.50, Motion::REST));
    set("process_cpu_ms", statistics.mean(Measure::PROCESS_CPU));
    set("draws_mean", statistics.mean(Measure::DRAW_CALLS));
    set("draws_max", statistics.maximum(Measure::DRAW_CALLS));
    set("binds_mean", statistics.mean(Measure::TEXTURE_BINDS));
    // Of these counts only the blits are divided by the frames, with 0 when there were none: 120
    // blits in 60 frames give 2.000. The others are totals for the run.
    const GLCallCounts calls = statistics.callsInAll();
    set("uploads", static_cast<double>(calls.textureUploads));
    set("shader_builds", static_cast<double>(calls.shaderBuilds));
    set("blits_per_frame", statistics.frames() > 0 ? static_cast<double>(calls.framebufferBlits) /
                                                         static_cast<double>(statistics.frames())
                                                   : 0.0);
    set("finishes", static_cast<double>(calls.finishes));
}

// Linux gives ru_maxrss in kilobytes. The peak never falls, so a call at the end of a run covers
// all of it.
void CaseReport::setPeakMemory() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    set("peak_mib", static_cast<double>(usage.ru_maxrss) / 1024.0);
}

double CaseReport::number(const std::string& name) const {
    const auto found = fields.find(name);
    return found == fields.end() ? 0.0 : std::atof(found->second.c_str());
}

std::string CaseReport::text(const std::string& name) const {
    const auto found = fields.find(name);
    return found == fields.end() ? std::string() : found->second;
}

std::string CaseReport::toLine() const {
    std::string line = kPrefix;
    for (const auto& [name, value] : fields) {
        line += " " + name + "=" + value;
    }
    return line;
}

// Fields are added to those the report already holds, a repeated name taking the last value. A
// wrong first word returns false before anything is stored.
bool CaseReport::fromLine(const std::string& line, CaseReport& report) {
    std::istringstream words(line);
    std::string word;
    if (!(words >> word) || word != kPrefix) {
        return false;
    }
    while (words >> word) {
        // Only the first '=' parts name from value: "a=b=c" stores "b=c" under a.
        const std::size_t equals = word.find('=');
        if (equals != std::string::npos) {
            report.fields[word.substr(0, equals)] = word.substr(equals + 1);
        }
    }
    return true;
}

double residentMegabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // For "VmRSS: 2048 kB" the six characters of the prefix are skipped, atof stops at the
            // unit, and the result is 2.0.
            return std::atof(line.c_str() + 6) / 1024.0;
        }
    }
    return 0.0;
}

}  // namespace bench
