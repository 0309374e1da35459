/*
 * Writes the pictures and JSON screens that a benchmark shows, with no randomness, so the same
 * widget count gives the same document. The resource root is prepared first, because the documents
 * name pictures that only prepare writes. A grid is then worked out from the widget count, and one
 * shared writer goes through the cells and lets a predicate decide which are written. The full
 * document and its neighbourhood both pass through that writer, which is what keeps their common
 * widgets identical. The text page has its own fixed layout.
 */
#include "GeneratedDocuments.h"

#include <SDL.h>
#include <SDL_image.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

namespace bench {

namespace {

constexpr int kThumbnailWidth = 64;
constexpr int kThumbnailHeight = 40;

// The name is relative to the data folder: documents use it as it stands, while prepare puts
// root/data/ before it to write the file.
std::string thumbnailName(int picture, int level) {
    return "bench/picture_" + std::to_string(picture) + "_" + std::to_string(level) + ".png";
}

// A striped picture whose colours tell the picture and its level apart.
bool writeThumbnail(const std::string& path, int picture, int level) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(kThumbnailWidth * kThumbnailHeight * 4));
    // The sums stay within 40 to 239. As 37 and 91 share no factor with 200, the 64 pictures all
    // get different reds and different greens; picture 3 gets red 40 + 111 = 151 and green 40 +
    // 273 % 200 = 113.
    const auto red = static_cast<std::uint8_t>(40 + (picture * 37) % 200);
    const auto green = static_cast<std::uint8_t>(40 + (picture * 91) % 200);
    const auto blue = static_cast<std::uint8_t>(level == 1 ? 60 : 220);
    for (int y = 0; y < kThumbnailHeight; ++y) {
        for (int x = 0; x < kThumbnailWidth; ++x) {
            // Stripes are 4 to 8 pixels wide depending on the picture, and slant by one pixel a
            // row at level 1 and by two at level 2.
            const bool stripe = ((x + y * level) / (4 + picture % 5)) % 2 == 0;
            std::uint8_t* pixel = &pixels[static_cast<std::size_t>((y * kThumbnailWidth + x) * 4)];
            pixel[0] = stripe ? red : static_cast<std::uint8_t>(255 - red);
            pixel[1] = stripe ? green : static_cast<std::uint8_t>(255 - green);
            pixel[2] = blue;
            pixel[3] = 255;
        }
    }
    // The surface borrows the pixel memory instead of copying it, so the vector must outlive it;
    // the surface is freed before the function returns.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
        pixels.data(), kThumbnailWidth, kThumbnailHeight, 32, kThumbnailWidth * 4, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        return false;
    }
    const bool saved = IMG_SavePNG(surface, path.c_str()) == 0;
    SDL_FreeSurface(surface);
    return saved;
}

// The index alone settles a widget's kind, text and picture, and the cell settles its place. A
// widget therefore comes out the same in each document that holds it at the same cell.
void writeWidget(std::ostream& out, int index, int column, int row) {
    const float left = GeneratedDocuments::kCellWidth * static_cast<float>(column);
    const float bottom = GeneratedDocuments::kCellHeight * static_cast<float>(row);
    const float centreX = left + GeneratedDocuments::kCellWidth / 2;
    const float centreY = bottom + GeneratedDocuments::kCellHeight / 2;
    // Three neighbouring indices share a picture: 4 is an image and 5 a jump, both of picture 1.
    // The pictures start again after 64 * 3 = 192 widgets.
    const int picture = (index / 3) % GeneratedDocuments::kDistinctPictures;
    switch (index % 3) {
        case 0:
            out << R"({"widget":"label","text":"Item )" << index << R"(","x":)" << left + 8 << R"(,"y":)"
                << bottom + 20 << R"(,"scale":0.5})";
            break;
        case 1:
            out << R"({"widget":"image","x":)" << centreX << R"(,"y":)" << centreY
                << R"(,"images":[{"target_scale":1,"image_path":")" << thumbnailName(picture, 1)
                << R"("},{"target_scale":2,"image_path":")" << thumbnailName(picture, 2) << R"("}]})";
            break;
        default:
            // The jump's target is exactly its own cell: column 2, row 0 gives a view at 192, 0 of
            // 96 x 64.
            out << R"({"widget":"jump","x":)" << centreX << R"(,"y":)" << centreY << R"(,"image_normal":")"
                << thumbnailName(picture, 1) << R"(","image_selected":")" << thumbnailName(picture, 2)
                << R"(","target_view":{"x":)" << left << R"(,"y":)" << bottom << R"(,"width":)"
                << GeneratedDocuments::kCellWidth << R"(,"height":)" << GeneratedDocuments::kCellHeight
                << R"(},"screen_path":"bench_elsewhere.json"})";
            break;
    }
}

}  // namespace

bool GeneratedDocuments::prepare(const std::string& root, const std::string& shippedResources,
                                 std::string& error) {
    for (const char* shared : {"cursor.png", "fonts", "toolbar"}) {
        const std::string target = shippedResources + "/" + shared;
        // The link stores the path as text, and a relative one would be resolved from the folder
        // of the link, so the shipped path should be absolute. Linking fails when the name already
        // exists, which is why the root must start empty.
        if (symlink(target.c_str(), (root + "/" + shared).c_str()) != 0) {
            error = "cannot link " + target;
            return false;
        }
    }
    // The parent folder has to be made first; the second call is skipped when the first fails.
    if (mkdir((root + "/data").c_str(), 0755) != 0 || mkdir((root + "/data/bench").c_str(), 0755) != 0) {
        error = "cannot make the data folder under " + root;
        return false;
    }
    for (int picture = 0; picture < kDistinctPictures; ++picture) {
        for (int level = 1; level <= 2; ++level) {
            if (!writeThumbnail(root + "/data/" + thumbnailName(picture, level), picture, level)) {
                error = std::string("cannot write a picture: ") + SDL_GetError();
                return false;
            }
        }
    }
    return true;
}

namespace {

// The grid of a document of `widgets` widgets and its initial view, on whole cells, with the
// window's 10 x 10 cells in the middle.
struct Grid {
    // As square a grid as possible, but at least 10 columns to fill the window's width. For 1000
    // widgets the root is 31.6, so there are 32 columns and 32 rows, the last one partly filled,
    // and the view starts at cell 11, 11. For 50 widgets there are 10 columns and 5 rows, and the
    // view is held at 0, 0.
    explicit Grid(int widgets)
        : columns(std::max(10, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(widgets)))))),
          rows(std::max(1, (widgets + columns - 1) / columns)),
          viewColumn(std::max(0, columns / 2 - 5)),
          viewRow(std::max(0, rows / 2 - 5)) {}
    // Members are initialised in the order declared here, so columns must stay ahead of rows, and
    // both ahead of the view's cell, which are computed from them.
    int columns;
    int rows;
    int viewColumn;  // of the view's lower-left corner
    int viewRow;
};

// Writes the widgets of `grid` for which `keep(column, row)` holds; false when writing failed.
template <typename Keep>
bool writeGrid(const std::string& path, int widgets, const Grid& grid, Keep keep) {
    std::ofstream out(path);
    out << R"({"background_color":{"r":24,"g":30,"b":48},"viewport":{"x":)"
        << GeneratedDocuments::kCellWidth * static_cast<float>(grid.viewColumn) << R"(,"y":)"
        << GeneratedDocuments::kCellHeight * static_cast<float>(grid.viewRow)
        << R"(,"width":960,"height":640},"widgets":[)";
    bool first = true;
    // The loop runs over all indices, skipped ones included, so a kept widget has the same index
    // and place as in the full document.
    for (int index = 0; index < widgets; ++index) {
        const int column = index % grid.columns;
        const int row = index / grid.columns;
        if (!keep(column, row)) {
            continue;
        }
        // The comma depends on what has been written, not on the index, since the predicate may
        // reject widget 0.
        out << (first ? "" : ",\n");
        first = false;
        writeWidget(out, index, column, row);
    }
    out << "]}\n";
    // Closing flushes the buffer, so a failure in the last write still shows in the returned
    // state.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

std::string GeneratedDocuments::write(const std::string& root, int widgets) {
    const std::string name = "data/bench_" + std::to_string(widgets) + ".json";
    const bool written = writeGrid(root + "/" + name, widgets, Grid(widgets), [](int, int) { return true; });
    return written ? name : std::string();
}

std::string GeneratedDocuments::writeNeighbourhood(const std::string& root, int widgets, int& written) {
    const Grid grid(widgets);
    // The cells within half the neighbourhood of the view's centre cell, cut to the grid.
    const int firstColumn = std::max(0, grid.viewColumn + 5 - kNeighbourhoodCells / 2);
    // For 10,000 widgets the view starts at cell 45, so the region starts at 45 + 5 - 20 = 30 and
    // covers cells 30 to 69 each way, 1600 widgets. For 1000 widgets the start is cut to 0 and the
    // whole 32 x 32 grid fits inside.
    const int firstRow = std::max(0, grid.viewRow + 5 - kNeighbourhoodCells / 2);
    // The predicate adds to this count as it runs, so it must be cleared before the grid is
    // written.
    written = 0;
    const std::string name = "data/bench_" + std::to_string(widgets) + "_neighbourhood.json";
    const bool ok = writeGrid(root + "/" + name, widgets, grid, [&](int column, int row) {
        const bool kept = column >= firstColumn && column < firstColumn + kNeighbourhoodCells &&
                          row >= firstRow && row < firstRow + kNeighbourhoodCells;
        written += kept ? 1 : 0;
        return kept;
    });
    return ok ? name : std::string();
}

std::string GeneratedDocuments::writeTextPage(const std::string& root) {
    constexpr int kColumns = 12;
    constexpr int kRows = 48;
    constexpr float kColumnWidth = 240.0f;
    constexpr float kRowHeight = 40.0f;
    const std::string name = "data/bench_text.json";
    std::ofstream out(root + "/" + name);
    // The view starts 4 columns and 16 rows in, at 960, 640, and covers 4 by 16 labels, the middle
    // third of the 12 x 48 page each way.
    out << R"({"background_color":{"r":24,"g":30,"b":48},"viewport":{"x":)" << kColumnWidth * 4 << R"(,"y":)"
        << kRowHeight * 16 << R"(,"width":960,"height":640},"widgets":[)";
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            out << (row + column > 0 ? ",\n" : "") << R"({"widget":"label","text":"Small print )"
                << row * kColumns + column << R"(","x":)" << kColumnWidth * static_cast<float>(column) + 8
                << R"(,"y":)" << kRowHeight * static_cast<float>(row) + 4 << "}";
        }
    }
    out << "]}\n";
    out.close();
    return out ? name : std::string();
}

}  // namespace bench
