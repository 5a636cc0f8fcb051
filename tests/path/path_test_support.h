// Helpers shared by the path-finding tests: maps as runtime arrays, paths as rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/core/rarray.h"
#include "runtime/path/ip4_node.h"
#include "runtime/path/planner.h"

namespace pathtest {

using Path = std::vector<std::pair<int32_t, int32_t>>;

// A width x height map; values[x + width * y] is the cost of cell (x, y).
inline void fillMap(korvane::NumberArray& map, int32_t width, int32_t height,
                    const std::vector<double>& values) {
    map.dimension(width, height);
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) map.element(x, y) = values[x + width * y];
    }
}

// Planner parameters for a search from the top-left to the bottom-right cell of `map`
// (kept alive by the caller), with the settings GRIDPATH uses at weight 0.5.
inline korvane::PlannerParams paramsFor(const std::vector<double>& map, int32_t width,
                                        int32_t height) {
    korvane::PlannerParams p;
    p.goalX = width - 1;
    p.goalY = height - 1;
    p.diagonalCost = 1;
    p.closedBits = 8;
    p.weight = 0.5f;
    p.width = width;
    p.height = height;
    p.map = map.data();
    return p;
}

// The rows of a GRIDPATH solution; the solution must have the dimensions [n][2].
inline Path solutionRows(korvane::NumberArray& solution) {
    Path rows;
    for (int32_t i = 0; i < solution.size(0); ++i)
        rows.emplace_back(static_cast<int32_t>(solution.element(i, 0)),
                          static_cast<int32_t>(solution.element(i, 1)));
    return rows;
}

// Where a node with key f goes in a list kept sorted by descending f (position 0 the
// front) by binary search: in front of the nodes with an equal key.
template <class Node>
size_t sortedInsertPosition(const std::vector<Node*>& list, float f) {
    size_t lo = 0;
    size_t hi = list.size();
    while (lo < hi) {
        const size_t mid = (lo + hi) / 2;
        if (f < list[mid]->f) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// The chain from the start to the given goal node (an IP4Node, or any node with
// x, y and parent).
template <class Node>
Path chainOf(const Node* goal) {
    Path rows;
    for (const Node* n = goal; n != nullptr; n = n->parent) rows.insert(rows.begin(), {n->x, n->y});
    return rows;
}

}  // namespace pathtest
