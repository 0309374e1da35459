#include <malloc.h>

#include "app/AppDelegate.h"

namespace {
// Decoded pictures are megabytes that live for a frame or two: made on the decoding threads,
// freed on the main thread once uploaded. After the first such block is freed glibc would raise
// its mmap threshold and keep the later ones in the decoding threads' heaps for good (60 MB more
// after ten visits to the local example); with a fixed threshold they go back to the system.
constexpr int kLargestHeapBlock = 1 << 20;
}  // namespace

// Linux entry point: the program takes no command line.
int main() {
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    AppDelegate app;
    return engine::Application::getInstance()->run();
}
