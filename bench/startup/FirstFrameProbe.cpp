// Preloaded into a program under measurement: at its first swapped frame it writes the monotonic
// clock (nanoseconds) and the number of shared objects loaded to the descriptor named by
// VELNORZUI_FIRST_FRAME_FD, then ends the process at once, so teardown is not measured.

#include <SDL.h>
#include <dlfcn.h>
#include <link.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

int countLoadedObject(dl_phdr_info* /*info*/, size_t /*size*/, void* data) {
    ++*static_cast<int*>(data);
    return 0;
}

}  // namespace

extern "C" void SDL_GL_SwapWindow(SDL_Window* window) {
    using Swap = void (*)(SDL_Window*);
    static const auto realSwap = reinterpret_cast<Swap>(dlsym(RTLD_NEXT, "SDL_GL_SwapWindow"));
    realSwap(window);
    const char* descriptor = std::getenv("VELNORZUI_FIRST_FRAME_FD");
    if (descriptor == nullptr) {
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    int objects = 0;
    dl_iterate_phdr(countLoadedObject, &objects);
    char line[64];
    const int length =
        std::snprintf(line, sizeof(line), "%lld %d\n",
                      static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec, objects);
    if (write(std::atoi(descriptor), line, static_cast<size_t>(length)) != length) {
        _exit(3);
    }
    _exit(0);
}
