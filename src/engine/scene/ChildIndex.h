#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/Rect.h"

namespace engine {

class Node;

// A uniform grid over the bounds of a node's children (in the node's space), so that drawing a
// node with very many children visits only those that may be in view. Children that show nothing
// (see Node::hasVisibleContent) are left out. Rebuilt when the children change; a child whose
// bounds change within the grid moves in it alone. Queries reuse their buffers and allocate
// nothing once warmed up.
class ChildIndex {
  public:
    static constexpr std::size_t kMinimumChildren = 64;

    void rebuild(const std::vector<Node*>& children);
    // Indices into the children vector of the children whose bounds meet `area`, ascending (which
    // is drawing order).
    const std::vector<std::uint32_t>& query(const Rect& area);
    // The child at `child` now has `bounds` (`shown` false: it draws nothing). Moves it in the grid
    // and returns true when that keeps `parentBounds` (the union of every child's bounds and the
    // node's own) exact: its old bounds lay strictly inside them and its new ones lie inside.
    // False otherwise, and then the index must be rebuilt.
    bool moveChild(std::uint32_t child, bool shown, const Rect& bounds, const Rect& parentBounds);

  private:
    void cellRange(const Rect& area, int& firstColumn, int& lastColumn, int& firstRow, int& lastRow) const;
    void collect(std::uint32_t child, const Rect& area);

    Rect _bounds;
    int _columns = 1;
    int _rows = 1;
    float _cellWidth = 1.0f;
    float _cellHeight = 1.0f;
    std::vector<std::vector<std::uint32_t>> _cells;
    // Children spanning too many cells to list in each; checked on every query.
    std::vector<std::uint32_t> _large;
    std::vector<Rect> _childBounds;
    enum class Placement : std::uint8_t { NONE, CELLS, LARGE };
    std::vector<Placement> _placement;
    std::vector<std::uint32_t> _seenInQuery;
    std::uint32_t _queryNumber = 0;
    std::vector<std::uint32_t> _result;
};

}  // namespace engine
