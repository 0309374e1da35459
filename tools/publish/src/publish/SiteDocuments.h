#pragma once

#include <string>
#include <vector>

namespace velnorzui::publish {

// The screen documents of a published site, built from descriptions whose links are already
// resolved (relative or absolute, as SiteLinks made them). Canvas units; y grows upwards; a label's
// position is its bottom-left corner. Every screen fits the program's 960 x 640 window at scale 1
// with the band under its toolbar left empty, and has a "viewport_limit" around its content.

// One published size of a picture: its link and its size in pixels.
struct LinkedLevel {
    std::string url;
    int width = 0;
    int height = 0;
};

// One tile of a picture's pyramid: its link and where it lies in its level (pixels from the top
// left of the level).
struct LinkedTile {
    std::string url;
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// One level of a picture's pyramid, finest first in LinkedPicture::pyramid.
struct LinkedPyramidLevel {
    int width = 0;
    int height = 0;
    std::vector<LinkedTile> tiles;
};

// A picture as the documents show it: its caption, its thumbnail (shown by its jump), the pressed
// thumbnail, its larger levels from the smallest up (the last is the close-up) and its own screen.
struct LinkedPicture {
    std::string caption;
    LinkedLevel thumbnail;
    std::string highlightUrl;
    std::vector<LinkedLevel> larger;
    std::string screenUrl;
    // Only on the picture's own screen, for a picture published as tiles.
    std::vector<LinkedPyramidLevel> pyramid;
};

// A sub-folder as a folder screen shows it: a button to its screen, captioned with its name.
struct LinkedFolder {
    std::string caption;
    std::string screenUrl;
};

// The pictures shared by every screen of the site.
struct SharedLinks {
    std::string blankUrl;          // a transparent pixel
    std::string folderUrl;         // the folder button
    std::string folderPressedUrl;  // and its pressed look
    // A transparent picture of a tile's size: what a tile shows before its level, so that a viewer
    // knows where the tile lies before it has fetched it.
    std::string tileBlankUrl;
};

// A folder's screen: its title, then a grid with its sub-folders first and then its pictures.
struct FolderScreen {
    std::string title;
    SharedLinks shared;
    std::vector<LinkedFolder> folders;
    std::vector<LinkedPicture> pictures;
};

// Each picture is a jump that shows the thumbnail and glides onto it before opening the picture's
// own screen, with image widgets above it that bring in the larger levels as the zoom nears the one
// at which each is drawn at its own pixel size (so zooming in sharpens the same place), and a
// caption. Each sub-folder is a jump to its screen with the folder button.
std::string buildFolderDocument(const FolderScreen& screen);

// A picture's screen: the picture big with its levels (and tiles), its caption, its size in small
// print, jumps to the previous and next pictures of its folder and one back to the folder.
struct PictureScreen {
    std::string title;  // e.g. "Holidays - 3 of 12"
    SharedLinks shared;
    LinkedPicture picture;
    int width = 0;  // the picture's full size in pixels
    int height = 0;
    // Neighbours in the folder (none when the folder holds only this picture).
    const LinkedPicture* previous = nullptr;
    const LinkedPicture* next = nullptr;
    std::string folderUrl;  // the folder's screen
};

// The picture is drawn inside a box of the window; its levels cover the same place, each in a
// widget of its own, and a tile pyramid's tiles lie above them, finer levels above coarser, each
// tile a widget that shows the tile from the zoom at which it is nearer its own pixel size than the
// level below it, and the blank picture before: so only the tiles of the finest level the zoom
// needs, and only those in view, are wanted at any time.
std::string buildPictureDocument(const PictureScreen& screen);

}  // namespace velnorzui::publish
