#pragma once

#include <cstdint>
#include <vector>

namespace velnorzui::publish {

// A rerun trusts a file it read before as long as its times (and size and inode) are as recorded.
// That holds only for times recorded once the file system's clock had moved past them: a file
// changed again within the same tick of that clock keeps its times. Linux stamps files from a
// coarse clock (a few milliseconds a tick) and some file systems keep whole seconds (two on FAT).
// So a time is trusted only once the wall clock is a margin past it: 100 ms for a time with a
// fraction of a second, 2 s for one without (a file system that keeps seconds only). This relies
// on the file system's times coming from this machine's clock, as local file systems' do.

// Nanoseconds since the epoch, from the wall clock.
std::int64_t wallClockNow();

// Whether a file time of `time` is settled by `now`: any later change gets another time.
bool isSettled(std::int64_t time, std::int64_t now);

// Waits until every time in `times` is settled, and returns the wall clock then. Times in the
// future (a clock set back, a file stamped ahead) are waited for no longer than `longest` ns.
std::int64_t waitUntilSettled(const std::vector<std::int64_t>& times, std::int64_t longest);

}  // namespace velnorzui::publish
