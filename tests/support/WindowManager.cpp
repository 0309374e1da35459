#include "support/WindowManager.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include <X11/Xlib.h>

namespace testsupport {

namespace {

// Far longer than a window manager takes on a loaded two-core machine; only a broken one waits
// this long.
constexpr std::chrono::seconds kLongestWait(30);

Display* display(void* handle) {
    return static_cast<Display*>(handle);
}

}  // namespace

WindowManager::~WindowManager() {
    if (_manager > 0) {
        kill(_manager, SIGTERM);
        int status = 0;
        waitpid(_manager, &status, 0);
    }
    if (_display != nullptr) {
        XCloseDisplay(display(_display));
    }
}

bool WindowManager::start(unsigned long window, std::string& error) {
    if (std::system("command -v openbox >/dev/null 2>&1") != 0) {
        error = "openbox is not installed";
        return false;
    }
    _display = XOpenDisplay(nullptr);
    if (_display == nullptr) {
        error = "no X display";
        return false;
    }
    _window = window;
    // Watch before the manager starts, so that taking the window in cannot be missed.
    XSelectInput(display(_display), _window, StructureNotifyMask);
    XSync(display(_display), False);

    const pid_t parent = getpid();
    _manager = fork();
    if (_manager < 0) {
        error = "no fork";
        return false;
    }
    if (_manager == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) {
            _exit(127);
        }
        execlp("openbox", "openbox", "--sm-disable", static_cast<char*>(nullptr));
        _exit(127);
    }

    // Taken in: the manager has put the window into a frame of its own.
    auto reparented = [this] {
        Window root = 0;
        Window parentWindow = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display(_display), _window, &root, &parentWindow, &children, &count) == 0) {
            return false;
        }
        if (children != nullptr) {
            XFree(children);
        }
        return parentWindow != root;
    };
    if (!awaitEvent(reparented)) {
        error = "openbox did not take the window in";
        return false;
    }
    return true;
}

bool WindowManager::awaitSize(const std::function<bool(int, int)>& wanted, int& width, int& height) {
    auto current = [this, &wanted, &width, &height] {
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display(_display), _window, &attributes) == 0) {
            return false;
        }
        width = attributes.width;
        height = attributes.height;
        return wanted(width, height);
    };
    return awaitEvent(current);
}

// Checks `done` now and after each batch of events on the watched window, blocking on the X
// connection in between.
bool WindowManager::awaitEvent(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + kLongestWait;
    Display* connection = display(_display);
    while (true) {
        while (XPending(connection) > 0) {
            XEvent event;
            XNextEvent(connection, &event);
        }
        if (done()) {
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return false;
        }
        pollfd wait{ConnectionNumber(connection), POLLIN, 0};
        poll(&wait, 1, static_cast<int>(left.count()));
    }
}

}  // namespace testsupport
