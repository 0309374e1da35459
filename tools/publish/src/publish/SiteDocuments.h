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

// A picture as the documents show it: its caption, its thumbnail (shown by its jump), the pressed
// thumbnail, its larger levels from the smallest up (the last is the close-up) and its own screen.
struct LinkedPicture {
    std::string caption;
    LinkedLevel thumbnail;
    std::string highlightUrl;
    std::vector<LinkedLevel> larger;
    std::string screenUrl;
    // Only on the picture's own screen, for a picture published as a tile pyramid: its Deep Zoom
    // description.
    std::string pyramidUrl;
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
    // A transparent thumbnail box and a frame around it: what a picture's jump shows on a folder
    // screen with an overview, where the thumbnail itself is an image widget fetched only near.
    std::string cellUrl;
    std::string cellPressedUrl;
};

// A folder's screen: its title, then a grid with its sub-folders first and then its pictures.
struct FolderScreen {
    std::string title;
    SharedLinks shared;
    std::vector<LinkedFolder> folders;
    std::vector<LinkedPicture> pictures;
    // For a folder whose FolderGrid has an overview: the contact sheet of each block (an empty
    // link for a sheet that could not be made).
    std::vector<std::string> sheetUrls;
};

// Each picture is a jump that shows the thumbnail and glides onto it before opening the picture's
// own screen, with image widgets above it that bring in the larger levels as the zoom nears the one
// at which each is drawn at its own pixel size (so zooming in sharpens the same place), and a
// caption. Each sub-folder is a jump to its screen with the folder button. In a folder with an
// overview, each block's contact sheet is drawn until the zoom is nearer the thumbnails' own pixel
// size than the sheet's, and the thumbnails (image widgets over transparent jumps) from then on.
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

// The picture is drawn inside a box of the window. A picture with a tile pyramid is one pyramid
// widget over the box, which fetches only the tiles of the level the zoom needs that are in view;
// any other is its levels over the same place, each in an image widget of its own.
std::string buildPictureDocument(const PictureScreen& screen);

}  // namespace velnorzui::publish
