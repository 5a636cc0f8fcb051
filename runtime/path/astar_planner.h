// AStarPlanner: weighted A* over the cost grid, run to the end in one search call.
//
// The open list is ordered by f = g + weight x (h - g), where g is the cost so far
// and h the number of straight steps to the goal; among equal keys the node queued
// earliest is taken first. Neighbours are visited in a fixed order: up-left*, up,
// up-right*, right, left, down-left*, down, down-right* (* only with diagonal moves).
// A closed node reached more cheaply is opened again.
#pragma once

#include "runtime/path/planner.h"

namespace korvane {

class AStarPlanner : public Planner {
  public:
    AStarPlanner() = default;
    ~AStarPlanner() override;

    // As Planner::begin, and queues the start node (after giving back the nodes of an
    // earlier search, if any).
    void begin() override;
    int search() override;

  private:
    template <bool kDiagonal>
    void run();
    void visit(IP4Node* current, size_t at, int32_t x, int32_t y, float g);
};

}  // namespace korvane
