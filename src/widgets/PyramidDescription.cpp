/*
 * Turns the text of a pyramid description into a PyramidDescription and answers where each tile
 * lies and what it is called. readPyramidDescription picks the reader by the first meaningful
 * character; each reader checks its numbers before anything is computed from them and returns
 * either a full description or the reason for refusing. Both list the levels from the finest to
 * the coarsest, so index 0 is full size and the last is the overview. Afterwards tileExtent gives
 * a tile's place in full-resolution pixels, and tileLocation builds its name, for IIIF out of that
 * extent.
 */
#include "widgets/PyramidDescription.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <utility>

#include "rapidjson/document.h"

namespace velnorzui::widgets {

namespace {

// Rounds up for values from 0 and positive divisors: 1000 over 256 is 1255 / 256 = 4. The sum is
// made in 64 bits, as a value near the top of int would overflow.
int ceilDivide(std::int64_t value, std::int64_t divisor) {
    return static_cast<int>((value + divisor - 1) / divisor);
}

PyramidReading refused(std::string problem) {
    // An empty optional is what callers test for; the text beside it is the reason they pass on.
    return PyramidReading{std::nullopt, std::move(problem)};
}

std::string describeSize(int width, int height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

// The checks both layouts share once their numbers are read.
std::optional<std::string> sizeProblem(int width, int height) {
    // Returns the reason to refuse, or nothing when the size will do. The readers let 0 through
    // their own number checks so that it gets this clearer message.
    if (width <= 0 || height <= 0) {
        return "the picture has no pixels (" + describeSize(width, height) + ")";
    }
    if (width > kMaxPyramidSide || height > kMaxPyramidSide) {
        return "the picture is too large (" + describeSize(width, height) + ", at most " +
               std::to_string(kMaxPyramidSide) + " on a side)";
    }
    return std::nullopt;
}

std::optional<std::string> tileProblem(int tileWidth, int tileHeight) {
    // Must pass before makeLevel, which divides by the tile sides.
    if (tileWidth <= 0 || tileHeight <= 0) {
        return "the tiles have no pixels (" + describeSize(tileWidth, tileHeight) + ")";
    }
    // The shorter side is held to the lower bound and the longer to the upper, since IIIF tiles
    // need not be square.
    if (std::min(tileWidth, tileHeight) < kMinPyramidTileSide ||
        std::max(tileWidth, tileHeight) > kMaxPyramidTileSide) {
        return "tiles of " + describeSize(tileWidth, tileHeight) + " are out of bounds (sides of " +
               std::to_string(kMinPyramidTileSide) + " to " + std::to_string(kMaxPyramidTileSide) + ")";
    }
    return std::nullopt;
}

PyramidLevel makeLevel(const PyramidDescription& description, int downscale, int number) {
    // Needs the picture and tile sizes already filled in. A 10000 x 6000 picture with 256-pixel
    // tiles at downscale 4 gives a level of 2500 x 1500 with 10 columns and 6 rows. `number` is
    // the Deep Zoom folder name; for IIIF it repeats the factor.
    PyramidLevel level;
    level.downscale = downscale;
    level.number = number;
    level.width = ceilDivide(description.width, downscale);
    level.height = ceilDivide(description.height, downscale);
    level.columns = ceilDivide(level.width, description.tileWidth);
    level.rows = ceilDivide(level.height, description.tileHeight);
    return level;
}

std::optional<std::string> overviewProblem(const PyramidDescription& description) {
    // Expects at least one level. The overview is loaded along with the wanted level, so a
    // coarsest level of many tiles would be costly at every view. Deep Zoom needs no such check,
    // as its levels go on down to a single tile.
    const PyramidLevel& overview = description.levels.back();
    if (static_cast<std::int64_t>(overview.columns) * overview.rows > kMaxOverviewTiles) {
        return "the coarsest level still has " + std::to_string(overview.columns) + " x " +
               std::to_string(overview.rows) + " tiles (at most " + std::to_string(kMaxOverviewTiles) +
               "): the levels do not reach down to an overview";
    }
    return std::nullopt;
}

bool startsWithSpaceSkipped(const std::string& text, char first) {
    std::size_t i = 0;
    // A byte order mark may come first.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        i = 3;
    }
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])) != 0) {
        ++i;
    }
    // Text that is empty or all white space has no first character and matches nothing.
    return i < text.size() && text[i] == first;
}

// [SECTION] IIIF info.json ------------------------------------------------------------------------

// A JSON integer in [minimum, maximum], or nothing.
std::optional<int> boundedInteger(const rapidjson::Value& object, const char* name, std::int64_t minimum,
                                  std::int64_t maximum) {
    const auto found = object.FindMember(name);
    // A number written with a fraction, even 256.0, is parsed as a double and gives nothing.
    // `maximum` must fit an int for the cast below to keep the value.
    if (found == object.MemberEnd() || !found->value.IsInt64()) {
        return std::nullopt;
    }
    const std::int64_t value = found->value.GetInt64();
    if (value < minimum || value > maximum) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

const char* stringMember(const rapidjson::Value& object, const char* name) {
    const auto found = object.FindMember(name);
    // The pointer leads into the parsed document and is valid only as long as that is; a member of
    // another type is treated like a missing one.
    return found != object.MemberEnd() && found->value.IsString() ? found->value.GetString() : nullptr;
}

bool contains(const char* text, const char* part) {
    // Takes the null that stringMember gives, for instance when "@context" is an array.
    return text != nullptr && std::string(text).find(part) != std::string::npos;
}

// The first format of `formats` (an array of strings) that the program decodes, or nothing.
std::optional<std::string> decodableFormat(const rapidjson::Value* formats) {
    if (formats == nullptr || !formats->IsArray()) {
        return std::nullopt;
    }
    for (const rapidjson::Value& format : formats->GetArray()) {
        // The publisher's order decides among the formats that can be decoded: "webp", "png",
        // "jpg" gives "png".
        if (format.IsString() &&
            (std::string(format.GetString()) == "jpg" || std::string(format.GetString()) == "png")) {
            return std::string(format.GetString());
        }
    }
    return std::nullopt;
}

const rapidjson::Value* member(const rapidjson::Value& object, const char* name) {
    const auto found = object.FindMember(name);
    return found != object.MemberEnd() ? &found->value : nullptr;
}

// Level 0 services answer "jpg" always; a publisher of PNG tiles says so in the profile (2) or
// among the preferred formats (3).
std::string iiifFormat(const rapidjson::Value& root, PyramidLayout layout) {
    if (layout == PyramidLayout::Iiif3) {
        return decodableFormat(member(root, "preferredFormats")).value_or("jpg");
    }
    const rapidjson::Value* profile = member(root, "profile");
    // Only objects inside a profile array can list formats. Strings among them are passed over,
    // and a profile that is a plain string leaves the default.
    if (profile != nullptr && profile->IsArray()) {
        for (const rapidjson::Value& part : profile->GetArray()) {
            if (part.IsObject()) {
                if (std::optional<std::string> format = decodableFormat(member(part, "formats"))) {
                    return *format;
                }
            }
        }
    }
    return "jpg";
}

PyramidReading readIiif(const std::string& text) {
    rapidjson::Document document;
    document.Parse(text.c_str(), text.size());
    if (document.HasParseError() || !document.IsObject()) {
        return refused("the description is not a JSON object");
    }
    const char* context = stringMember(document, "@context");
    PyramidDescription description;
    const char* id = nullptr;
    // Version 3 is tried first, and either its context or its type is enough. A document without
    // either still counts as version 2 if it has a string "@id", the name that version uses for
    // the base address.
    if (contains(context, "iiif.io/api/image/3") ||
        contains(stringMember(document, "type"), "ImageService3")) {
        description.layout = PyramidLayout::Iiif3;
        id = stringMember(document, "id");
    } else if (contains(context, "iiif.io/api/image/2") || stringMember(document, "@id") != nullptr) {
        description.layout = PyramidLayout::Iiif2;
        id = stringMember(document, "@id");
    } else {
        return refused("the description is neither an IIIF Image API 2 or 3 info.json nor a Deep Zoom .dzi");
    }
    if (id == nullptr || *id == '\0') {
        return refused("the IIIF description has no \"id\": its tiles cannot be found");
    }
    description.tileBase = id;
    // tileLocation puts its own slash after the base, so trailing ones would double it.
    while (!description.tileBase.empty() && description.tileBase.back() == '/') {
        description.tileBase.pop_back();
    }

    const std::optional<int> width = boundedInteger(document, "width", 0, INT32_MAX);
    const std::optional<int> height = boundedInteger(document, "height", 0, INT32_MAX);
    if (!width || !height) {
        return refused("the IIIF description has no whole \"width\" and \"height\" of a size it can have");
    }
    // Sizes are judged before the tiles are read, because the level arithmetic further down takes
    // them to be positive and bounded.
    if (std::optional<std::string> problem = sizeProblem(*width, *height)) {
        return refused(*problem);
    }
    description.width = *width;
    description.height = *height;

    const rapidjson::Value* tiles = member(document, "tiles");
    if (tiles == nullptr || !tiles->IsArray() || tiles->Empty() || !(*tiles)[0].IsObject()) {
        return refused("the IIIF description lists no tiles");
    }
    // Only the first entry of "tiles" is used; further tile sizes are ignored.
    const rapidjson::Value& tile = (*tiles)[0];
    const std::optional<int> tileWidth = boundedInteger(tile, "width", 0, INT32_MAX);
    // An absent height means square tiles. One that is present but not a whole number is refused
    // rather than replaced by the width.
    const std::optional<int> tileHeight =
        member(tile, "height") != nullptr ? boundedInteger(tile, "height", 0, INT32_MAX) : tileWidth;
    if (!tileWidth || !tileHeight) {
        return refused("the IIIF tiles have no whole \"width\" (and \"height\")");
    }
    if (std::optional<std::string> problem = tileProblem(*tileWidth, *tileHeight)) {
        return refused(*problem);
    }
    description.tileWidth = *tileWidth;
    description.tileHeight = *tileHeight;

    const rapidjson::Value* factors = member(tile, "scaleFactors");
    if (factors == nullptr || !factors->IsArray() || factors->Empty()) {
        return refused("the IIIF tiles have no \"scaleFactors\"");
    }
    std::vector<std::int64_t> scales;
    for (const rapidjson::Value& factor : factors->GetArray()) {
        if (!factor.IsInt64() || factor.GetInt64() <= 0 || factor.GetInt64() > kMaxPyramidSide) {
            return refused("a scale factor is not a whole number from 1 to " +
                           std::to_string(kMaxPyramidSide));
        }
        scales.push_back(factor.GetInt64());
    }
    // The factors may be listed in any order; sorting puts full size first, as the level indices
    // require.
    std::sort(scales.begin(), scales.end());
    for (std::size_t i = 0; i < scales.size(); ++i) {
        // Sorted factors must be exactly 1, 2, 4 and so on. With 1, 4 the second is refused
        // because 2 was expected, and with 1, 2, 2 the repeated 2 is refused where 4 was expected.
        const std::int64_t expected = std::int64_t{1} << i;
        if (scales[i] != expected) {
            return refused("the scale factors do not add up: level " + std::to_string(i) + " has factor " +
                           std::to_string(scales[i]) + " where 1, 2, 4, ... call for " +
                           std::to_string(expected));
        }
    }
    for (const std::int64_t scale : scales) {
        description.levels.push_back(
            makeLevel(description, static_cast<int>(scale), static_cast<int>(scale)));
    }
    // Can only be judged once all levels are in, as it looks at the last one.
    if (std::optional<std::string> problem = overviewProblem(description)) {
        return refused(*problem);
    }
    description.format = iiifFormat(document, description.layout);
    return PyramidReading{std::move(description), std::string()};
}

// [SECTION] Deep Zoom .dzi ------------------------------------------------------------------------

// The attributes of the first element named `name` (any namespace prefix), or nothing.
std::optional<std::map<std::string, std::string>> elementAttributes(const std::string& text,
                                                                    const std::string& name) {
    // A plain scan for the start tag, not a full XML parser. Closing tags and declarations such as
    // "<?xml" yield an empty name, because '/' and '?' end it at once, and so never match.
    std::size_t at = 0;
    while ((at = text.find('<', at)) != std::string::npos) {
        ++at;
        std::size_t nameEnd = at;
        while (nameEnd < text.size() &&
               (std::isalnum(static_cast<unsigned char>(text[nameEnd])) != 0 || text[nameEnd] == ':' ||
                text[nameEnd] == '_' || text[nameEnd] == '-')) {
            ++nameEnd;
        }
        std::string tag = text.substr(at, nameEnd - at);
        const std::size_t colon = tag.rfind(':');
        // Only what follows the last colon is compared, so "dz:Image" is found as "Image". The
        // comparison minds upper and lower case.
        if (colon != std::string::npos) {
            tag.erase(0, colon + 1);
        }
        if (tag != name) {
            continue;
        }
        std::map<std::string, std::string> attributes;
        std::size_t i = nameEnd;
        // A '/' or '>' ends the element only between attributes. Inside quotes they are skipped,
        // since each round jumps past the closing quote, so a namespace URL does not cut the scan
        // short.
        while (i < text.size() && text[i] != '>' && text[i] != '/') {
            if (std::isspace(static_cast<unsigned char>(text[i])) != 0) {
                ++i;
                continue;
            }
            const std::size_t equals = text.find('=', i);
            if (equals == std::string::npos) {
                return std::nullopt;
            }
            std::string attribute = text.substr(i, equals - i);
            while (!attribute.empty() && std::isspace(static_cast<unsigned char>(attribute.back())) != 0) {
                attribute.pop_back();
            }
            std::size_t quote = equals + 1;
            while (quote < text.size() && std::isspace(static_cast<unsigned char>(text[quote])) != 0) {
                ++quote;
            }
            if (quote >= text.size() || (text[quote] != '"' && text[quote] != '\'')) {
                return std::nullopt;
            }
            // The value ends at the same kind of quote that opened it, so the other kind may
            // appear inside.
            const std::size_t close = text.find(text[quote], quote + 1);
            if (close == std::string::npos) {
                return std::nullopt;
            }
            // If an attribute is repeated, the first value stays, as emplace does not overwrite.
            attributes.emplace(std::move(attribute), text.substr(quote + 1, close - quote - 1));
            i = close + 1;
        }
        return attributes;
    }
    return std::nullopt;
}

// A whole number in [0, limit] written as plain decimal digits, or nothing.
std::optional<int> decimal(const std::map<std::string, std::string>& attributes, const char* name,
                           std::int64_t limit) {
    const auto found = attributes.find(name);
    // Ten digits are enough for the largest int and keep the sum below far from overflowing 64
    // bits. Signs and spaces are refused by the digit test; leading zeros are accepted within that
    // length.
    if (found == attributes.end() || found->second.empty() || found->second.size() > 10) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : found->second) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c - '0');
    }
    if (value > limit) {
        return std::nullopt;
    }
    return static_cast<int>(value);
}

// NAME.dzi (or NAME.xml) keeps its tiles in NAME_files beside it.
std::string deepZoomTileFolder(const std::string& location) {
    const std::size_t slash = location.find_last_of('/');
    const std::size_t dot = location.find_last_of('.');
    // A dot counts only in the last part of the path: "maps/city.dzi" gives "maps/city_files",
    // while "maps.v2/city" has no extension and gives "maps.v2/city_files".
    const std::size_t stem =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? dot : location.size();
    return location.substr(0, stem) + "_files";
}

PyramidReading readDeepZoom(const std::string& text, const std::string& location) {
    const auto image = elementAttributes(text, "Image");
    const auto size = elementAttributes(text, "Size");
    if (!image || !size) {
        return refused("the Deep Zoom description has no <Image> with a <Size>");
    }
    const std::optional<int> width = decimal(*size, "Width", INT32_MAX);
    const std::optional<int> height = decimal(*size, "Height", INT32_MAX);
    const std::optional<int> tileSize = decimal(*image, "TileSize", INT32_MAX);
    const std::optional<int> overlap = decimal(*image, "Overlap", INT32_MAX);
    const auto format = image->find("Format");
    if (!width || !height) {
        return refused("the Deep Zoom <Size> has no whole Width and Height");
    }
    if (std::optional<std::string> problem = sizeProblem(*width, *height)) {
        return refused(*problem);
    }
    if (!tileSize) {
        return refused("the Deep Zoom <Image> has no whole TileSize");
    }
    if (std::optional<std::string> problem = tileProblem(*tileSize, *tileSize)) {
        return refused(*problem);
    }
    // Half is a whole-number division: tiles of 256 allow an overlap up to 127, tiles of 255 up to
    // 126. An overlap of 0 is fine, a missing one is not.
    if (!overlap || *overlap >= *tileSize / 2) {
        return refused("the Deep Zoom Overlap is missing or not less than half the TileSize");
    }
    // The format is kept as written because it becomes the tile files' extension, so "jpeg" must
    // not be turned into "jpg".
    if (format == image->end() ||
        (format->second != "jpg" && format->second != "jpeg" && format->second != "png")) {
        return refused("the Deep Zoom Format is not jpg, jpeg or png");
    }
    PyramidDescription description;
    description.layout = PyramidLayout::DeepZoom;
    description.width = *width;
    description.height = *height;
    description.tileWidth = *tileSize;
    description.tileHeight = *tileSize;
    description.overlap = *overlap;
    description.format = format->second;
    description.tileBase = deepZoomTileFolder(location);
    // Level N is the full size, where 2^N is the first power of two at least the longer side; the
    // levels below the first one of a single tile only shrink that tile, and are left out.
    int finest = 0;
    // For a longer side of 10000, 2^13 = 8192 is too small and 2^14 = 16384 is enough, so the full
    // size is level 14.
    while ((std::int64_t{1} << finest) < std::max(*width, *height)) {
        ++finest;
    }
    // Each step halves the size and lowers the level number by one. A 10000 x 6000 picture with
    // tiles of 256 runs from level 14 to level 8, where downscale 64 leaves 157 x 94 pixels in one
    // tile; at level 9 it is still 313 wide and needs two columns.
    for (int downscale = 1, number = finest; number >= 0; downscale *= 2, --number) {
        description.levels.push_back(makeLevel(description, downscale, number));
        const PyramidLevel& level = description.levels.back();
        if (level.columns == 1 && level.rows == 1) {
            break;
        }
    }
    return PyramidReading{std::move(description), std::string()};
}

}  // namespace

// [SECTION] Tiles ---------------------------------------------------------------------------------

TileExtent PyramidDescription::tileExtent(std::size_t levelIndex, int column, int row) const {
    // The index is the place in `levels`, not the level's `number`. Neither it nor the column and
    // row are checked, so they must lie inside the pyramid.
    const PyramidLevel& level = levels[levelIndex];
    // Level pixels to full-resolution pixels, per axis, so that the last tile ends at the picture's
    // edge even where the level's size was rounded up.
    const double xScale = static_cast<double>(width) / level.width;
    const double yScale = static_cast<double>(height) / level.height;
    const auto span = [this](int index, int tile, int levelSize) {
        // Deep Zoom tiles reach over their neighbours by the overlap, except past the level's
        // edges. With tiles of 256 and an overlap of 1, tile 0 spans 0 to 257 and tile 1 spans 255
        // to 513.
        const int start = std::max(0, index * tile - (index > 0 ? overlap : 0));
        const int end = std::min(levelSize, (index + 1) * tile + overlap);
        return std::make_pair(start, end);
    };
    if (layout != PyramidLayout::DeepZoom) {
        // IIIF regions are whole full-resolution pixels.
        const std::int64_t regionWidth = static_cast<std::int64_t>(tileWidth) * level.downscale;
        // The last region is cut at the picture's edge. At downscale 4 a 256-pixel tile covers
        // 1024 pixels; in a picture 10000 wide, column 9 starts at 9216 and is 784 wide.
        const std::int64_t regionHeight = static_cast<std::int64_t>(tileHeight) * level.downscale;
        const std::int64_t x = column * regionWidth;
        const std::int64_t y = row * regionHeight;
        return TileExtent{static_cast<double>(x), static_cast<double>(y),
                          static_cast<double>(std::min<std::int64_t>(regionWidth, width - x)),
                          static_cast<double>(std::min<std::int64_t>(regionHeight, height - y))};
    }
    const auto [x0, x1] = span(column, tileWidth, level.width);
    const auto [y0, y1] = span(row, tileHeight, level.height);
    // A picture 1001 wide at downscale 2 has a level 501 wide. Scaling by 1001 / 501 ends the last
    // tile at 1001, where a factor of 2 would give 1002.
    return TileExtent{x0 * xScale, y0 * yScale, (x1 - x0) * xScale, (y1 - y0) * yScale};
}

std::string PyramidDescription::tileLocation(std::size_t levelIndex, int column, int row) const {
    const PyramidLevel& level = levels[levelIndex];
    if (layout == PyramidLayout::DeepZoom) {
        // Column comes before row: column 3, row 2 of level 14 is "14/3_2.jpg" below the tile
        // folder.
        return tileBase + "/" + std::to_string(level.number) + "/" + std::to_string(column) + "_" +
               std::to_string(row) + "." + format;
    }
    const TileExtent region = tileExtent(levelIndex, column, row);
    // IIIF extents are whole numbers held in doubles, so these casts lose nothing.
    const auto regionWidth = static_cast<std::int64_t>(region.width);
    const auto regionHeight = static_cast<std::int64_t>(region.height);
    // The size asked for is the region divided by the downscale and rounded up, which agrees with
    // the level's own rounded size: 784 pixels at downscale 4 give 196, the rest of a 2500-pixel
    // level after nine tiles of 256.
    const std::int64_t sizeWidth = (regionWidth + level.downscale - 1) / level.downscale;
    const std::int64_t sizeHeight = (regionHeight + level.downscale - 1) / level.downscale;
    std::string size = std::to_string(sizeWidth) + ",";
    // Version 3 names both sides and version 2 only the width. Column 9, row 0 of the example ends
    // in "9216,0,784,1024/196,256/0/default.jpg" for version 3 and has "196," as its size for
    // version 2.
    if (layout == PyramidLayout::Iiif3) {
        size += std::to_string(sizeHeight);
    }
    return tileBase + "/" + std::to_string(static_cast<std::int64_t>(region.x)) + "," +
           std::to_string(static_cast<std::int64_t>(region.y)) + "," + std::to_string(regionWidth) + "," +
           std::to_string(regionHeight) + "/" + size + "/0/default." + format;
}

PyramidReading readPyramidDescription(const std::string& text, const std::string& location) {
    // The content decides, not the file name. The location matters only to Deep Zoom, whose tile
    // folder is derived from it; a relative IIIF "id" is returned as it stands and is left to the
    // caller to resolve.
    if (startsWithSpaceSkipped(text, '{')) {
        return readIiif(text);
    }
    if (startsWithSpaceSkipped(text, '<')) {
        return readDeepZoom(text, location);
    }
    return refused("the description is neither an IIIF Image API 2 or 3 info.json nor a Deep Zoom .dzi");
}

}  // namespace velnorzui::widgets
