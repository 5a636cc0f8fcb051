// Planner: the base of the grid path planners, and the parameters of a search.
//
// A planner works on a cost grid built from a map of cell costs: an impassable
// cell (map value 0 or less) holds -1, a passable one 1 + c / cmax, where cmax is
// the largest cost of the map. Lifecycle: setup, begin, search, clear; setup may
// be run again for a new map.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/path/fixed_deque.h"
#include "runtime/path/ip4_node.h"
#include "runtime/path/node_factory.h"
#include "runtime/path/node_hash_table.h"

namespace korvane {

struct PlannerParams {
    int32_t startX = 0;
    int32_t startY = 0;
    int32_t goalX = 0;
    int32_t goalY = 0;
    uint8_t diagonalCost = 0;   // diagonal steps cost 1.4142137 times the cell cost
    uint8_t diagonalMoves = 0;  // the four diagonal neighbours are considered
    int32_t poolSize = 0;       // 0 (or less): width x height
    int32_t openCapacity = 0;   // 0 (or less): width x height
    int32_t closedBits = 0;     // closed-table bucket bits (see NodeHashTable::resize)
    float weight = 0.0f;        // f = g + weight x (h - g); limited to 0..1 by setup
    int32_t width = 0;
    int32_t height = 0;
    const double* map = nullptr;  // width x height costs, element (x, y) at x + width x y
};

class Planner {
  public:
    Planner() = default;
    Planner(const Planner&) = delete;
    Planner& operator=(const Planner&) = delete;
    // Runs clear and frees the cost grid, the closed table, the open list and the pool.
    virtual ~Planner();

    // Starts a new search: no path, state 0, search count 0.
    virtual void begin();
    // Runs the search; gives 1 when it has ended, whether or not a path was found.
    virtual int search() = 0;
    // Gives every node back, empties the open list and the closed table, state 1, no path.
    virtual void clear();

    // Builds the cost grid and sizes the pool, the open list and the closed table.
    // Gives 0 (refused) when the start or the goal lies outside the map, when they are
    // the same cell or when no map value is above 0; otherwise 1.
    int setup(const PlannerParams& params);

    // The goal node of the found path (follow `parent` back to the start), or null.
    const IP4Node* path() const { return path_; }
    uint8_t state() const { return state_; }
    int32_t searchCount() const { return searchCount_; }
    const PlannerParams& params() const { return params_; }
    // The cost-grid value of cell (x, y): -1 for an impassable cell or one outside the map.
    float cellCost(int32_t x, int32_t y) const;
    // Nodes taken from the pool since the last clear.
    int32_t nodesUsed() const { return factory_.used(); }

  protected:
    // One cell of the cost grid. The grid has a frame of impassable cells around the
    // map, so that neighbours never need a bounds test.
    struct GridCell {
        float cost;     // -1: impassable; otherwise 1 + c / cmax
        uint32_t node;  // 1 + the pool index of the cell's node; 0 when it has none
    };

    size_t cellIndex(int32_t x, int32_t y) const {
        return (static_cast<size_t>(y) + 1) * stride_ + static_cast<size_t>(x) + 1;
    }

    uint8_t state_ = 1;  // 1: idle or finished; 0: set up for a new search
    NodeFactory factory_;
    PlannerParams params_;
    std::unique_ptr<GridCell[]> grid_;
    size_t gridHeld_ = 0;  // cells in the grid's block (kept from one setup to the next)
    size_t stride_ = 0;    // width + 2
    int32_t searchCount_ = 0;
    FixedDeque<IP4Node> open_;
    NodeHashTable closed_;
    IP4Node* path_ = nullptr;
    bool ready_ = false;  // the last setup that got past its first checks succeeded
};

}  // namespace korvane
