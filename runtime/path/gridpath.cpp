#include "runtime/path/gridpath.h"

#include "runtime/core/numeric_convert.h"
#include "runtime/path/astar_planner.h"

namespace korvane {
namespace {

double noPath(NumberArray& solution) {
    solution.dimension(0, 0);
    return 0;
}

}  // namespace

double GRIDPATH(NumberArray& map, NumberArray& solution, double weight, double startX,
                double startY, double goalX, double goalY) {
    PlannerParams params;
    // Coordinates beyond the 32-bit range (and not-a-number) become -1, which lies
    // outside every map, so setup refuses them.
    params.startX = toIndex(startX);
    params.startY = toIndex(startY);
    params.goalX = toIndex(goalX);
    params.goalY = toIndex(goalY);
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

    // One planner for every call: its cost grid, node pool and open list keep their
    // memory from one search to the next (each setup rebuilds their contents), so a
    // program that plans on the same map size again and again allocates nothing and
    // takes no page faults after the first call. The runtime runs commands on one
    // thread only.
    static AStarPlanner planner;
    if (planner.setup(params) == 0) return noPath(solution);
    planner.begin();
    planner.search();
    const IP4Node* goal = planner.path();
    if (goal == nullptr) {
        planner.clear();
        return noPath(solution);
    }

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
