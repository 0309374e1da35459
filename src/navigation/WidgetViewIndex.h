#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <vector>

#include "engine/math/Rect.h"

namespace velnorzui {

class ZUINode;

// Decides which of a scene's widgets hear of a view change, so that the cost of a pan or zoom
// follows what changes near the view rather than the size of the document. The scene owns it; it
// keeps plain pointers to the registered widgets (which the content layer owns).
//
// A widget is near the view when its canvas bounds (what it draws, and its origin) meet the near
// region: the shown canvas rectangle grown by its own width on the left and right and by its
// height below and above. Bounds sit in a uniform grid of canvas cells, so a view step only looks
// at the cells along the edges of the old and the new region; cells inside both hold widgets that
// stay near. A widget is told once when the index first meets it (near or away), then whenever it
// comes near or goes away; a near widget also when
// the zoom leaves the range in which none of its zoom boundaries lies, or, if it waits for the view,
// it comes into the view (grown by an eighth of it on each side) or leaves it. A near widget that
// declares no zoom boundaries is told of every view change while it is near, and widgets that
// hear every change are told of every view change wherever they are.
//
// A view step costs what changes near the view, not what is near it: nearness and being in view
// are looked at along the edges of the regions only, and the near widgets as a whole are looked
// at only when the zoom leaves the range that all their zoom ranges share, or when one that
// follows the view is near.
//
// Everything here runs on the main thread; notifications go out after the index is up to date,
// in registration order, so a widget may report changes (or add widgets) while it is told.
class WidgetViewIndex {
  public:
    WidgetViewIndex() = default;
    WidgetViewIndex(const WidgetViewIndex&) = delete;
    WidgetViewIndex& operator=(const WidgetViewIndex&) = delete;

    // The widget was appended to the scene's widget list; it is met at the next `update`.
    void add(ZUINode* widget);
    // The widget's bounds or zoom boundaries changed.
    void contentChanged(ZUINode* widget);
    // True when an `update` without a view change would still have work: widgets not met yet or
    // changed since.
    bool hasPendingWork() const { return _firstNewSlot < _slots.size() || !_changedSlots.empty(); }

    enum class ViewChange { Moved, Unchanged };
    // Brings the index up to date with the shown canvas rectangle and zoom and tells the widgets
    // concerned: those met for the first time, those that came near or went away, near ones whose zoom range
    // was left, changed near ones, and (only when the view moved) near ones without zoom boundaries
    // and every widget that hears every change.
    void update(const engine::Rect& shownView, float zoom, ViewChange change);

    std::size_t nearCount() const { return _nearSlots.size(); }
    // Calls `visit(widget, registrationIndex)` for each widget near the view, in no particular
    // order, as of the latest `update`.
    template <typename Visit>
    void forEachNearWidget(Visit&& visit) const {
        for (const std::size_t slot : _nearSlots) {
            visit(_slots[slot].widget, slot);
        }
    }

  private:
    struct Slot {
        ZUINode* widget = nullptr;
        engine::Rect bounds;
        // Cells the bounds cover (inclusive); `inGrid` false for widgets kept in `_largeSlots`.
        int cellX0 = 0, cellY0 = 0, cellX1 = -1, cellY1 = -1;
        bool inGrid = false;
        bool large = false;
        bool everyChange = false;
        // Near, it is told of every view change: it declares no zoom boundaries.
        bool followsViewWhileNear = false;
        // Copies of the widget's own flags, so a view step reads only the slots.
        bool near = false;
        bool inView = false;
        // Listed in `_changedSlots`, so a widget that changes many times between frames is
        // listed once without searching the list.
        bool changed = false;
        // Zooms at or beyond which the widget must be told again (open range between them).
        float stableLow = 0.0f;
        float stableHigh = 0.0f;
        std::size_t nearPosition = 0;
        std::uint32_t visitStamp = 0;
        std::uint32_t batchStamp = 0;
    };

    void meetNewWidgets();
    void refreshChangedSlots();
    void rebuildGrid();
    void chooseCellSize();
    void insertIntoGrid(std::size_t slot);
    void removeFromGrid(std::size_t slot);
    void takeBounds(std::size_t slot);
    // Sets the slot's nearness from its bounds; true when the widget just came near.
    bool updateNearness(std::size_t slot);
    void setNear(std::size_t slot, bool near);
    void resetZoomRange(std::size_t slot, float zoom);
    void scanRegionChange(const engine::Rect& previous, const engine::Rect& current);
    // Which near widgets meet the view itself; only near ones can, so this costs what is near.
    void updateInView(const engine::Rect& shownView);
    // The same after the view alone moved: only widgets along the edges of the two in-view
    // regions can have changed.
    void updateInViewAlongEdges(const engine::Rect& previousShown, const engine::Rect& shownView);
    void updateInViewOf(std::size_t slot, const engine::Rect& region);
    // Calls `visit(slot)` once for each grid widget in a cell of the span of the two regions that
    // is not wholly inside both.
    template <typename Visit>
    void visitCellsAlongEdges(const engine::Rect& previous, const engine::Rect& current, Visit&& visit);
    // Near widgets whose zoom range `zoom` left, or (when `moved`) that follow the view, go into
    // the batch; once the zoom left the window, the window is taken anew.
    void queueNearWidgetsConcerned(float zoom, bool zoomChanged, bool moved);
    void narrowZoomWindowTo(const Slot& entry);
    void queue(std::size_t slot);

    int cellCoordinate(float canvas) const;
    static std::int64_t cellKey(int x, int y);

    std::vector<Slot> _slots;
    std::size_t _firstNewSlot = 0;
    std::vector<std::size_t> _changedSlots;
    std::vector<std::size_t> _nearSlots;
    std::vector<std::size_t> _largeSlots;
    std::vector<std::size_t> _everyChangeSlots;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> _cells;
    float _cellSize = 0.0f;
    std::size_t _slotsAtGridBuild = 0;

    engine::Rect _nearRegion;
    bool _hasNearRegion = false;
    engine::Rect _shownView;  // as of the latest update
    // Near widgets that follow the view (see Slot::followsViewWhileNear).
    std::size_t _followingNearCount = 0;
    // No near widget's zoom range ends inside this open window: a zoom change within it concerns
    // none of them, and no near widget is looked at. It may be narrower than need be (widgets
    // that went away), never wider.
    float _nearZoomLow = -std::numeric_limits<float>::infinity();
    float _nearZoomHigh = std::numeric_limits<float>::infinity();
    float _zoom = 0.0f;
    bool _hasZoom = false;

    std::uint32_t _visitStamp = 0;
    std::uint32_t _batchStamp = 0;
    std::vector<std::size_t> _batch;
};

}  // namespace velnorzui
