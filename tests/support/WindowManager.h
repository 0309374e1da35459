#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace testsupport {

// A window manager (openbox) on this process's X display, for window tests that need one: full
// screen and maximising are requests to the window manager, which resizes the window. It watches
// one window over an X connection of its own, so a test can await what the window manager did to
// it. The manager is stopped when the object goes (and dies with the test if the test dies).
class WindowManager {
  public:
    WindowManager() = default;
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Starts the manager and returns once it has taken the window in. False, with the reason in
    // `error`, when there is no openbox or it does not take the window in within a generous bound.
    bool start(unsigned long window, std::string& error);

    // Returns once the window's size satisfies `wanted` (now, or after the manager's next
    // changes), false if it has not within a generous bound. The window's size is in `width` and
    // `height` on return.
    bool awaitSize(const std::function<bool(int width, int height)>& wanted, int& width, int& height);

  private:
    bool awaitEvent(const std::function<bool()>& done);

    void* _display = nullptr;  // Xlib's Display, kept out of this header
    unsigned long _window = 0;
    pid_t _manager = -1;
};

}  // namespace testsupport
