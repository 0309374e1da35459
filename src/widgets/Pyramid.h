#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/math/Rect.h"
#include "engine/scene/Sprite.h"
#include "navigation/ZUINode.h"
#include "rapidjson/document.h"
#include "widgets/PicturePlaceholder.h"
#include "widgets/PyramidDescription.h"
#include "widgets/PyramidView.h"

namespace velnorzui {
class WidgetContext;
}

namespace velnorzui::widgets {

// A deep-zoom picture of any size: a standard pyramid of tiles (see PyramidDescription) of which
// only what the view needs is loaded. The widget is centred on its origin, like an image, and is
// the picture's full-resolution pixels in size (times its scale), one canvas unit per pixel.
//
// Once its description has come (read from the data folder, or fetched on a remote screen), the
// widget first loads the coarsest level's tiles in view; then, as the view moves, the tiles in view
// of the level nearest the zoom. Tiles of other levels stay while they are in view and the wanted
// level has not yet covered their place, coarser ones drawn below finer ones; tiles that leave the
// view, or are covered, are let go, and tiles on their way that are no longer wanted are not
// fetched. All work follows the view: the tiles met by it, never the picture's size.
//
// A description that is refused (see readPyramidDescription), or whose tiles would lie outside
// http/https on a remote screen or outside the data folder on a local one, shows nothing and loads
// nothing; `problem` says why.
class Pyramid : public ZUINode {
  public:
    // `source`: on a remote screen a URL, otherwise a resource name inside the data folder.
    static Pyramid* create(std::string source);
    ~Pyramid() override;

    // Starts reading the description.
    void onAttached() override;
    void onViewChanged(float zoom) override;
    // The picture's rectangle in the widget's space once the description is known.
    engine::Rect getDrawBounds() const override;

    // Whether a refusal is said on the error output (the program's way); a caller that reports
    // refusals itself, such as the document checker, turns it off before attaching.
    void setSaysRefusals(bool says) { _saysRefusals = says; }

    // Takes the description text as if it had been read from the source. Main thread.
    void takeDescription(const std::string& text);

    const PyramidDescription* description() const { return _description ? &*_description : nullptr; }
    const std::string& problem() const { return _problem; }
    const std::string& source() const { return _source; }
    // Tiles held: arrived, or on their way.
    std::size_t heldTileCount() const { return _tiles.size(); }
    std::size_t arrivedTileCount() const;
    // The level the zoom calls for, as of the latest view change.
    std::size_t wantedLevel() const { return _wanted.level; }
    // Whether the tile is held and has arrived.
    bool hasArrivedTile(std::size_t level, int column, int row) const;

    // Told of every tile asked for (`arrived` false: it is being fetched or read) and of every
    // tile that arrived while still wanted, for measurements. Main thread.
    using TileObserver = std::function<void(std::size_t level, int column, int row, bool arrived)>;
    void setTileObserver(TileObserver observer) { _tileObserver = std::move(observer); }

    // Whether the mark of a picture on its way is shown, and the layer that draws it.
    const PicturePlaceholder& placeholder() const { return _placeholder; }

  protected:
    explicit Pyramid(std::string source) : _source(std::move(source)) {}

  private:
    bool hasShownTile() const;
    struct Tile {
        engine::Sprite* sprite = nullptr;
        // Read by the transfer to stop a fetch nobody wants any more.
        std::shared_ptr<std::atomic<bool>> unwanted;
    };

    static std::uint64_t tileKey(std::size_t level, int column, int row);
    static std::size_t levelOfKey(std::uint64_t key);
    static int columnOfKey(std::uint64_t key);
    static int rowOfKey(std::uint64_t key);

    void loadDescription();
    // Where tile names go on, judged for this screen; false (with `_problem`) when they may not.
    bool acceptTileBase();
    void refuse(std::string problem);
    // The view's rectangle in picture pixels, and the window pixels per picture pixel.
    PixelRect viewInPixels() const;
    double windowPixelsPerPixel(float zoom) const;
    void updateTiles(float zoom, bool force);
    void requestRange(const TileRange& range);
    void requestTile(std::size_t level, int column, int row);
    void tileArrived(std::uint64_t key, engine::Texture2D* texture);
    // Lets go of the tiles the view no longer needs.
    void releaseUnneeded();
    bool isCoveredByWanted(const TileExtent& extent) const;
    void dropTile(std::unordered_map<std::uint64_t, Tile>::iterator tile);

    std::string _source;
    // On a local screen, what turns a resource name into the full path its texture is cached by.
    std::string _fileRoot;
    bool _loadingStarted = false;
    bool _saysRefusals = true;
    std::optional<PyramidDescription> _description;
    std::string _problem;
    std::unordered_map<std::uint64_t, Tile> _tiles;
    // The picture's place, from its description until its first tiles are here.
    PicturePlaceholder _placeholder;
    // As of the latest update: the view, the wanted level's tiles in it and the overview's.
    PixelRect _view;
    TileRange _wanted;
    TileRange _overview;
    bool _hasRanges = false;
    TileObserver _tileObserver;
};

// The factory registered under "pyramid": requires a string "source" (the description's URL, or
// its path in the data folder) and numeric "x" and "y".
void createPyramidWidget(const rapidjson::Value& object, WidgetContext& context);

// Why the pyramid whose description is the data folder's file `source` would be refused, as the
// widget judges it when attached to a screen read from a file; empty when it would not.
std::string localPyramidProblem(const std::string& source);

}  // namespace velnorzui::widgets
