#pragma once

#include <chrono>
#include <string>

namespace engine {

// Whether the X display a window would open on answers at all, asked before the window layer
// connects: a display that is named but never answers (a stopped or wedged server) would hold
// the window layer's connect for good. Asks the server for a connection and waits for its first
// reply, whatever it says. Knows nothing of windows.
struct DisplayAnswer {
    bool answered = false;
    // Why not, in a few words for a person ("nothing listens at :7").
    std::string problem;
};

// `display` in the form of $DISPLAY ("[host]:number[.screen]"); local displays are reached
// through their socket, others over TCP.
DisplayAnswer probeXDisplay(const std::string& display, std::chrono::milliseconds deadline);

}  // namespace engine
