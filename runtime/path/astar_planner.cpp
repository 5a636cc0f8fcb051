/*
 * Searches a cost grid for a path by always expanding the node at the back of the open list. begin
 * clears the last search and opens the start node; search then runs to the end in one call, with
 * visit offering each passable neighbour a way through the current node. Expanded nodes move to
 * the closed list, and path_ gets the goal node, whose parents lead back to the start. A grid cell
 * stores its node's index plus 1, so 0 means it has none.
 */
#include "runtime/path/astar_planner.h"

namespace korvane {
namespace {

constexpr float kDiagonalFactor = 1.4142137f;

// The estimate h: the number of straight steps from (x, y) to the goal.
[[gnu::always_inline]] inline float straightSteps(int32_t x, int32_t y, int32_t goalX,
                                                  int32_t goalY) {
    const int32_t dx = goalX - x;
    const int32_t dy = goalY - y;
    return static_cast<float>(static_cast<uint32_t>(dx < 0 ? -dx : dx) +
                              static_cast<uint32_t>(dy < 0 ? -dy : dy));
}

}  // namespace

AStarPlanner::~AStarPlanner() = default;

void AStarPlanner::begin() {
    if (factory_.used() > 0) clear();
    Planner::begin();
    if (!ready_) return;
    IP4Node* start = factory_.take(params_.startX, params_.startY);
    if (start == nullptr) return;
    start->g = 0.0f;
    start->f = params_.weight * straightSteps(start->x, start->y, params_.goalX, params_.goalY);
    // The cell refers to the node only if the open list took it.
    if (open_.insert(start)) {
        grid_[cellIndex(start->x, start->y)].node =
            static_cast<uint32_t>(factory_.indexOf(start)) + 1;
    }
}

int AStarPlanner::search() {
    ++searchCount_;
    if (params_.diagonalMoves != 0) {
        run<true>();
    } else {
        run<false>();
    }
    // Set whether or not a path was found; path_ tells the two apart.
    state_ = 1;
    return 1;
}

// Offers the neighbour at grid index `at`, cell (x, y), a way through `current` at cost g.
[[gnu::always_inline]] inline void AStarPlanner::visit(IP4Node* current, size_t at, int32_t x,
                                                       int32_t y, float g) {
    GridCell& cell = grid_[at];
    IP4Node* node;
    if (cell.node != 0) {
        node = factory_.at(static_cast<int32_t>(cell.node - 1));
        // An equal cost changes nothing, so the first way offered keeps its parent.
        if (!(g < node->g)) return;
    } else {
        node = nullptr;
    }
    const float h = straightSteps(x, y, params_.goalX, params_.goalY);
    // The weight shifts f from g to h: 0 looks at the cost alone, 1 at the estimate alone, and 0.5
    // gives half of g + h. With g 4, h 6 and weight 0.5, f is 5.
    const float f = g + params_.weight * (h - g);
    if (node != nullptr) {
        node->parent = current;
        node->g = g;
        node->f = f;
        // A cheaper way to an expanded node opens it again, so its neighbours are offered the
        // better cost too. A node still open only changes its place.
        if (closed_.contains(node)) {
            closed_.unlink(node);
            if (!open_.insert(node)) cell.node = 0;  // refused: the node is left out
        } else {
            open_.requeue(node);
        }
        return;
    }
    node = factory_.take(x, y);
    if (node == nullptr) return;
    node->parent = current;
    node->g = g;
    node->f = f;
    if (open_.insert(node)) cell.node = static_cast<uint32_t>(factory_.indexOf(node)) + 1;
}

// The direction choice is a template parameter, so the inner loop of a four-way search holds no
// diagonal tests.
template <bool kDiagonal>
void AStarPlanner::run() {
    // With diagonalCost 0 a diagonal step costs as much as a straight one.
    const float m = params_.diagonalCost != 0 ? kDiagonalFactor : 1.0f;
    const int32_t goalX = params_.goalX;
    const int32_t goalY = params_.goalY;
    const size_t stride = stride_;
    const GridCell* grid = grid_.get();

    while (IP4Node* current = open_.takeBack()) {
        const int32_t x = current->x;
        const int32_t y = current->y;
        // The goal is tested when taken out, not when first seen, so cheaper ways found in between
        // still count.
        if (x == goalX && y == goalY) {
            closed_.insert(current);
            path_ = current;
            return;
        }
        const size_t at = cellIndex(x, y);
        const float g = current->g;
        float c;
        // A negative cost blocks a cell. No coordinate is compared with the map's edge, so the
        // grid must have a blocked rim around it. The order of the neighbours decides between ways
        // of equal cost, so changing it can change the path.
        if constexpr (kDiagonal) {
            if ((c = grid[at - stride - 1].cost) >= 0.0f)
                visit(current, at - stride - 1, x - 1, y - 1, g + m * c);
        }
        if ((c = grid[at - stride].cost) >= 0.0f) visit(current, at - stride, x, y - 1, g + c);
        if constexpr (kDiagonal) {
            if ((c = grid[at - stride + 1].cost) >= 0.0f)
                visit(current, at - stride + 1, x + 1, y - 1, g + m * c);
        }
        if ((c = grid[at + 1].cost) >= 0.0f) visit(current, at + 1, x + 1, y, g + c);
        if ((c = grid[at - 1].cost) >= 0.0f) visit(current, at - 1, x - 1, y, g + c);
        if constexpr (kDiagonal) {
            if ((c = grid[at + stride - 1].cost) >= 0.0f)
                visit(current, at + stride - 1, x - 1, y + 1, g + m * c);
        }
        if ((c = grid[at + stride].cost) >= 0.0f) visit(current, at + stride, x, y + 1, g + c);
        if constexpr (kDiagonal) {
            if ((c = grid[at + stride + 1].cost) >= 0.0f)
                visit(current, at + stride + 1, x + 1, y + 1, g + m * c);
        }
        closed_.insert(current);
    }
}

}  // namespace korvane
