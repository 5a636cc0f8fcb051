#include "runtime/path/gridpath.h"

#include "runtime/path/astar_planner.h"

namespace korvane {
namespace {

// A coordinate argument truncated toward zero; false when it is no 32-bit number
// (such a cell lies outside every map).
bool toCoordinate(double value, int32_t& out) {
    if (!(value > -2147483649.0 && value < 2147483648.0)) return false;
    out = static_cast<int32_t>(value);
    return true;
}

double noPath(NumberArray& solution) {
    solution.dimension(0, 0);
    return 0;
}

}  // namespace

double GRIDPATH(NumberArray& map, NumberArray& solution, double weight, double startX,
                double startY, double goalX, double goalY) {
    PlannerParams params;
    if (!toCoordinate(startX, params.startX) || !toCoordinate(startY, params.startY) ||
        !toCoordinate(goalX, params.goalX) || !toCoordinate(goalY, params.goalY)) {
        return noPath(solution);
    }
    params.diagonalCost = 1;
    params.diagonalMoves = 0;
    params.poolSize = 0;
    params.openCapacity = 0;
    params.closedBits = 8;
    if (weight < 0) weight = 0;
    if (weight > 1) weight = 1;
    params.weight = static_cast<float>(weight);
    params.width = map.size(0);
    params.height = map.size(1);
    params.map = map.storage();

    AStarPlanner planner;
    if (planner.setup(params) == 0) return noPath(solution);
    planner.begin();
    planner.search();
    const IP4Node* goal = planner.path();
    if (goal == nullptr) return noPath(solution);

    int32_t n = 0;
    for (const IP4Node* node = goal; node != nullptr; node = node->parent) ++n;
    solution.dimension(n, 2);
    int32_t row = n;
    for (const IP4Node* node = goal; node != nullptr; node = node->parent) {
        --row;
        solution.element(row, 0) = node->x;
        solution.element(row, 1) = node->y;
    }
    planner.clear();
    return n;
}

}  // namespace korvane
