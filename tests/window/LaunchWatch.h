#pragma once

// What the window tests that run the whole application loop on the test's thread share with the
// thread that watches it: the application says when it has launched, and the watcher waits until
// the loop has read the window's events at least twice (so a running loop has drawn a frame). A
// marker event leaves SDL's queue only when the loop drains it.

#include <SDL2/SDL.h>

#include "engine/base/Director.h"
#include "engine/platform/GLView.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace windowtest {

class LaunchWatch {
  public:
    // Generous fail-safe for the wait; it ends as soon as what it waits for has happened.
    static constexpr std::chrono::seconds kWaitLimit{60};

    // On the application's thread, at the end of its launch.
    void launched() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _launched = true;
        }
        _launch.notify_all();
    }

    // On the watching thread: true once launched and the loop has read a marker event twice.
    bool waitUntilTheLoopReadsEvents() {
        const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            if (!_launch.wait_until(lock, deadline, [this] { return _launched; })) {
                return false;
            }
        }
        for (int round = 0; round < 2; ++round) {
            SDL_Event marker{};
            marker.type = SDL_USEREVENT;
            if (SDL_PushEvent(&marker) != 1) {
                return false;
            }
            while (SDL_HasEvent(SDL_USEREVENT) == SDL_TRUE) {
                if (std::chrono::steady_clock::now() > deadline) {
                    return false;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        return true;
    }

    // Guards what the application hands the watcher besides the launch.
    std::mutex& mutex() { return _mutex; }

  private:
    std::mutex _mutex;
    std::condition_variable _launch;
    bool _launched = false;
};

// On the application's thread, at the start of its launch: the test window, drawn at 60 frames a
// second. False when no window opens.
inline bool openTestWindow() {
    engine::GLView* view = engine::GLView::create("velnorzui Test");
    if (view == nullptr) {
        return false;
    }
    engine::Director* director = engine::Director::getInstance();
    director->setOpenGLView(view);
    director->setAnimationInterval(1.0 / 60);
    return true;
}

}  // namespace windowtest
