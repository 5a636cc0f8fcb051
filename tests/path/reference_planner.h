// A plain, literal build of the grid A* planner, used only to check the real one:
// a sorted open list with binary-search insertion and linear lookup, a closed table
// of 2^bits singly linked buckets and a pool of separately allocated nodes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "runtime/path/planner.h"

namespace pathref {

struct ReferenceResult {
    bool accepted = false;                          // setup did not refuse
    std::vector<std::pair<int32_t, int32_t>> path;  // start to goal; empty: no path
    float goalCost = 0.0f;                          // g of the goal node
    int64_t reopened = 0;                           // closed nodes opened again
    int64_t equalKeyInserts = 0;  // insertions in front of a node with the same key
};

ReferenceResult referenceSearch(const korvane::PlannerParams& params);

}  // namespace pathref
