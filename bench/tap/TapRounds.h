#pragma once

#include <string>
#include <vector>

namespace tap_bench {

// One round: the same tap on the home screen's first feed jump three times over, from the home
// screen's first view. All times in milliseconds, from the moment the click is handed to the
// window's event queue.
struct Round {
    // The glide alone: the jump taps with no screen to open, until the view has come to rest.
    double glide = 0.0;
    // The tap as the program makes it: the document asked for at the tap, beside the glide; until
    // the first frame of the opened screen has been drawn.
    double parallel = 0.0;
    // The first frame in which the program had the document of that tap.
    double documentHere = 0.0;
    // The same tap with the document asked for only once the glide is over (as a jump without a
    // document address does): glide, then fetch, then build.
    double sequential = 0.0;
    // Building the screen from the document text that tap brought, timed apart.
    double build = 0.0;
};

struct Figures {
    std::vector<Round> rounds;
    // Wall-clock frame intervals while the view glided in the two opening taps.
    std::vector<double> glideFrames;
    // Empty when every round ran; otherwise what went wrong.
    std::string error;
};

// Runs the program (its delegate, window, HTTP client and home screen) on the display named by
// DISPLAY, with the showcase server at VELNORZUI_SHOWCASE_URL, for `rounds` rounds, and returns
// what it measured once its window has closed.
Figures runTapRounds(int rounds);

}  // namespace tap_bench
