// Helpers shared by the path-finding tests: maps as runtime arrays, paths as rows.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/core/rarray.h"
#include "runtime/path/ip4_node.h"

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

// The rows of a GRIDPATH solution; the solution must have the dimensions [n][2].
inline Path solutionRows(korvane::NumberArray& solution) {
    Path rows;
    for (int32_t i = 0; i < solution.size(0); ++i)
        rows.emplace_back(static_cast<int32_t>(solution.element(i, 0)),
                          static_cast<int32_t>(solution.element(i, 1)));
    return rows;
}

// The chain from the start to the given goal node.
inline Path chainOf(const korvane::IP4Node* goal) {
    Path rows;
    for (const korvane::IP4Node* n = goal; n != nullptr; n = n->parent)
        rows.insert(rows.begin(), {n->x, n->y});
    return rows;
}

}  // namespace pathtest
