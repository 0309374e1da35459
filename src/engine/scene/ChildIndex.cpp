/*
 * Finds the children of a node that may touch an area without testing all of them. A uniform grid
 * over the children's joint bounds lists in each cell the children overlapping it, while children
 * that span many cells or have no finite bounds go to a separate list that every query tests.
 * Children are known by their position in the vector given to rebuild, so a change in that order
 * needs a new rebuild. Between rebuilds moveChild updates single children, and false from it means
 * the index was left as it was.
 */
#include "engine/scene/ChildIndex.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Node.h"

namespace engine {

namespace {
constexpr int kMaxCellsPerAxis = 256;
constexpr int kMaxCellsPerChild = 16;

bool isFiniteRect(const Rect& rect) {
    return std::isfinite(rect.origin.x) && std::isfinite(rect.origin.y) && std::isfinite(rect.size.width) &&
           std::isfinite(rect.size.height);
}
}  // namespace

void ChildIndex::rebuild(const std::vector<Node*>& children) {
    const auto count = static_cast<std::uint32_t>(children.size());
    _childBounds.assign(count, Rect::ZERO);
    _placement.assign(count, Placement::NONE);
    _seenInQuery.assign(count, 0);
    _queryNumber = 0;
    _large.clear();
    // Cells are emptied one by one rather than dropped, so they keep their memory for the next
    // filling.
    for (auto& cell : _cells) {
        cell.clear();
    }

    std::vector<std::uint32_t> indexed;
    indexed.reserve(count);
    bool haveBounds = false;
    for (std::uint32_t i = 0; i < count; ++i) {
        Node* child = children[i];
        // A child skipped here keeps the placement NONE and is in no list, so no query returns it.
        if (!child->isVisible() || !child->hasVisibleContent()) {
            continue;
        }
        const Rect bounds = child->getSubtreeBoundsInParent();
        _childBounds[i] = bounds;
        if (!isFiniteRect(bounds)) {
            _large.push_back(i);
            _placement[i] = Placement::LARGE;
            continue;
        }
        _bounds = haveBounds ? _bounds.unionWithRect(bounds) : bounds;
        haveBounds = true;
        indexed.push_back(i);
    }

    // Aims at about four children per cell: 1000 children give the root of 250, cut to 15, so 15
    // by 15 cells.
    const int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(indexed.size()) / 4.0)), 1,
                                kMaxCellsPerAxis);
    _columns = side;
    _rows = side;
    // A flat extent gets a cell size of 1, which avoids dividing by zero and puts everything in
    // the first column or row.
    _cellWidth = _bounds.size.width > 0.0f ? _bounds.size.width / static_cast<float>(_columns) : 1.0f;
    _cellHeight = _bounds.size.height > 0.0f ? _bounds.size.height / static_cast<float>(_rows) : 1.0f;
    _cells.resize(static_cast<std::size_t>(_columns * _rows));

    for (std::uint32_t i : indexed) {
        int firstColumn = 0;
        int lastColumn = 0;
        int firstRow = 0;
        int lastRow = 0;
        cellRange(_childBounds[i], firstColumn, lastColumn, firstRow, lastRow);
        // A child over 4 by 4 cells is still entered in each; one over 5 by 4 would need 20
        // entries and goes to the large list.
        if ((lastColumn - firstColumn + 1) * (lastRow - firstRow + 1) > kMaxCellsPerChild) {
            _large.push_back(i);
            _placement[i] = Placement::LARGE;
            continue;
        }
        _placement[i] = Placement::CELLS;
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = firstColumn; column <= lastColumn; ++column) {
                _cells[static_cast<std::size_t>(row * _columns + column)].push_back(i);
            }
        }
    }
}

bool ChildIndex::moveChild(std::uint32_t child, bool shown, const Rect& bounds, const Rect& parentBounds) {
    if (child >= _placement.size()) {
        return false;
    }
    const Rect old = _childBounds[child];
    const bool wasShown = _placement[child] != Placement::NONE;
    if (wasShown == shown && (!shown || old == bounds)) {
        return true;
    }
    auto strictlyInside = [](const Rect& inner, const Rect& outer) {
        return inner.getMinX() > outer.getMinX() && inner.getMaxX() < outer.getMaxX() &&
               inner.getMinY() > outer.getMinY() && inner.getMaxY() < outer.getMaxY();
    };
    auto inside = [](const Rect& inner, const Rect& outer) {
        return inner.getMinX() >= outer.getMinX() && inner.getMaxX() <= outer.getMaxX() &&
               inner.getMinY() >= outer.getMinY() && inner.getMaxY() <= outer.getMaxY();
    };
    // A child touching the edge of the parent's bounds may be what holds that edge in place, so
    // moving it could shrink them. With bounds from 0 to 100, a child at 10 to 20 may move to 90
    // to 100, but its next move is refused.
    if (_placement[child] == Placement::LARGE || (wasShown && !strictlyInside(old, parentBounds))) {
        return false;
    }
    int firstColumn = 0;
    int lastColumn = 0;
    int firstRow = 0;
    int lastRow = 0;
    if (shown) {
        // Only within the grid's own extent is the child found by its cells.
        if (!isFiniteRect(bounds) || !inside(bounds, parentBounds) || !inside(bounds, _bounds)) {
            return false;
        }
        cellRange(bounds, firstColumn, lastColumn, firstRow, lastRow);
        if ((lastColumn - firstColumn + 1) * (lastRow - firstRow + 1) > kMaxCellsPerChild) {
            return false;
        }
    }
    if (wasShown) {
        int oldFirstColumn = 0;
        int oldLastColumn = 0;
        int oldFirstRow = 0;
        int oldLastRow = 0;
        // Gives the same cells the child was entered in, because the grid's extent and cell size
        // change only in rebuild.
        cellRange(old, oldFirstColumn, oldLastColumn, oldFirstRow, oldLastRow);
        for (int row = oldFirstRow; row <= oldLastRow; ++row) {
            for (int column = oldFirstColumn; column <= oldLastColumn; ++column) {
                auto& cell = _cells[static_cast<std::size_t>(row * _columns + column)];
                cell.erase(std::remove(cell.begin(), cell.end(), child), cell.end());
            }
        }
    }
    _childBounds[child] = shown ? bounds : Rect::ZERO;
    _placement[child] = shown ? Placement::CELLS : Placement::NONE;
    if (shown) {
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = firstColumn; column <= lastColumn; ++column) {
                _cells[static_cast<std::size_t>(row * _columns + column)].push_back(child);
            }
        }
    }
    return true;
}

void ChildIndex::cellRange(const Rect& area, int& firstColumn, int& lastColumn, int& firstRow,
                           int& lastRow) const {
    auto cellOf = [](float value, float origin, float cellSize, int cellCount) {
        // Clamped while still a double, as converting an out of range value to int is undefined.
        // With four cells of size 10 from 0, a span from -5 to 40 gives -1 and 4, which become
        // cells 0 and 3.
        const double cell = std::floor((static_cast<double>(value) - origin) / cellSize);
        return static_cast<int>(std::clamp(cell, 0.0, static_cast<double>(cellCount - 1)));
    };
    firstColumn = cellOf(area.getMinX(), _bounds.getMinX(), _cellWidth, _columns);
    lastColumn = cellOf(area.getMaxX(), _bounds.getMinX(), _cellWidth, _columns);
    firstRow = cellOf(area.getMinY(), _bounds.getMinY(), _cellHeight, _rows);
    lastRow = cellOf(area.getMaxY(), _bounds.getMinY(), _cellHeight, _rows);
}

void ChildIndex::collect(std::uint32_t child, const Rect& area) {
    // A child listed in several cells is tested once per query; the stamp saves clearing a set of
    // flags each time.
    if (_seenInQuery[child] == _queryNumber) {
        return;
    }
    _seenInQuery[child] = _queryNumber;
    if (_childBounds[child].intersectsRect(area) || !isFiniteRect(_childBounds[child])) {
        _result.push_back(child);
    }
}

const std::vector<std::uint32_t>& ChildIndex::query(const Rect& area) {
    _result.clear();
    // Zero marks a child no query has seen, so when the counter wraps round the old stamps are
    // wiped and counting restarts at 1.
    if (++_queryNumber == 0) {
        std::fill(_seenInQuery.begin(), _seenInQuery.end(), 0);
        _queryNumber = 1;
    }
    // Without this test an area outside the grid would be clamped to its edge cells and search
    // them for nothing.
    if (area.intersectsRect(_bounds)) {
        int firstColumn = 0;
        int lastColumn = 0;
        int firstRow = 0;
        int lastRow = 0;
        cellRange(area, firstColumn, lastColumn, firstRow, lastRow);
        for (int row = firstRow; row <= lastRow; ++row) {
            for (int column = firstColumn; column <= lastColumn; ++column) {
                for (std::uint32_t child : _cells[static_cast<std::size_t>(row * _columns + column)]) {
                    collect(child, area);
                }
            }
        }
    }
    for (std::uint32_t child : _large) {
        collect(child, area);
    }
    // Cells and the large list yield children in mixed order; sorting restores their order in the
    // parent. The returned vector is reused, so it holds only until the next query.
    std::sort(_result.begin(), _result.end());
    return _result;
}

}  // namespace engine
