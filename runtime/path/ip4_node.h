// IP4Node: one cell visited by the path planner.
#pragma once

#include <cstdint>

namespace korvane {

struct IP4Node {
    IP4Node* parent;  // the node this one was reached from; null for the start node
    int32_t x;
    int32_t y;
    float f;        // ordering key of the open list
    float g;        // cost of the best known way from the start to this cell
    IP4Node* next;  // next node in the same closed-table bucket

    // Bookkeeping that makes every list operation constant or logarithmic time.
    IP4Node** link;  // the pointer that points at this node in its bucket; null when not in a table
    uint32_t slot;   // position in the open list; FixedDeque::kNotQueued when not queued
};

}  // namespace korvane
