#include "publish/SiteDocuments.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>

#include "publish/FolderGrid.h"
#include "publish/PictureSizes.h"

namespace velnorzui::publish {

namespace {

// [SECTION] Layout constants (canvas units)

constexpr double kWindowWidth = 960.0;
constexpr double kWindowHeight = 640.0;
constexpr double kWindowAspect = kWindowWidth / kWindowHeight;
constexpr double kCellWidth = FolderGrid::kCellWidth;
constexpr double kTitleBand = FolderGrid::kTitleBand;
constexpr double kMargin = 20.0;
// The program's toolbar covers the top 64 points of the window; nothing is placed under it.
constexpr double kToolbarBand = 64.0;
// Width of one character of the label font at scale 1, and the height of a line; the label font is
// hand-lettered with nearly even advances, so this is close enough to centre captions.
constexpr double kLabelAdvance = 18.5;
constexpr double kLabelLineHeight = 33.0;
// Where a picture's screen draws the picture.
constexpr double kPictureBoxWidth = 660.0;
constexpr double kPictureBoxHeight = 420.0;
constexpr double kPictureCentreX = 480.0;
constexpr double kPictureCentreY = 300.0;

// [SECTION] JSON helpers

using JsonWriter = rapidjson::Writer<rapidjson::StringBuffer>;

struct Rect {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
};

size_t codePoints(const std::string& text) {
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

double labelWidth(const std::string& text, double scale) {
    return kLabelAdvance * static_cast<double>(codePoints(text)) * scale;
}

// The largest scale up to `preferred` at which `text` fits into `width`.
double fittingScale(const std::string& text, double width, double preferred) {
    double natural = labelWidth(text, 1.0);
    return natural <= 0.0 ? preferred : std::min(preferred, width / natural);
}

void writeString(JsonWriter& writer, const char* key, const std::string& value) {
    writer.Key(key);
    writer.String(value.c_str(), static_cast<rapidjson::SizeType>(value.size()));
}

void writeNumber(JsonWriter& writer, const char* key, double value) {
    writer.Key(key);
    writer.Double(value);
}

void writeRect(JsonWriter& writer, const char* key, const Rect& rect) {
    writer.Key(key);
    writer.StartObject();
    writeNumber(writer, "x", rect.x);
    writeNumber(writer, "y", rect.y);
    writeNumber(writer, "width", rect.width);
    writeNumber(writer, "height", rect.height);
    writer.EndObject();
}

void writeBackground(JsonWriter& writer, unsigned r, unsigned g, unsigned b) {
    writer.Key("background_color");
    writer.StartObject();
    writer.Key("r");
    writer.Uint(r);
    writer.Key("g");
    writer.Uint(g);
    writer.Key("b");
    writer.Uint(b);
    writer.EndObject();
}

void writeLabel(JsonWriter& writer, const std::string& text, double x, double y, double scale) {
    writer.StartObject();
    writeString(writer, "widget", "label");
    writeString(writer, "text", text);
    writeNumber(writer, "x", x);
    writeNumber(writer, "y", y);
    writeNumber(writer, "scale", scale);
    writer.EndObject();
}

// A label centred horizontally on `centreX`, no wider than `width`.
void writeCentredLabel(JsonWriter& writer, const std::string& text, double centreX, double y, double width,
                       double preferredScale) {
    double scale = fittingScale(text, width, preferredScale);
    writeLabel(writer, text, centreX - labelWidth(text, scale) / 2.0, y, scale);
}

void writeJump(JsonWriter& writer, const std::string& normal, const std::string& selected,
               const std::string& screen, double x, double y, double scale, const Rect& targetView) {
    writer.StartObject();
    writeString(writer, "widget", "jump");
    writeNumber(writer, "x", x);
    writeNumber(writer, "y", y);
    writeNumber(writer, "scale", scale);
    writeString(writer, "image_normal", normal);
    writeString(writer, "image_selected", selected);
    writeRect(writer, "target_view", targetView);
    writeString(writer, "screen_path", screen);
    writer.EndObject();
}

struct ImageLevel {
    double targetScale;
    const std::string* url;
};

void writeImage(JsonWriter& writer, double x, double y, double scale, const std::vector<ImageLevel>& levels) {
    writer.StartObject();
    writeString(writer, "widget", "image");
    writeNumber(writer, "x", x);
    writeNumber(writer, "y", y);
    writeNumber(writer, "scale", scale);
    writer.Key("images");
    writer.StartArray();
    for (const ImageLevel& level : levels) {
        writer.StartObject();
        writeNumber(writer, "target_scale", level.targetScale);
        writeString(writer, "image_path", *level.url);
        writer.EndObject();
    }
    writer.EndArray();
    writer.EndObject();
}

// The levels of one picture over a footprint `footprintWidth` canvas units wide centred on (x, y).
// An image widget draws all its images at one scale, so each level gets a widget of its own, at the
// scale that makes it cover the footprint. Level k is drawn at its own pixel size at the zoom
// (its width / footprint width), and that zoom is its target scale in every widget: in its own
// widget with the level, in the others with the blank picture. So all widgets change at the same
// zooms and exactly one level is chosen at a time, the one nearest its own pixel size. Levels
// before `firstShown` get no widget; they only mark where the first shown level takes over (on a
// folder screen, the jump beneath shows the thumbnail).
//
// `farZoom`, when above 0, is the zoom of a far picture drawn elsewhere (a contact sheet): every
// widget shows the blank picture there, so nothing of the stack is fetched at that zoom.
void writeLevelStack(JsonWriter& writer, double x, double y, double footprintWidth,
                     const std::vector<const LinkedLevel*>& levels, size_t firstShown,
                     const std::string& blankUrl, double farZoom = 0.0) {
    std::vector<double> targetScales;
    for (const LinkedLevel* level : levels) {
        targetScales.push_back(std::max(1, level->width) / footprintWidth);
    }
    for (size_t shown = firstShown; shown < levels.size(); ++shown) {
        std::vector<ImageLevel> images;
        if (farZoom > 0.0) {
            images.push_back({farZoom, &blankUrl});
        }
        for (size_t index = 0; index < levels.size(); ++index) {
            images.push_back({targetScales[index], index == shown ? &levels[index]->url : &blankUrl});
        }
        writeImage(writer, x, y, 1.0 / targetScales[shown], images);
    }
}

// A Deep Zoom pyramid centred on (x, y), `scale` canvas units per pixel of its full size.
void writePyramid(JsonWriter& writer, double x, double y, double scale, const std::string& source) {
    writer.StartObject();
    writeString(writer, "widget", "pyramid");
    writeString(writer, "source", source);
    writeNumber(writer, "x", x);
    writeNumber(writer, "y", y);
    writeNumber(writer, "scale", scale);
    writer.EndObject();
}

// The smallest rectangle of the window's proportions that holds `content` plus a margin, centred on it.
Rect windowShapedAround(const Rect& content, double margin) {
    Rect rect{content.x - margin, content.y - margin, content.width + 2 * margin,
              content.height + 2 * margin};
    if (rect.width < rect.height * kWindowAspect) {
        double width = rect.height * kWindowAspect;
        rect.x -= (width - rect.width) / 2.0;
        rect.width = width;
    } else {
        double height = rect.width / kWindowAspect;
        rect.y -= (height - rect.height) / 2.0;
        rect.height = height;
    }
    return rect;
}

// The rectangle grown upwards (and sideways, to keep the window's proportions) so that once it is
// fitted into the window, the toolbar's band along the top edge covers only the added part.
Rect belowToolbar(const Rect& rect) {
    const double height = rect.height / (1.0 - kToolbarBand / kWindowHeight);
    const double width = height * kWindowAspect;
    return {rect.x - (width - rect.width) / 2.0, rect.y, width, height};
}

Rect grown(const Rect& rect, double factor) {
    return {rect.x - rect.width * factor, rect.y - rect.height * factor, rect.width * (1 + 2 * factor),
            rect.height * (1 + 2 * factor)};
}

// Opens a screen document: its background, its viewport with a limit around it, and the widget
// array, which `finishScreen` closes.
void beginScreen(JsonWriter& writer, unsigned r, unsigned g, unsigned b, const Rect& viewport) {
    // Enough places that a 2048-pixel level scaled to a thumbnail lands on it to a hundredth.
    writer.SetMaxDecimalPlaces(6);
    writer.StartObject();
    writeBackground(writer, r, g, b);
    writeRect(writer, "viewport", viewport);
    writeRect(writer, "viewport_limit", grown(viewport, 0.5));
    writer.Key("widgets");
    writer.StartArray();
}

std::string finishScreen(JsonWriter& writer, rapidjson::StringBuffer& buffer) {
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string countText(size_t folders, size_t pictures) {
    if (folders == 0 && pictures == 0) {
        return "no pictures here yet";
    }
    std::string text;
    if (folders > 0) {
        text = std::to_string(folders) + (folders == 1 ? " folder" : " folders");
    }
    if (pictures > 0) {
        text += (text.empty() ? "" : ", ") + std::to_string(pictures) +
                (pictures == 1 ? " picture" : " pictures");
    }
    return text + " - zoom in, or tap one to open it";
}

}  // namespace

// [SECTION] Folder screen

std::string buildFolderDocument(const FolderScreen& screen) {
    const FolderGrid grid(screen.folders.size(), screen.pictures.size());
    const double contentWidth = grid.contentWidth;
    const double contentHeight = grid.contentHeight;
    const Rect viewport =
        belowToolbar(windowShapedAround({0.0, 0.0, std::max(contentWidth, 480.0), contentHeight}, kMargin));

    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    beginScreen(writer, 34, 36, 46, viewport);

    const double titleScale = 1.2;
    const double titleY = contentHeight - kTitleBand + 20.0;
    writeLabel(writer, screen.title, kMargin, titleY, titleScale);
    writeLabel(writer, countText(screen.folders.size(), screen.pictures.size()),
               kMargin + labelWidth(screen.title, titleScale) + 24.0, titleY + 4.0, 0.45);

    auto cellCentre = [&](size_t cell, double& x, double& y) {
        x = grid.cellX(cell);
        y = grid.cellY(cell);
    };
    // A sheet is drawn at its own pixel size at its zoom, the thumbnails at theirs at zoom 1: each
    // sheet shows the sheet at the first and the blank picture at the second, so sheets and
    // thumbnails change places at the same zoom.
    const bool overview = grid.overview && screen.sheetUrls.size() == grid.blockCount();
    const double sheetZoom = static_cast<double>(grid.sheetWidth()) / grid.blockWidth();
    if (overview) {
        for (size_t block = 0; block < grid.blockCount(); ++block) {
            if (screen.sheetUrls[block].empty()) {
                continue;
            }
            writeImage(writer, grid.blockLeft(block) + grid.blockWidth() / 2.0,
                       grid.blockBottom(block) + grid.blockHeight() / 2.0, 1.0 / sheetZoom,
                       {{sheetZoom, &screen.sheetUrls[block]}, {1.0, &screen.shared.blankUrl}});
        }
    }
    auto viewOnto = [](double x, double y, double width, double height) {
        const double viewWidth = std::max(width + 40.0, (height + 30.0) * kWindowAspect);
        return Rect{x - viewWidth / 2.0, y - viewWidth / kWindowAspect / 2.0, viewWidth,
                    viewWidth / kWindowAspect};
    };
    const double captionDrop = kThumbnailMaxHeight / 2.0 + 34.0;

    size_t cell = 0;
    for (const LinkedFolder& folder : screen.folders) {
        double centreX = 0.0;
        double centreY = 0.0;
        cellCentre(cell++, centreX, centreY);
        writeJump(writer, screen.shared.folderUrl, screen.shared.folderPressedUrl, folder.screenUrl, centreX,
                  centreY, 1.0, viewOnto(centreX, centreY, kThumbnailMaxWidth, kThumbnailMaxHeight));
        writeCentredLabel(writer, folder.caption, centreX, centreY - captionDrop, kCellWidth - 20.0, 0.55);
    }
    for (const LinkedPicture& picture : screen.pictures) {
        double centreX = 0.0;
        double centreY = 0.0;
        cellCentre(cell++, centreX, centreY);
        const double thumbnailWidth = std::max(1, picture.thumbnail.width);
        const Rect target = viewOnto(centreX, centreY, thumbnailWidth, picture.thumbnail.height);
        if (overview) {
            writeJump(writer, screen.shared.cellUrl, screen.shared.cellPressedUrl, picture.screenUrl, centreX,
                      centreY, 1.0, target);
        } else {
            writeJump(writer, picture.thumbnail.url, picture.highlightUrl, picture.screenUrl, centreX,
                      centreY, 1.0, target);
        }

        // The jump draws the thumbnail at scale 1 (with an overview, a widget of its own does, from
        // where the sheet gives way); the larger levels cover it exactly and take over as the zoom
        // comes nearer to their own pixel size than to the thumbnail's.
        std::vector<const LinkedLevel*> levels{&picture.thumbnail};
        for (const LinkedLevel& level : picture.larger) {
            levels.push_back(&level);
        }
        writeLevelStack(writer, centreX, centreY, thumbnailWidth, levels, overview ? 0 : 1,
                        screen.shared.blankUrl, overview ? sheetZoom : 0.0);
        writeCentredLabel(writer, picture.caption, centreX, centreY - captionDrop, kCellWidth - 20.0, 0.55);
    }
    return finishScreen(writer, buffer);
}

// [SECTION] Picture screen

std::string buildPictureDocument(const PictureScreen& screen) {
    const LinkedPicture& picture = screen.picture;
    const Rect viewport{0.0, 0.0, kWindowWidth, kWindowHeight};

    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    beginScreen(writer, 24, 24, 30, viewport);
    writeLabel(writer, screen.title, 24.0, viewport.height - kToolbarBand - 44.0, 0.7);

    // The larger levels when there are any (the intermediate one fits the box at about its own
    // size), else the thumbnail.
    std::vector<const LinkedLevel*> levels;
    for (const LinkedLevel& level : picture.larger) {
        levels.push_back(&level);
    }
    if (levels.empty()) {
        levels.push_back(&picture.thumbnail);
    }
    const bool pyramid = !picture.pyramidUrl.empty();
    const LinkedLevel& closeUp = *levels.back();
    const double fullWidth = std::max(1, pyramid ? screen.width : closeUp.width);
    const double fullHeight = std::max(1, pyramid ? screen.height : closeUp.height);
    const double scale = std::min(kPictureBoxWidth / fullWidth, kPictureBoxHeight / fullHeight);
    const double drawnWidth = fullWidth * scale;
    const double drawnHeight = fullHeight * scale;
    if (pyramid) {
        writePyramid(writer, kPictureCentreX, kPictureCentreY, scale, picture.pyramidUrl);
    } else {
        writeLevelStack(writer, kPictureCentreX, kPictureCentreY, drawnWidth, levels, 0,
                        screen.shared.blankUrl);
    }

    const double bottom = kPictureCentreY - drawnHeight / 2.0;
    const double right = kPictureCentreX + drawnWidth / 2.0;
    const std::string size = std::to_string(screen.width) + " x " + std::to_string(screen.height) + " pixels";
    const double smallPrint = 0.2;
    writeLabel(writer, size, right - labelWidth(size, smallPrint),
               bottom - 4.0 - kLabelLineHeight * smallPrint, smallPrint);
    writeCentredLabel(writer, picture.caption, kPictureCentreX, 36.0, 900.0, 0.9);

    const double buttonScale = 0.35;
    struct Neighbour {
        const LinkedPicture* picture;
        double x;
        const char* word;
    };
    for (const Neighbour& neighbour :
         {Neighbour{screen.previous, 85.0, "previous"}, Neighbour{screen.next, 875.0, "next"}}) {
        if (neighbour.picture == nullptr) {
            continue;
        }
        writeJump(writer, neighbour.picture->thumbnail.url, neighbour.picture->highlightUrl,
                  neighbour.picture->screenUrl, neighbour.x, kPictureCentreY, buttonScale,
                  {neighbour.x - 90.0, kPictureCentreY - 60.0, 180.0, 120.0});
        writeCentredLabel(writer, neighbour.word, neighbour.x,
                          kPictureCentreY - kThumbnailMaxHeight * buttonScale / 2.0 - 24.0, 150.0, 0.45);
    }
    if (!screen.folderUrl.empty()) {
        const double folderX = 85.0;
        const double folderY = 470.0;
        writeJump(writer, screen.shared.folderUrl, screen.shared.folderPressedUrl, screen.folderUrl, folderX,
                  folderY, buttonScale, {folderX - 90.0, folderY - 60.0, 180.0, 120.0});
        writeCentredLabel(writer, "folder", folderX, folderY - kThumbnailMaxHeight * buttonScale / 2.0 - 24.0,
                          150.0, 0.45);
    }
    return finishScreen(writer, buffer);
}

}  // namespace velnorzui::publish
