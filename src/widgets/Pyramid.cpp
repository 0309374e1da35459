/*
 * Shows a tiled picture by loading only the tiles the view meets. Attaching the widget reads or
 * fetches the description; takeDescription checks it, settles where the tiles lie and starts the
 * first update. View changes then go through updateTiles, which works out the wanted level's range
 * and the overview's, asks for their tiles and lets others go. Tiles come back through
 * tileArrived, straight from the texture cache or by way of loadPicture, and an arrival can
 * release coarser tiles. The ranges and the view are shared state that must be set before tiles
 * are asked for.
 */
#include "widgets/Pyramid.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "engine/base/Director.h"
#include "engine/network/HttpClient.h"
#include "engine/network/HttpResponse.h"
#include "engine/network/UrlReference.h"
#include "engine/platform/FileUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/TextureCache.h"
#include "navigation/Navigate2D.h"
#include "net/CallData.h"
#include "net/HttpFetch.h"
#include "net/PictureLoader.h"
#include "screens/DataPaths.h"
#include "screens/DocumentValues.h"
#include "screens/WidgetContext.h"

namespace velnorzui::widgets {

namespace {

// A tile key packs row into the low 28 bits, column into the next 28 and level into the 8 bits
// left on top, so a column or row must stay below 2^28 or it would spill into its neighbour.
constexpr int kKeyBits = 28;
constexpr std::uint64_t kKeyMask = (std::uint64_t{1} << kKeyBits) - 1;

// The overview is asked for before the tiles of the wanted level, which come nearest the view's
// centre first.
constexpr double kDescriptionPriority = engine::network::HttpRequest::kImagePriority - 0.75;
// Below every level's tiles.
constexpr int kPlaceholderZOrder = -1;

// A colon counts as ending a scheme only when no slash comes before it: "id:7" has one,
// "tiles/a:b" has none.
bool hasScheme(const std::string& reference) {
    const std::size_t colon = reference.find(':');
    const std::size_t slash = reference.find('/');
    return colon != std::string::npos && (slash == std::string::npos || colon < slash);
}

// The slash itself is dropped, so "maps/city/info.json" gives "maps/city"; a bare file name gives
// an empty string.
std::string folderOf(const std::string& location) {
    const std::size_t slash = location.find_last_of('/');
    return slash == std::string::npos ? std::string() : location.substr(0, slash);
}

}  // namespace

// [SECTION] Creation and the description -----------------------------------------------------------

Pyramid* Pyramid::create(std::string source) {
    auto* widget = new Pyramid(std::move(source));
    // Which tiles are in view changes with every pan, not only at zoom boundaries.
    widget->setViewNotifications(ViewNotifications::EveryChange);
    widget->autorelease();
    return widget;
}

Pyramid::~Pyramid() {
    // The flags are shared with the picture wishes, so they outlive the widget and can still tell
    // a running transfer that its tile is not needed.
    for (auto& entry : _tiles) {
        entry.second.unwanted->store(true);
    }
}

void Pyramid::onAttached() {
    // A widget can be attached more than once; the flag keeps the description from being read
    // again, even after a refusal.
    if (!_loadingStarted) {
        _loadingStarted = true;
        loadDescription();
    }
}

void Pyramid::loadDescription() {
    // The local branch finishes before onAttached returns, so `problem` is already settled then.
    // createPyramidWidget relies on this to report a refusal.
    if (!_ownerScene->isRemote) {
        const std::string text = engine::FileUtils::getInstance()->getStringFromFile(_source);
        if (text.empty()) {
            refuse("the description cannot be read");
            return;
        }
        takeDescription(text);
        return;
    }
    if (!isFetchableUrl(_source)) {
        refuse("the description is not at an http or https URL");
        return;
    }
    // The answer can come after the widget or its scene is gone. The watches are held by value in
    // the callback and tested before any member is touched, since `this` would dangle.
    const engine::LifetimeToken::Watch widgetWatch = lifetime();
    const engine::LifetimeToken::Watch sceneWatch = _ownerScene->lifetime();
    FetchOptions options;
    options.priority = kDescriptionPriority;
    sendGetRequest(
        _source,
        [this, widgetWatch, sceneWatch](engine::network::HttpClient*,
                                        engine::network::HttpResponse* response) {
            if (widgetWatch.expired() || sceneWatch.expired()) {
                return;
            }
            // A missing response and a failed one both end as a null body, so they share one
            // refusal with an empty body.
            std::vector<char>* body =
                response != nullptr && response->isSucceed() ? response->getResponseData() : nullptr;
            if (body == nullptr || body->empty()) {
                refuse("the description did not come");
                return;
            }
            CallData record;
            record.url = _source;
            record.body = std::move(*body);
            record.scene = _ownerScene;
            record.widget = this;
            // The widget is tested once more on delivery, because it may have gone since the
            // record was posted. The text is taken from the delivered record, as the body was
            // moved into it.
            postCallData(*_ownerScene, std::move(record), [this, widgetWatch](CallData* delivered) {
                if (!widgetWatch.expired()) {
                    takeDescription(std::string(delivered->body.begin(), delivered->body.end()));
                }
            });
        },
        std::move(options));
}

void Pyramid::takeDescription(const std::string& text) {
    PyramidReading reading = readPyramidDescription(text, _source);
    if (!reading.description) {
        refuse(std::move(reading.problem));
        return;
    }
    // The description is stored before its tile base is judged because acceptTileBase rewrites the
    // base in place. If that fails it is reset, which turns getDrawBounds and updateTiles back
    // into no-ops.
    _description = std::move(reading.description);
    _problem.clear();
    if (!acceptTileBase()) {
        _description.reset();
        return;
    }
    markBoundsDirty();
    contentBoundsChanged();
    // Until its first tiles are here the picture's place is marked; the place is known now.
    _placeholder.show(this, getDrawBounds(), kPlaceholderZOrder);
    // This must come after the placeholder is shown: a tile found in the texture cache arrives
    // inside this call and removes the mark, which would otherwise be put up afterwards and stay.
    // Forcing skips the comparison with ranges from an earlier description.
    if (_ownerScene != nullptr) {
        updateTiles(_ownerScene->contentLayer->getScale(), true);
    }
}

namespace {

// Where the description's tile names go on, settled for a screen read from a file or fetched:
// empty when they may go there, else why not.
std::string settleTileBase(PyramidDescription& description, const std::string& source, bool remote) {
    // The base is a reference into the description, so the changes below are what tileLocation
    // later builds on. A Deep Zoom base was already derived from the source's own location and is
    // only checked here.
    std::string& base = description.tileBase;
    const bool isIiif = description.layout != PyramidLayout::DeepZoom;
    if (remote) {
        if (isIiif && !hasScheme(base)) {
            // A relative "id" is resolved against the description's URL. If that fails the base
            // stays as it was and the check below refuses it.
            base = engine::network::resolveUrlReference(source, base).value_or(base);
        }
        if (!isFetchableUrl(base)) {
            return "its tiles at \"" + base + "\" are not at an http or https URL";
        }
        return {};
    }
    if (isIiif) {
        if (hasScheme(base)) {
            if (!isFetchableUrl(base)) {
                return "its tiles at \"" + base +
                       "\" are neither in the data folder nor at an http or https URL";
            }
            // The "id" says where the pyramid was published; this copy keeps its tiles beside its
            // description.
            base = folderOf(source);
        } else {
            // A relative "id" is taken from the description's folder: "city" in "maps/info.json"
            // becomes "maps/city".
            base = folderOf(source) + "/" + base;
        }
    }
    if (!isInsideDataFolder(base)) {
        return "its tiles at \"" + base + "\" lie outside the data folder";
    }
    return {};
}

}  // namespace

std::string localPyramidProblem(const std::string& source) {
    const std::string text = engine::FileUtils::getInstance()->getStringFromFile(source);
    if (text.empty()) {
        return "the description cannot be read";
    }
    // Uses the same reading and settling steps as the widget, so a checker and a running screen
    // give the same verdict. The settled base belongs to this temporary reading and is thrown
    // away.
    PyramidReading reading = readPyramidDescription(text, source);
    if (!reading.description) {
        return reading.problem;
    }
    return settleTileBase(*reading.description, source, false);
}

bool Pyramid::acceptTileBase() {
    // Without a scene the description is judged as a local one.
    const bool remote = _ownerScene != nullptr && _ownerScene->isRemote;
    std::string problem = settleTileBase(*_description, _source, remote);
    if (!problem.empty()) {
        refuse(std::move(problem));
        return false;
    }
    if (remote) {
        return true;
    }
    // Tiles are decoded off the main thread from their full paths, which are found here once.
    const std::string fullSource = engine::FileUtils::getInstance()->fullPathForFilename(_source);
    // The root is what precedes the source name in its full path, which is taken to end in that
    // name: "/data/maps/a.dzi" less the 10 characters of "maps/a.dzi" leaves "/data/". Put before
    // a tile location, it gives the full path used as cache key.
    if (fullSource.size() >= _source.size()) {
        _fileRoot = fullSource.substr(0, fullSource.size() - _source.size());
    }
    return true;
}

bool Pyramid::hasShownTile() const {
    // A sprite marks a tile as arrived. Overview tiles that are hidden under finer ones count too.
    for (const auto& entry : _tiles) {
        if (entry.second.sprite != nullptr) {
            return true;
        }
    }
    return false;
}

void Pyramid::refuse(std::string problem) {
    // The reason is kept even when nothing is printed, for callers that read `problem` and report
    // it themselves.
    _problem = std::move(problem);
    if (!_saysRefusals) {
        return;
    }
    std::fprintf(stderr, "velnorzui: pyramid \"%s\" is refused: %s\n", _source.c_str(), _problem.c_str());
}

engine::Rect Pyramid::getDrawBounds() const {
    if (!_description) {
        return engine::Rect::ZERO;
    }
    const auto width = static_cast<float>(_description->width);
    const auto height = static_cast<float>(_description->height);
    // The origin is the picture's centre: a 1000 x 600 picture gives a rectangle from (-500, -300)
    // to (500, 300).
    return engine::Rect(-width * 0.5f, -height * 0.5f, width, height);
}

// [SECTION] Tiles the view needs --------------------------------------------------------------------

std::uint64_t Pyramid::tileKey(std::size_t level, int column, int row) {
    // The level is widened before the shift, as a 32-bit value could not be moved by 56 bits.
    // Level 1, column 2, row 3 becomes 2^56 + 2 * 2^28 + 3, and the three functions below take it
    // apart again.
    return (static_cast<std::uint64_t>(level) << (2 * kKeyBits)) |
           (static_cast<std::uint64_t>(column) << kKeyBits) | static_cast<std::uint64_t>(row);
}

std::size_t Pyramid::levelOfKey(std::uint64_t key) {
    return static_cast<std::size_t>(key >> (2 * kKeyBits));
}

int Pyramid::columnOfKey(std::uint64_t key) {
    return static_cast<int>((key >> kKeyBits) & kKeyMask);
}

int Pyramid::rowOfKey(std::uint64_t key) {
    return static_cast<int>(key & kKeyMask);
}

PixelRect Pyramid::viewInPixels() const {
    const engine::Rect view = _ownerScene->shownViewRect();
    // The view is brought from the parent's space into the widget's, which undoes the widget's own
    // position and scale.
    const engine::Rect local = getNodeToParentTransform().inverse().applyToRect(view);
    const double halfWidth = _description->width * 0.5;
    const double halfHeight = _description->height * 0.5;
    // Widget space has its origin at the centre with y upwards; picture pixels start at the top
    // left with y downwards. For a 1000 x 600 picture, a view from (-200, -100) to (200, 100)
    // becomes x 300, y 300 - 100 = 200, size 400 x 200.
    return PixelRect{local.getMinX() + halfWidth, halfHeight - local.getMaxY(), local.size.width,
                     local.size.height};
}

double Pyramid::windowPixelsPerPixel(float zoom) const {
    // The more enlarged axis decides, so neither axis gets too coarse a level. The sign is dropped
    // because a mirrored widget has a negative scale: zoom 0.5 with scales -2 and 1 gives 1.
    return static_cast<double>(zoom) * std::max(std::fabs(getScaleX()), std::fabs(getScaleY()));
}

void Pyramid::onViewChanged(float zoom) {
    updateTiles(zoom, false);
}

void Pyramid::updateTiles(float zoom, bool force) {
    if (!_description || _ownerScene == nullptr) {
        return;
    }
    // The view is renewed even when the ranges turn out unchanged, since tiles arriving later are
    // judged against it in isCoveredByWanted.
    _view = viewInPixels();
    const std::size_t level = levelForZoom(*_description, windowPixelsPerPixel(zoom));
    const TileRange wanted = tilesMeeting(*_description, level, _view);
    const TileRange overview = tilesMeeting(*_description, _description->overviewLevel(), _view);
    if (!force && _hasRanges && wanted == _wanted && overview == _overview) {
        return;
    }
    // Set before any request: a cached tile arrives within requestRange and runs releaseUnneeded,
    // which with the old ranges would drop tiles just asked for.
    _wanted = wanted;
    _overview = overview;
    _hasRanges = true;
    // The overview goes first so that something coarse can stand in for finer tiles. When both
    // ranges are of the same level, the second pass finds its tiles already held.
    requestRange(overview);
    requestRange(wanted);
    releaseUnneeded();
}

void Pyramid::requestRange(const TileRange& range) {
    // The ranges are half-open: row1 and column1 lie just past the last tile, and an empty range
    // asks for nothing.
    for (int row = range.row0; row < range.row1; ++row) {
        for (int column = range.column0; column < range.column1; ++column) {
            requestTile(range.level, column, row);
        }
    }
}

void Pyramid::requestTile(std::size_t level, int column, int row) {
    const std::uint64_t key = tileKey(level, column, row);
    // Held tiles include those on their way and those that failed, so neither is asked for again
    // until releaseUnneeded has dropped it.
    if (_tiles.count(key) != 0) {
        return;
    }
    // The entry has to exist before the cache is looked at, because tileArrived ignores keys it
    // does not find in _tiles.
    Tile& tile = _tiles[key];
    tile.unwanted = std::make_shared<std::atomic<bool>>(false);
    const std::string location = _description->tileLocation(level, column, row);
    const bool remote = _ownerScene->isRemote;
    const std::string cacheKey = remote ? location : _fileRoot + location;
    engine::TextureCache* cache = engine::Director::getInstance()->getTextureCache();
    // A cached tile is shown at once and reaches the observer only as arrived, as nothing had to
    // be fetched or read for it.
    if (engine::Texture2D* cached = cache->getTextureForKey(cacheKey)) {
        tileArrived(key, cached);
        return;
    }
    if (_tileObserver) {
        _tileObserver(level, column, row, false);
    }
    const TileExtent extent = _description->tileExtent(level, column, row);
    PictureWish wish;
    wish.location = cacheKey;
    wish.source = remote ? PictureSource::Http : PictureSource::File;
    wish.widget = this;
    // The tile's centre goes from picture pixels to widget space and then to the parent's. In a
    // 1000 x 600 picture, the tile at (0, 0) of 256 x 256 has its centre at (128 - 500, 300 - 128)
    // = (-372, 172) before the transform.
    wish.centre = getNodeToParentTransform().apply(
        {static_cast<float>(extent.x + extent.width * 0.5 - _description->width * 0.5),
         static_cast<float>(_description->height * 0.5 - extent.y - extent.height * 0.5)});
    wish.finerLevels = static_cast<int>(_description->overviewLevel() - level);
    // The key is captured rather than the tile, since the entry may be erased before the picture
    // comes.
    wish.arrival = [this, key](engine::Texture2D* texture) { tileArrived(key, texture); };
    // Sharing the flag lets releaseUnneeded withdraw this wish after the entry itself is gone.
    wish.withdrawn = tile.unwanted;
    loadPicture(std::move(wish));
}

void Pyramid::tileArrived(std::uint64_t key, engine::Texture2D* texture) {
    const auto found = _tiles.find(key);
    if (texture == nullptr && !hasShownTile()) {
        // A picture whose first tiles fail shows nothing, no mark either.
        _placeholder.remove();
    }
    // The entry may have been let go meanwhile. If it was then asked for again, two answers can
    // carry the same key; the first fills the entry and the second stops here. A failed tile keeps
    // its entry without a sprite.
    if (found == _tiles.end() || found->second.sprite != nullptr || texture == nullptr) {
        return;
    }
    engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
    const std::size_t level = levelOfKey(key);
    const TileExtent extent = _description->tileExtent(level, columnOfKey(key), rowOfKey(key));
    const engine::Size& size = sprite->getContentSize();
    // Guards the divisions below; written as a negation so that a size that is not a number is
    // turned away as well.
    if (!(size.width > 0.0f) || !(size.height > 0.0f)) {
        return;
    }
    // Each tile is stretched over its exact place, so that neighbours meet without a seam
    // whatever the rounding of its pixel size.
    sprite->setAnchorPoint({0.0f, 0.0f});
    // With the anchor at the lower left, y is that of the tile's bottom edge: in a 1000 x 600
    // picture, the 256 x 256 tile at (256, 0) goes to (-244, 300 - 0 - 256) = (-244, 44).
    sprite->setPosition(static_cast<float>(extent.x - _description->width * 0.5),
                        static_cast<float>(_description->height * 0.5 - extent.y - extent.height));
    sprite->setScaleX(static_cast<float>(extent.width / size.width));
    sprite->setScaleY(static_cast<float>(extent.height / size.height));
    // Stored before releaseUnneeded runs, so that this tile already counts as covering the coarser
    // ones beneath it.
    found->second.sprite = sprite;
    if (_tileObserver) {
        _tileObserver(level, columnOfKey(key), rowOfKey(key), true);
    }
    // Finer levels draw above coarser ones.
    addChild(sprite, static_cast<int>(_description->overviewLevel() - level));
    _placeholder.remove();
    releaseUnneeded();
}

// [SECTION] Letting tiles go ------------------------------------------------------------------------

bool Pyramid::isCoveredByWanted(const TileExtent& extent) const {
    // Only the part of the tile inside the view has to be covered. A tile over 0 to 1024 on both
    // axes, with the view at (900, 100) of 400 x 300, leaves a piece of 124 x 300 at (900, 100).
    const double x0 = std::max(extent.x, _view.x);
    const double y0 = std::max(extent.y, _view.y);
    const double x1 = std::min(extent.x + extent.width, _view.x + _view.width);
    const double y1 = std::min(extent.y + extent.height, _view.y + _view.height);
    if (x0 >= x1 || y0 >= y1) {
        return true;  // out of view: nothing of it is needed
    }
    const TileRange covering =
        tilesMeeting(*_description, _wanted.level, PixelRect{x0, y0, x1 - x0, y1 - y0});
    for (int row = covering.row0; row < covering.row1; ++row) {
        for (int column = covering.column0; column < covering.column1; ++column) {
            // One missing tile is enough to keep the coarser one, or a hole would show until it
            // arrives.
            if (!hasArrivedTile(_wanted.level, column, row)) {
                return false;
            }
        }
    }
    return true;
}

void Pyramid::releaseUnneeded() {
    const std::size_t overviewLevel = _description->overviewLevel();
    // Tiles given up while on their way: their transfers are looked at again at the end of the
    // frame, so one the view has left does not hold a connection to its end.
    bool onTheWay = false;
    for (auto it = _tiles.begin(); it != _tiles.end();) {
        const std::size_t level = levelOfKey(it->first);
        const int column = columnOfKey(it->first);
        const int row = rowOfKey(it->first);
        bool keep = false;
        // Tiles of the two current ranges stay whether or not they have arrived. Tiles of other
        // levels stay only if they have arrived and still fill a gap; those still on their way are
        // given up.
        if (level == _wanted.level && _wanted.contains(column, row)) {
            keep = true;
        } else if (level == overviewLevel && _overview.contains(column, row)) {
            keep = true;
        } else if (it->second.sprite != nullptr) {
            keep = !isCoveredByWanted(_description->tileExtent(level, column, row));
        }
        engine::Sprite* sprite = it->second.sprite;
        if (keep && sprite != nullptr && level == overviewLevel) {
            // Kept for the next pan, but not drawn where the wanted level covers it: every layer
            // drawn under the others costs the whole window's pixels again.
            const bool shown =
                level == _wanted.level || !isCoveredByWanted(_description->tileExtent(level, column, row));
            if (sprite->isVisible() != shown) {
                sprite->setVisible(shown);
            }
        }
        if (keep) {
            ++it;
        } else {
            // The flag is set before the entry is erased, since the entry holds this side's only
            // pointer to it.
            it->second.unwanted->store(true);
            if (it->second.sprite != nullptr) {
                removeChild(it->second.sprite);
            } else {
                onTheWay = true;
            }
            // Erasing gives the next entry; stepping the erased iterator forward would be invalid.
            it = _tiles.erase(it);
        }
    }
    if (onTheWay && _ownerScene->isRemote) {
        reviewPicturesSoon();
    }
}

bool Pyramid::hasArrivedTile(std::size_t level, int column, int row) const {
    const auto found = _tiles.find(tileKey(level, column, row));
    return found != _tiles.end() && found->second.sprite != nullptr;
}

std::size_t Pyramid::arrivedTileCount() const {
    std::size_t count = 0;
    for (const auto& entry : _tiles) {
        count += entry.second.sprite != nullptr ? 1 : 0;
    }
    return count;
}

// [SECTION] Factory ---------------------------------------------------------------------------------

void createPyramidWidget(const rapidjson::Value& object, WidgetContext& context) {
    DocumentReport* report = context.report();
    if (!hasRequiredMembers(object, "pyramid",
                            {{"source", JsonType::String}, {"x", JsonType::Number}, {"y", JsonType::Number}},
                            report)) {
        return;
    }
    reportUnknownWidgetMembers(object, {"source"}, report);
    // hasRequiredMembers has established that "source" is there, so the pointer is not null.
    const rapidjson::Value& sourceValue = *findMember(object, "source");
    std::optional<std::string> source = context.resourcePath(sourceValue, "pyramid");
    if (!source) {
        return;
    }
    // In this mode no widget is made: the properties are checked and a local description is judged
    // by localPyramidProblem instead.
    if (context.readsOnly()) {
        reportWidgetProperties(object, report);
        // A description on a server is judged when it arrives.
        if (report != nullptr && !context.isRemote()) {
            const std::string problem = localPyramidProblem(*source);
            if (!problem.empty()) {
                report->skipped(&sourceValue,
                                "pyramid \"" + stringOf(sourceValue) + "\" is refused: " + problem);
            }
        }
        return;
    }
    Pyramid* widget = Pyramid::create(std::move(*source));
    // Set before the properties are applied, because a local description is refused while the
    // widget is being attached. With a report the refusal goes there and is not printed too.
    widget->setSaysRefusals(report == nullptr);
    applyWidgetProperties(widget, object, context.scene(), report);
    // A description read from the data folder is read as the widget is attached.
    if (report != nullptr && !widget->problem().empty()) {
        report->skipped(&sourceValue,
                        "pyramid \"" + stringOf(sourceValue) + "\" is refused: " + widget->problem());
    }
}

}  // namespace velnorzui::widgets
