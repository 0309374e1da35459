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
    // The cells across (and up) of a document's neighbourhood: the region near the view that the
    // program keeps ready (the shown rectangle grown by its own size on every side, 30 x 30 cells
    // at zoom 1) swept over the scripted pan of about 3 cells each way, with a cell to spare.
    static constexpr int kNeighbourhoodCells = 40;

    // Prepares `root` (an existing, empty folder) against the shipped resources. False on failure,
    // with the reason in `error`.
    static bool prepare(const std::string& root, const std::string& shippedResources, std::string& error);
    // Writes a document of `widgets` widgets under root/data; returns its resource name, such as
    // "data/bench_10000.json", or an empty string on failure.
    static std::string write(const std::string& root, int widgets);
    // Writes the neighbourhood of the document of `widgets` widgets: the same widgets at the same
    // places around the same initial view, and nothing farther away; `written` tells how many.
    // Beside it, the larger document shows the same in and around the view through the whole
    // script, so what the two cost apart is what the rest of the canvas costs. Returns its
    // resource name, or an empty string on failure.
    static std::string writeNeighbourhood(const std::string& root, int widgets, int& written);
    // Writes a page of small print under root/data: rows of short labels at their font size, 4 to
    // the window's width and 16 to its height at zoom 1, the view in the middle of the page.
    // Returns its resource name, or an empty string on failure.
    static std::string writeTextPage(const std::string& root);
};

}  // namespace bench
