#pragma once

#include <map>
#include <string>

#include "FrameStatistics.h"

namespace bench {

// What one measured case found, passed from the process that ran it to the one that reports, as
// one line of "name=value" fields on standard output.
struct CaseReport {
    std::map<std::string, std::string> fields;

    void set(const std::string& name, double value);
    void set(const std::string& name, const std::string& value) { fields[name] = value; }
    // Frame interval p50, p99, max and long frames.
    void setFrames(const FrameStatistics& statistics);
    // Peak resident memory of this process so far.
    void setPeakMemory();
    double number(const std::string& name) const;  // 0 when absent
    std::string text(const std::string& name) const;

    std::string toLine() const;  // starts with kPrefix
    static bool fromLine(const std::string& line, CaseReport& report);
    static constexpr const char* kPrefix = "case-report";
};

// Resident memory of this process now, in MiB (VmRSS).
double residentMegabytes();

}  // namespace bench
