#pragma once

#include <sys/types.h>

#include <map>
#include <string>

namespace pipeline_bench {

// The program itself in a real window (run in a child process of its own, so that its peak memory
// is its own): the home screen, then the first feed opened as its jump opens it once the glide has
// arrived, frames paced at 60 per second as the program's loop paces them. Reports, as key=value
// pairs:
// - thumbnails_ms: from opening the feed to the end of the first frame in which every jump of the
//   feed screen shows its picture (-1 if that never happened within the time limit), jumps=N;
// - stream_*: frame intervals from opening until the last picture arrived (nothing new in the
//   scene for a second and a half), rest_*: frame intervals over the next three seconds;
//   each as p50, p99, max in milliseconds and the count of frames over 33 ms;
// - texture_bytes: bytes of the distinct textures the feed's widgets show at rest;
// - peak_rss_kb: the process's peak resident memory up to then;
// - sharper_ms: then the view glides onto the first picture as a tap starts it; from the start of
//   the glide until a level sharper than the thumbnail begins to fade in over it (the widget has
//   chosen it and its picture is there), with zoom_* frame intervals of that time.
// Everything it learns comes from the scene graph, not from the pipeline's inner workings.
// At the end of the rest it sends the server (process `server`) SIGUSR1, so the server's counts up
// to then are those of the initial view.
std::map<std::string, double> runFeedSession(const std::string& showcaseUrl, pid_t server);

// Opening the feed as its jump opens it, twice in one program: first with its document fetched,
// then, after going back to the home screen and a second of rest, with the document the first
// opening kept. For each (`fetched`, `kept`): *_ms from opening to the end of the first frame that
// shows the feed screen, and the frame intervals from opening to the frame after that one
// (*_p50, *_p99, *_max, *_over33), the longest of which is the main thread's longest frame on
// opening.
std::map<std::string, double> runOpeningSession(const std::string& showcaseUrl);

// The same window with an empty screen for as many frames: the memory floor, and rest_* frame
// intervals that show what the machine and the X server allow.
std::map<std::string, double> runEmptyWindowSession();

}  // namespace pipeline_bench
