// GRIDPATH: the path-finding command over a two-dimensional array of cell costs.
#pragma once

#include "runtime/core/rarray.h"

namespace korvane {

// Finds a cheapest chain of straight neighbour cells from (startX, startY) to
// (goalX, goalY) on `map` (first dimension the width, second the height; a value of
// 0 or less is impassable) with A* at `weight` (limited to 0..1). The solution is
// given the dimensions [n][2], row i holding the x and y of the i-th cell from start
// to goal, and the result is n; with no path (or a refused request: an endpoint
// outside the map, start equal to goal, no passable cell) it is [0][0] and 0.
double GRIDPATH(NumberArray& map, NumberArray& solution, double weight, double startX,
                double startY, double goalX, double goalY);

}  // namespace korvane
