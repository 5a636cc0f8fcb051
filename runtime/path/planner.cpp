#include "runtime/path/planner.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "runtime/path/reused_block.h"

namespace korvane {
namespace {

// A map value as a cell cost before normalisation: -1 for an impassable cell.
// A value that is not a number is impassable; a value beyond the float range is
// taken as the largest float.
float storedCost(double value) {
    if (value != value) return -1.0f;
    if (value > FLT_MAX) return FLT_MAX;
    if (value < -FLT_MAX) return -1.0f;
    const float cost = static_cast<float>(value);
    return cost <= 0.0f ? -1.0f : cost;
}

// storedCost normalised: -1 for an impassable cell, else 1 + cost / cmax. Without
// branches, so that rows of the map convert in vectors.
float normalisedCost(double value, float cmax) {
    const double limited = std::min(std::max(value, -double{FLT_MAX}), double{FLT_MAX});
    const float cost = static_cast<float>(limited);  // not-a-number stays so, and is not above 0
    return cost > 0.0f ? cost / cmax + 1.0f : -1.0f;
}

}  // namespace

Planner::~Planner() {
    Planner::clear();
}

void Planner::begin() {
    path_ = nullptr;
    state_ = 0;
    searchCount_ = 0;
}

void Planner::clear() {
    for (int32_t i = 0; i < factory_.used(); ++i) {
        const IP4Node* node = factory_.at(i);
        grid_[cellIndex(node->x, node->y)].node = 0;
    }
    open_.clear();
    closed_.clear();
    factory_.giveBackAll();
    state_ = 1;
    path_ = nullptr;
}

float Planner::cellCost(int32_t x, int32_t y) const {
    if (!grid_ || x < 0 || y < 0 || x >= params_.width || y >= params_.height) return -1.0f;
    return grid_[cellIndex(x, y)].cost;
}

int Planner::setup(const PlannerParams& params) {
    const int32_t width = params.width;
    const int32_t height = params.height;
    if (params.startX < 0 || params.startX >= width || params.goalX < 0 || params.goalX >= width ||
        params.startY < 0 || params.startY >= height || params.goalY < 0 ||
        params.goalY >= height) {
        return 0;
    }
    if (params.startX == params.goalX && params.startY == params.goalY) return 0;
    const int64_t cells = int64_t{width} * height;
    if (params.map == nullptr || cells > INT32_MAX) return 0;

    // Leave any earlier search behind while its grid still exists.
    clear();
    params_ = PlannerParams{};
    ready_ = false;

    stride_ = static_cast<size_t>(width) + 2;
    const size_t rows = static_cast<size_t>(height) + 2;
    reuseBlock(grid_, gridHeld_, stride_ * rows);
    // The largest cost is the cost of the largest map value (storedCost keeps the
    // order of values), so one pass over the values finds it.
    const double* map = params.map;
    double largest = -HUGE_VAL;
    for (size_t i = 0; i < static_cast<size_t>(cells); ++i)
        largest = map[i] > largest ? map[i] : largest;  // not-a-number values are skipped
    const float cmax = storedCost(largest);
    if (!(cmax > 0.0f)) {
        factory_.release();
        open_.release();
        return 0;
    }
    GridCell* grid = grid_.get();
    for (size_t x = 0; x < stride_; ++x) {
        grid[x] = GridCell{-1.0f, 0};
        grid[(rows - 1) * stride_ + x] = GridCell{-1.0f, 0};
    }
    for (int32_t y = 0; y < height; ++y) {
        GridCell* row = grid + (static_cast<size_t>(y) + 1) * stride_;
        row[0] = GridCell{-1.0f, 0};
        row[stride_ - 1] = GridCell{-1.0f, 0};
        const double* source = map + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int32_t x = 0; x < width; ++x)
            row[x + 1] = GridCell{normalisedCost(source[x], cmax), 0};
    }

    factory_.allocate(params.poolSize > 0 ? params.poolSize : static_cast<int32_t>(cells));
    open_.allocate(params.openCapacity > 0 ? params.openCapacity : static_cast<int32_t>(cells));
    closed_.resize(params.closedBits);

    params_ = params;
    if (params_.weight < 0.0f) params_.weight = 0.0f;
    if (params_.weight > 1.0f) params_.weight = 1.0f;
    path_ = nullptr;
    state_ = 1;
    searchCount_ = 0;
    ready_ = true;
    return 1;
}

}  // namespace korvane
