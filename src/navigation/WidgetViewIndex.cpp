#include "navigation/WidgetViewIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "navigation/ZUINode.h"

namespace velnorzui {

using engine::Rect;

namespace {

// About this many widgets share a cell of an evenly filled canvas.
constexpr float kWidgetsPerCell = 4.0f;
// A widget covering more cells than this is checked on every view step instead of sitting in
// the grid.
constexpr long kMaximumCellsPerWidget = 256;
// The grid never has more cells across than this along the widgets' extent.
constexpr float kMaximumCellsAcross = 65536.0f;
// Cell coordinates stay well inside int.
constexpr float kCellCoordinateLimit = 1.0e9f;
// A zoom this close to a boundary (relative) may fall either way in the widget's own float
// arithmetic, so the widget is told of every zoom change there.
constexpr float kBoundaryBand = 1.0e-5f;
constexpr float kSmallestBoundaryBand = 1.0e-7f;

bool isFiniteRect(const Rect& rect) {
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width) &&
           std::isfinite(rect.size.height);
}

Rect nearRegionOf(const Rect& shown) {
    const float width = shown.size.width;
    const float height = shown.size.height;
    return {shown.origin.x - width, shown.origin.y - height, width * 3.0f, height * 3.0f};
}

// The view as detail needs it: what is shown, and a little around it so that a short pan does not
// reveal a gap before a finer level arrives.
constexpr float kInViewMargin = 0.125f;

Rect inViewRegionOf(const Rect& shown) {
    const float width = shown.size.width;
    const float height = shown.size.height;
    return {shown.origin.x - width * kInViewMargin, shown.origin.y - height * kInViewMargin,
            width * (1.0f + 2.0f * kInViewMargin), height * (1.0f + 2.0f * kInViewMargin)};
}

Rect intersection(const Rect& a, const Rect& b) {
    const float minX = std::max(a.getMinX(), b.getMinX());
    const float minY = std::max(a.getMinY(), b.getMinY());
    const float maxX = std::min(a.getMaxX(), b.getMaxX());
    const float maxY = std::min(a.getMaxY(), b.getMaxY());
    return {minX, minY, std::max(0.0f, maxX - minX), std::max(0.0f, maxY - minY)};
}

// The bounds a widget counts with: what it draws, and its origin, so that a widget whose images
// have not arrived yet is placed by where they will be centred.
Rect widgetBounds(const ZUINode& widget) {
    const engine::Vec2& origin = widget.getPosition();
    Rect bounds(origin.x, origin.y, 0.0f, 0.0f);
    if (widget.hasDrawableContent()) {
        bounds = bounds.unionWithRect(widget.getSubtreeBoundsInParent());
    }
    return bounds;
}

}  // namespace

// [SECTION] Registration ------------------------------------------------------------------------------

void WidgetViewIndex::add(ZUINode* widget) {
    widget->_viewSlot = _slots.size();
    widget->_nearView = false;
    widget->_inView = false;
    Slot slot;
    slot.widget = widget;
    _slots.push_back(slot);
}

void WidgetViewIndex::contentChanged(ZUINode* widget) {
    const std::size_t slot = widget->_viewSlot;
    if (slot >= _firstNewSlot || _slots[slot].widget != widget) {
        return;  // not met yet: its bounds are taken when it is
    }
    if (!_slots[slot].changed) {
        _slots[slot].changed = true;
        _changedSlots.push_back(slot);
    }
}

// [SECTION] Frame step --------------------------------------------------------------------------------

void WidgetViewIndex::update(const Rect& shownView, float zoom, ViewChange change) {
    const Rect previous = _nearRegion;
    const bool hadRegion = _hasNearRegion;
    const Rect previousShown = _shownView;
    const Rect current = nearRegionOf(shownView);
    _nearRegion = current;
    _hasNearRegion = isFiniteRect(current);
    _shownView = shownView;
    ++_batchStamp;
    _batch.clear();

    const bool regionMoved = !hadRegion || previous != current;
    if (_hasNearRegion && regionMoved) {
        scanRegionChange(hadRegion ? previous : Rect(), current);
    }
    // Which near widgets are in view changes only with the view, or with widgets met or changed.
    const bool widgetsChanged = hasPendingWork();
    refreshChangedSlots();
    meetNewWidgets();
    if (widgetsChanged ||
        (regionMoved &&
         (!hadRegion || !inViewRegionOf(previousShown).intersectsRect(inViewRegionOf(shownView))))) {
        updateInView(shownView);
    } else if (regionMoved) {
        updateInViewAlongEdges(previousShown, shownView);
    }

    const bool zoomChanged = !_hasZoom || zoom != _zoom;
    _zoom = zoom;
    _hasZoom = true;
    queueNearWidgetsConcerned(zoom, zoomChanged, change == ViewChange::Moved);
    if (change == ViewChange::Moved) {
        for (const std::size_t slot : _everyChangeSlots) {
            queue(slot);
        }
    }
    if (_batch.empty()) {
        return;
    }
    std::sort(_batch.begin(), _batch.end());
    // Widgets told may add widgets or report changes; both wait for the next update. The batch is
    // swapped out so that such calls cannot disturb the loop.
    std::vector<std::size_t> batch;
    batch.swap(_batch);
    for (const std::size_t slot : batch) {
        ZUINode* widget = _slots[slot].widget;
        tellViewChanged(widget, zoom);
        resetZoomRange(slot, zoom);
    }
    batch.clear();
    if (_batch.empty()) {
        _batch.swap(batch);  // keep the storage for the next frame
    }
}

void WidgetViewIndex::queueNearWidgetsConcerned(float zoom, bool zoomChanged, bool moved) {
    const bool zoomLeftWindow = zoomChanged && (zoom <= _nearZoomLow || zoom >= _nearZoomHigh);
    if (!zoomLeftWindow && !(moved && _followingNearCount > 0)) {
        return;  // no near widget is concerned: none is looked at
    }
    if (zoomLeftWindow) {
        // Taken anew from the widgets that keep their range; those told fold theirs in as they
        // take it (resetZoomRange).
        _nearZoomLow = -std::numeric_limits<float>::infinity();
        _nearZoomHigh = std::numeric_limits<float>::infinity();
    }
    for (const std::size_t slot : _nearSlots) {
        const Slot& entry = _slots[slot];
        const bool leftRange =
            zoomChanged && !entry.everyChange && (zoom <= entry.stableLow || zoom >= entry.stableHigh);
        if ((moved && entry.followsViewWhileNear) || leftRange) {
            queue(slot);
        } else if (zoomLeftWindow) {
            narrowZoomWindowTo(entry);
        }
    }
}

void WidgetViewIndex::narrowZoomWindowTo(const Slot& entry) {
    if (entry.everyChange) {
        return;
    }
    _nearZoomLow = std::max(_nearZoomLow, entry.stableLow);
    _nearZoomHigh = std::min(_nearZoomHigh, entry.stableHigh);
}

void WidgetViewIndex::queue(std::size_t slot) {
    Slot& entry = _slots[slot];
    if (entry.batchStamp != _batchStamp) {
        entry.batchStamp = _batchStamp;
        _batch.push_back(slot);
    }
}

void WidgetViewIndex::meetNewWidgets() {
    if (_firstNewSlot == _slots.size()) {
        return;
    }
    const std::size_t first = _firstNewSlot;
    _firstNewSlot = _slots.size();
    for (std::size_t slot = first; slot < _slots.size(); ++slot) {
        Slot& entry = _slots[slot];
        entry.everyChange = entry.widget->_viewNotifications == ZUINode::ViewNotifications::EveryChange ||
                            static_cast<bool>(entry.widget->_viewChangedCallback);
        if (entry.everyChange) {
            _everyChangeSlots.push_back(slot);
        }
        takeBounds(slot);
    }
    // The grid is laid out anew whenever the widgets have doubled, so building a screen widget by
    // widget costs a constant per widget.
    if (_cellSize <= 0.0f || _slots.size() > 2 * _slotsAtGridBuild) {
        rebuildGrid();
    } else {
        for (std::size_t slot = first; slot < _slots.size(); ++slot) {
            insertIntoGrid(slot);
        }
    }
    // Each widget learns where it stands once, near the view or away from it.
    for (std::size_t slot = first; slot < _slots.size(); ++slot) {
        updateNearness(slot);
        if (!_slots[slot].everyChange) {
            queue(slot);
        }
    }
}

void WidgetViewIndex::refreshChangedSlots() {
    if (_changedSlots.empty()) {
        return;
    }
    std::vector<std::size_t> changed;
    changed.swap(_changedSlots);
    for (const std::size_t slot : changed) {
        _slots[slot].changed = false;
        removeFromGrid(slot);
        takeBounds(slot);
        insertIntoGrid(slot);
        updateNearness(slot);
        if (_slots[slot].near && !_slots[slot].everyChange) {
            queue(slot);
        }
    }
    changed.clear();
    if (_changedSlots.empty()) {
        _changedSlots.swap(changed);
    }
}

// [SECTION] Nearness ----------------------------------------------------------------------------------

void WidgetViewIndex::updateInView(const Rect& shownView) {
    if (!_hasNearRegion) {
        return;
    }
    const Rect region = inViewRegionOf(shownView);
    for (const std::size_t slot : _nearSlots) {
        updateInViewOf(slot, region);
    }
}

void WidgetViewIndex::updateInViewAlongEdges(const Rect& previousShown, const Rect& shownView) {
    if (!_hasNearRegion) {
        return;
    }
    const Rect region = inViewRegionOf(shownView);
    for (const std::size_t slot : _largeSlots) {
        updateInViewOf(slot, region);
    }
    if (_cellSize <= 0.0f) {
        return;
    }
    ++_visitStamp;
    visitCellsAlongEdges(inViewRegionOf(previousShown), region,
                         [&](std::size_t slot) { updateInViewOf(slot, region); });
}

void WidgetViewIndex::updateInViewOf(std::size_t slot, const Rect& region) {
    Slot& entry = _slots[slot];
    const bool inView = entry.near && entry.bounds.intersectsRect(region);
    if (inView != entry.inView) {
        entry.inView = inView;
        entry.widget->_inView = inView;
        if (entry.widget->_waitsForView && !entry.everyChange) {
            queue(slot);
        }
    }
}

bool WidgetViewIndex::updateNearness(std::size_t slot) {
    Slot& entry = _slots[slot];
    const bool near = _hasNearRegion && entry.bounds.intersectsRect(_nearRegion);
    const bool wasNear = entry.near;
    if (near != wasNear) {
        setNear(slot, near);
    }
    return near && !wasNear;
}

void WidgetViewIndex::setNear(std::size_t slot, bool near) {
    Slot& entry = _slots[slot];
    entry.near = near;
    entry.widget->_nearView = near;
    _followingNearCount += entry.followsViewWhileNear ? (near ? 1 : -1) : 0;
    if (near) {
        entry.nearPosition = _nearSlots.size();
        _nearSlots.push_back(slot);
        narrowZoomWindowTo(entry);
        if (!entry.everyChange) {
            queue(slot);
        }
        return;
    }
    entry.inView = false;
    entry.widget->_inView = false;
    const std::size_t last = _nearSlots.back();
    _nearSlots[entry.nearPosition] = last;
    _slots[last].nearPosition = entry.nearPosition;
    _nearSlots.pop_back();
    // Going away is news too: a widget may let go of what only the view needs.
    if (!entry.everyChange) {
        queue(slot);
    }
}

// Only cells along the edges of the two regions can hold widgets whose nearness changed: a cell
// inside both holds widgets that meet both. Cells are looked up one by one unless the regions span
// more cells than are occupied, in which case the occupied ones are walked.
void WidgetViewIndex::scanRegionChange(const Rect& previous, const Rect& current) {
    ++_visitStamp;
    for (const std::size_t slot : _largeSlots) {
        updateNearness(slot);
    }
    if (_cellSize <= 0.0f) {
        return;
    }
    const bool overlapping = previous.size.width > 0.0f && previous.intersectsRect(current);
    if (!overlapping) {
        // Everything near may have left; everything in the new region may have come.
        const std::vector<std::size_t> wereNear = _nearSlots;
        for (const std::size_t slot : wereNear) {
            if (!_slots[slot].large) {
                _slots[slot].visitStamp = _visitStamp;
                updateNearness(slot);
            }
        }
    }
    visitCellsAlongEdges(overlapping ? previous : Rect(), current,
                         [this](std::size_t slot) { updateNearness(slot); });
}

template <typename Visit>
void WidgetViewIndex::visitCellsAlongEdges(const Rect& previous, const Rect& current, Visit&& visit) {
    const bool overlapping = previous.size.width > 0.0f && previous.intersectsRect(current);
    const Rect span = overlapping ? previous.unionWithRect(current) : current;
    const int x0 = cellCoordinate(span.getMinX());
    const int x1 = cellCoordinate(span.getMaxX());
    const int y0 = cellCoordinate(span.getMinY());
    const int y1 = cellCoordinate(span.getMaxY());
    // Cells wholly inside both regions, one cell in from the edge against rounding.
    int innerX0 = 1, innerX1 = 0, innerY0 = 1, innerY1 = 0;
    if (overlapping) {
        const Rect inner = intersection(previous, current);
        innerX0 = cellCoordinate(inner.getMinX()) + 2;
        innerX1 = cellCoordinate(inner.getMaxX()) - 2;
        innerY0 = cellCoordinate(inner.getMinY()) + 2;
        innerY1 = cellCoordinate(inner.getMaxY()) - 2;
    }
    auto isInner = [&](int x, int y) { return x >= innerX0 && x <= innerX1 && y >= innerY0 && y <= innerY1; };
    auto visitCell = [&](const std::vector<std::size_t>& slots) {
        for (const std::size_t slot : slots) {
            Slot& entry = _slots[slot];
            if (entry.visitStamp != _visitStamp) {
                entry.visitStamp = _visitStamp;
                visit(slot);
            }
        }
    };

    const double cellsInSpan = (static_cast<double>(x1) - x0 + 1.0) * (static_cast<double>(y1) - y0 + 1.0);
    if (cellsInSpan > static_cast<double>(_cells.size())) {
        for (const auto& [key, slots] : _cells) {
            const int x = static_cast<int>(key >> 32);
            const int y = static_cast<int>(static_cast<std::uint32_t>(key & 0xffffffffu));
            if (x >= x0 && x <= x1 && y >= y0 && y <= y1 && !isInner(x, y)) {
                visitCell(slots);
            }
        }
        return;
    }
    for (int y = y0; y <= y1; ++y) {
        const bool innerRow = y >= innerY0 && y <= innerY1;
        for (int x = x0; x <= x1; ++x) {
            if (innerRow && x == innerX0 && innerX0 <= innerX1) {
                x = innerX1;  // skip the inner run of this row
                continue;
            }
            const auto found = _cells.find(cellKey(x, y));
            if (found != _cells.end()) {
                visitCell(found->second);
            }
        }
    }
}

// [SECTION] Zoom ranges -------------------------------------------------------------------------------

void WidgetViewIndex::resetZoomRange(std::size_t slot, float zoom) {
    Slot& entry = _slots[slot];
    float low = -std::numeric_limits<float>::infinity();
    float high = std::numeric_limits<float>::infinity();
    for (const float boundary : entry.widget->zoomBoundaries()) {
        const float band = std::max(std::fabs(boundary) * kBoundaryBand, kSmallestBoundaryBand);
        if (zoom >= boundary - band && zoom <= boundary + band) {
            low = zoom;  // any change of zoom tells the widget again
            high = zoom;
            break;
        }
        if (boundary + band < zoom) {
            low = boundary + band;
        } else {
            high = boundary - band;
            break;
        }
    }
    entry.stableLow = low;
    entry.stableHigh = high;
    if (entry.near) {
        narrowZoomWindowTo(entry);
    }
}

// [SECTION] Grid --------------------------------------------------------------------------------------

std::int64_t WidgetViewIndex::cellKey(int x, int y) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(x)) << 32) |
                                     static_cast<std::uint32_t>(y));
}

int WidgetViewIndex::cellCoordinate(float canvas) const {
    const float cell = std::floor(canvas / _cellSize);
    if (!(cell > -kCellCoordinateLimit)) {
        return -static_cast<int>(kCellCoordinateLimit);
    }
    if (!(cell < kCellCoordinateLimit)) {
        return static_cast<int>(kCellCoordinateLimit);
    }
    return static_cast<int>(cell);
}

void WidgetViewIndex::takeBounds(std::size_t slot) {
    Slot& entry = _slots[slot];
    entry.bounds = widgetBounds(*entry.widget);
    const bool follows = !entry.everyChange && !entry.widget->declaresZoomBoundaries();
    if (entry.near && follows != entry.followsViewWhileNear) {
        _followingNearCount += follows ? 1 : -1;
    }
    entry.followsViewWhileNear = follows;
}

void WidgetViewIndex::chooseCellSize() {
    float minX = std::numeric_limits<float>::infinity();
    float minY = minX;
    float maxX = -minX;
    float maxY = -minX;
    float count = 0.0f;
    for (const Slot& entry : _slots) {
        if (!isFiniteRect(entry.bounds)) {
            continue;
        }
        minX = std::min(minX, entry.bounds.getMidX());
        maxX = std::max(maxX, entry.bounds.getMidX());
        minY = std::min(minY, entry.bounds.getMidY());
        maxY = std::max(maxY, entry.bounds.getMidY());
        count += 1.0f;
    }
    const float width = count > 0.0f ? maxX - minX : 0.0f;
    const float height = count > 0.0f ? maxY - minY : 0.0f;
    float size = 0.0f;
    if (width > 0.0f && height > 0.0f) {
        size = std::sqrt(width * height * kWidgetsPerCell / count);
    } else if (width > 0.0f || height > 0.0f) {
        size = std::max(width, height) * kWidgetsPerCell / count;
    }
    const float smallest = std::max(width, height) / kMaximumCellsAcross;
    size = std::max(size, smallest);
    if (!(size > 0.0f) || !std::isfinite(size)) {
        // All widgets at one place: any size does; one near region's width keeps lookups few.
        size = _hasNearRegion && _nearRegion.size.width > 0.0f ? _nearRegion.size.width : 1024.0f;
    }
    _cellSize = size;
}

void WidgetViewIndex::rebuildGrid() {
    _cells.clear();
    _largeSlots.clear();
    for (Slot& entry : _slots) {
        entry.inGrid = false;
        entry.large = false;
    }
    chooseCellSize();
    _slotsAtGridBuild = _slots.size();
    for (std::size_t slot = 0; slot < _slots.size(); ++slot) {
        insertIntoGrid(slot);
    }
}

void WidgetViewIndex::insertIntoGrid(std::size_t slot) {
    Slot& entry = _slots[slot];
    const Rect& bounds = entry.bounds;
    if (!isFiniteRect(bounds)) {
        entry.large = true;
        _largeSlots.push_back(slot);
        return;
    }
    entry.cellX0 = cellCoordinate(bounds.getMinX());
    entry.cellX1 = cellCoordinate(bounds.getMaxX());
    entry.cellY0 = cellCoordinate(bounds.getMinY());
    entry.cellY1 = cellCoordinate(bounds.getMaxY());
    const long cells = (static_cast<long>(entry.cellX1) - entry.cellX0 + 1) *
                       (static_cast<long>(entry.cellY1) - entry.cellY0 + 1);
    if (cells > kMaximumCellsPerWidget) {
        entry.large = true;
        _largeSlots.push_back(slot);
        return;
    }
    entry.inGrid = true;
    for (int y = entry.cellY0; y <= entry.cellY1; ++y) {
        for (int x = entry.cellX0; x <= entry.cellX1; ++x) {
            _cells[cellKey(x, y)].push_back(slot);
        }
    }
}

void WidgetViewIndex::removeFromGrid(std::size_t slot) {
    Slot& entry = _slots[slot];
    if (entry.large) {
        _largeSlots.erase(std::remove(_largeSlots.begin(), _largeSlots.end(), slot), _largeSlots.end());
        entry.large = false;
        return;
    }
    if (!entry.inGrid) {
        return;
    }
    entry.inGrid = false;
    for (int y = entry.cellY0; y <= entry.cellY1; ++y) {
        for (int x = entry.cellX0; x <= entry.cellX1; ++x) {
            const auto found = _cells.find(cellKey(x, y));
            if (found == _cells.end()) {
                continue;
            }
            std::vector<std::size_t>& slots = found->second;
            slots.erase(std::remove(slots.begin(), slots.end(), slot), slots.end());
            if (slots.empty()) {
                _cells.erase(found);
            }
        }
    }
}

}  // namespace velnorzui
