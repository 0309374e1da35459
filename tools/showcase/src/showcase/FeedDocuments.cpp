#include "showcase/FeedDocuments.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

namespace velnorzui::showcase {

namespace {

// [SECTION] Layout constants (canvas units)

constexpr double kWindowWidth = 960.0;
constexpr double kWindowHeight = 640.0;
constexpr double kWindowAspect = kWindowWidth / kWindowHeight;
constexpr double kCellWidth = 240.0;
constexpr double kCellHeight = 210.0;
constexpr double kTitleBand = 80.0;
constexpr double kMargin = 20.0;
// The program's toolbar covers the top 64 points of the window; nothing is placed under it.
constexpr double kToolbarBand = 64.0;
// Width of one character of the label font at scale 1, and the height of a line; the label font is
// hand-lettered with nearly even advances, so this is close enough to centre captions.
constexpr double kLabelAdvance = 18.5;
constexpr double kLabelLineHeight = 33.0;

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

void writeJump(JsonWriter& writer, const PictureLinks& picture, double x, double y, double scale,
               const Rect& targetView) {
    writer.StartObject();
    writeString(writer, "widget", "jump");
    writeNumber(writer, "x", x);
    writeNumber(writer, "y", y);
    writeNumber(writer, "scale", scale);
    writeString(writer, "image_normal", picture.thumbnail.url);
    writeString(writer, "image_selected", picture.highlightUrl);
    writeRect(writer, "target_view", targetView);
    writeString(writer, "screen_path", picture.screenUrl);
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
// before `firstShown` get no widget; they only mark where the first shown level takes over (on the
// feed, the jump beneath shows the thumbnail).
void writeLevelStack(JsonWriter& writer, double x, double y, double footprintWidth,
                     const std::vector<const PictureLevel*>& levels, size_t firstShown,
                     const std::string& blankUrl) {
    std::vector<double> targetScales;
    for (const PictureLevel* level : levels) {
        targetScales.push_back(std::max(1, level->width) / footprintWidth);
    }
    for (size_t shown = firstShown; shown < levels.size(); ++shown) {
        std::vector<ImageLevel> images;
        for (size_t index = 0; index < levels.size(); ++index) {
            images.push_back({targetScales[index], index == shown ? &levels[index]->url : &blankUrl});
        }
        writeImage(writer, x, y, 1.0 / targetScales[shown], images);
    }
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

std::string finish(rapidjson::StringBuffer& buffer) {
    return std::string(buffer.GetString(), buffer.GetSize());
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
    return finish(buffer);
}

}  // namespace

// [SECTION] Feed screen

std::string buildFeedDocument(const FeedDescription& feed) {
    const size_t count = feed.pictures.size();
    const size_t columns =
        count == 0
            ? 1
            : std::min(count, static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(count) * 1.5))));
    const size_t rows = count == 0 ? 0 : (count + columns - 1) / columns;
    const double contentWidth = static_cast<double>(columns) * kCellWidth;
    const double contentHeight = static_cast<double>(rows) * kCellHeight + kTitleBand;
    const Rect viewport =
        belowToolbar(windowShapedAround({0.0, 0.0, std::max(contentWidth, 480.0), contentHeight}, kMargin));

    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    beginScreen(writer, 34, 36, 46, viewport);

    const double titleScale = 1.2;
    const double titleY = contentHeight - kTitleBand + 20.0;
    writeLabel(writer, feed.title, kMargin, titleY, titleScale);
    std::string hint = count == 0 ? "no pictures here yet"
                                  : std::to_string(count) + (count == 1 ? " picture" : " pictures") +
                                        " - zoom in, or tap one to open it";
    writeLabel(writer, hint, kMargin + labelWidth(feed.title, titleScale) + 24.0, titleY + 4.0, 0.45);

    for (size_t index = 0; index < count; ++index) {
        const PictureLinks& picture = feed.pictures[index];
        const double centreX = kCellWidth / 2.0 + static_cast<double>(index % columns) * kCellWidth;
        const double centreY = contentHeight - kTitleBand -
                               static_cast<double>(index / columns) * kCellHeight -
                               kThumbnailMaxHeight / 2.0 - 5.0;
        const double thumbnailWidth = std::max(1, picture.thumbnail.width);

        double viewWidth = std::max(thumbnailWidth + 40.0, (picture.thumbnail.height + 30.0) * kWindowAspect);
        Rect targetView{centreX - viewWidth / 2.0, centreY - viewWidth / kWindowAspect / 2.0, viewWidth,
                        viewWidth / kWindowAspect};
        writeJump(writer, picture, centreX, centreY, 1.0, targetView);

        // The jump draws the thumbnail at scale 1; the larger levels cover it exactly and take over
        // as the zoom comes nearer to their own pixel size than to the thumbnail's.
        std::vector<const PictureLevel*> levels{&picture.thumbnail};
        for (const PictureLevel& level : picture.larger) {
            levels.push_back(&level);
        }
        writeLevelStack(writer, centreX, centreY, thumbnailWidth, levels, 1, feed.blankUrl);

        writeCentredLabel(writer, picture.caption, centreX, centreY - kThumbnailMaxHeight / 2.0 - 34.0,
                          kCellWidth - 20.0, 0.55);
    }
    return finishScreen(writer, buffer);
}

// [SECTION] Picture screen

std::string buildPictureDocument(const FeedDescription& feed, size_t index) {
    assert(index < feed.pictures.size() && "picture index outside the feed");
    const PictureLinks& picture = feed.pictures[index];
    const size_t count = feed.pictures.size();
    const Rect viewport{0.0, 0.0, kWindowWidth, kWindowHeight};

    rapidjson::StringBuffer buffer;
    JsonWriter writer(buffer);
    beginScreen(writer, 24, 24, 30, viewport);

    writeLabel(writer, feed.title + " - " + std::to_string(index + 1) + " of " + std::to_string(count), 24.0,
               viewport.height - kToolbarBand - 44.0, 0.7);

    // The larger levels when there are any (the intermediate one fits this box at about its own
    // size), else the thumbnail.
    std::vector<const PictureLevel*> levels;
    for (const PictureLevel& level : picture.larger) {
        levels.push_back(&level);
    }
    if (levels.empty()) {
        levels.push_back(&picture.thumbnail);
    }
    const PictureLevel& closeUp = *levels.back();
    const double boxWidth = 660.0;
    const double boxHeight = 420.0;
    const double fullWidth = std::max(1, closeUp.width);
    const double fullHeight = std::max(1, closeUp.height);
    const double scale = std::min(boxWidth / fullWidth, boxHeight / fullHeight);
    const double centreX = 480.0;
    const double centreY = 300.0;
    writeLevelStack(writer, centreX, centreY, fullWidth * scale, levels, 0, feed.blankUrl);

    const double bottom = centreY - fullHeight * scale / 2.0;
    const double right = centreX + fullWidth * scale / 2.0;
    const std::string size =
        std::to_string(closeUp.width) + " x " + std::to_string(closeUp.height) + " pixels";
    const double smallPrint = 0.2;
    writeLabel(writer, size, right - labelWidth(size, smallPrint),
               bottom - 4.0 - kLabelLineHeight * smallPrint, smallPrint);
    writeCentredLabel(writer, picture.caption, centreX, 36.0, 900.0, 0.9);

    if (count > 1) {
        struct Neighbour {
            size_t index;
            double x;
            const char* word;
        };
        const Neighbour neighbours[] = {{(index + count - 1) % count, 85.0, "previous"},
                                        {(index + 1) % count, 875.0, "next"}};
        const double buttonScale = 0.35;
        for (const Neighbour& neighbour : neighbours) {
            const PictureLinks& other = feed.pictures[neighbour.index];
            writeJump(writer, other, neighbour.x, centreY, buttonScale,
                      {neighbour.x - 90.0, centreY - 60.0, 180.0, 120.0});
            writeCentredLabel(writer, neighbour.word, neighbour.x,
                              centreY - kThumbnailMaxHeight * buttonScale / 2.0 - 24.0, 150.0, 0.45);
        }
    }
    return finishScreen(writer, buffer);
}

}  // namespace velnorzui::showcase
