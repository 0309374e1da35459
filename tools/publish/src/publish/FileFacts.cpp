/*
 * Condenses a stat result into the facts used to tell whether a file has changed.
 */
#include "publish/FileFacts.h"

#include <sys/stat.h>

namespace velnorzui::publish {

namespace {

std::int64_t nanoseconds(const struct timespec& time) {
    // Widened before multiplying; 2 s and 5 ns give 2000000005.
    return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

FileFacts factsFromStat(const struct stat& information) {
    return {static_cast<std::uintmax_t>(information.st_size), nanoseconds(information.st_mtim),
            nanoseconds(information.st_ctim), static_cast<std::uint64_t>(information.st_dev),
            static_cast<std::uint64_t>(information.st_ino)};
}

}  // namespace velnorzui::publish
