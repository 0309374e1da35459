#pragma once

#include <string>

namespace bench {

// Screen documents of many widgets, written into a resource root of their own: the shipped
// cursor, fonts and toolbar are linked in, the data folder holds the generated pictures and
// documents. Widgets sit on a grid of 96 x 64 canvas units, so at zoom 1 the 960 x 640 window
// shows 10 x 10 of them; a third are labels, a third image sequences (two pictures, the finer one
// chosen from zoom 1.5 up) and a third jumps. Thumbnails come from a pool of distinct pictures, as
// on a picture feed. The initial view is the middle of the grid, so a pan in any direction stays
// among widgets.
class GeneratedDocuments {
  public:
    static constexpr float kCellWidth = 96.0f;
    static constexpr float kCellHeight = 64.0f;
    static constexpr int kDistinctPictures = 64;

    // Prepares `root` (an existing, empty folder) against the shipped resources. False on failure,
    // with the reason in `error`.
    static bool prepare(const std::string& root, const std::string& shippedResources, std::string& error);
    // Writes a document of `widgets` widgets under root/data; returns its resource name, such as
    // "data/bench_10000.json", or an empty string on failure.
    static std::string write(const std::string& root, int widgets);
    // Writes a page of small print under root/data: rows of short labels at their font size, 4 to
    // the window's width and 16 to its height at zoom 1, the view in the middle of the page.
    // Returns its resource name, or an empty string on failure.
    static std::string writeTextPage(const std::string& root);
};

}  // namespace bench
