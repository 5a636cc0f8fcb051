// GRIDPATH on hand-made maps: the documented paths, ties, refusals and odd values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "runtime/path/gridpath.h"
#include "tests/path/path_test_support.h"

namespace {

using korvane::GRIDPATH;
using korvane::NumberArray;
using pathtest::Path;

struct Outcome {
    double result;
    Path rows;
    int32_t size1;
    int32_t size2;
};

Outcome gridpath(int32_t width, int32_t height, const std::vector<double>& values, double weight,
                 double sx, double sy, double gx, double gy) {
    NumberArray map;
    NumberArray solution;
    pathtest::fillMap(map, width, height, values);
    solution.dimension(4, 2);  // stale contents that a failed call must replace
    const double result = GRIDPATH(map, solution, weight, sx, sy, gx, gy);
    return Outcome{result, pathtest::solutionRows(solution), solution.size(0), solution.size(1)};
}

void expectNoPath(const Outcome& run) {
    EXPECT_EQ(run.result, 0.0);
    EXPECT_EQ(run.size1, 0);
    EXPECT_EQ(run.size2, 0);
}

// Every row is a passable cell, each a straight step from the one before.
void expectConnected(const Outcome& run, int32_t width, const std::vector<double>& values) {
    for (size_t i = 0; i < run.rows.size(); ++i) {
        const auto [x, y] = run.rows[i];
        if (i > 0) {
            const auto [px, py] = run.rows[i - 1];
            EXPECT_EQ(std::abs(x - px) + std::abs(y - py), 1) << "row " << i;
            EXPECT_GT(values[x + width * y], 0.0) << "row " << i;
        }
    }
}

TEST(Gridpath, EqualCostsOnThreeByThreeTakeTheNeighbourVisitedFirst) {
    const std::vector<double> flat(9, 1.0);
    const Outcome forward = gridpath(3, 3, flat, 0.5, 0, 0, 2, 2);
    EXPECT_EQ(forward.result, 5.0);
    EXPECT_EQ(forward.size2, 2);
    EXPECT_EQ(forward.rows, (Path{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}));

    const Outcome backward = gridpath(3, 3, flat, 0.5, 2, 2, 0, 0);
    EXPECT_EQ(backward.rows, (Path{{2, 2}, {2, 1}, {2, 0}, {1, 0}, {0, 0}}));
}

TEST(Gridpath, AdjacentStartAndGoalGiveTwoRows) {
    const std::vector<double> flat(12, 5.0);
    EXPECT_EQ(gridpath(4, 3, flat, 0.5, 1, 1, 2, 1).rows, (Path{{1, 1}, {2, 1}}));
    EXPECT_EQ(gridpath(4, 3, flat, 0.5, 3, 2, 3, 1).rows, (Path{{3, 2}, {3, 1}}));
}

TEST(Gridpath, CorridorOfKStepsGivesKPlusOneRows) {
    for (int32_t k : {1, 2, 7, 40}) {
        // A corridor along row 1 of a 3-row map walled above and below.
        const int32_t width = k + 1;
        std::vector<double> values(static_cast<size_t>(width) * 3, 0.0);
        for (int32_t x = 0; x < width; ++x) values[x + width] = 1.0;
        const Outcome run = gridpath(width, 3, values, 0.5, 0, 1, k, 1);
        ASSERT_EQ(run.result, k + 1.0) << "k " << k;
        for (int32_t i = 0; i <= k; ++i) EXPECT_EQ(run.rows[i], std::make_pair(i, 1));
    }
}

TEST(Gridpath, WeightOneStillFindsAWayAroundAWall) {
    // A wall in column 3 with one gap at the bottom.
    const int32_t width = 7;
    const int32_t height = 6;
    std::vector<double> values(width * height, 1.0);
    for (int32_t y = 0; y < height - 1; ++y) values[3 + width * y] = 0.0;
    const Outcome run = gridpath(width, height, values, 1.0, 0, 0, 6, 0);
    ASSERT_GT(run.result, 0.0);
    EXPECT_EQ(run.rows.front(), std::make_pair(0, 0));
    EXPECT_EQ(run.rows.back(), std::make_pair(6, 0));
    EXPECT_TRUE(std::find(run.rows.begin(), run.rows.end(), std::make_pair(3, height - 1)) !=
                run.rows.end());
    expectConnected(run, width, values);
}

TEST(Gridpath, UnreachableGoalsGiveNoPath) {
    std::vector<double> values(25, 2.0);
    values[2 + 5 * 2] = 0.0;  // goal cell of cost 0
    expectNoPath(gridpath(5, 5, values, 0.5, 0, 0, 2, 2));
    values[2 + 5 * 2] = -4.0;  // negative: impassable as well
    expectNoPath(gridpath(5, 5, values, 0.5, 0, 0, 2, 2));
    // A ring of walls around the goal.
    values.assign(25, 2.0);
    for (int32_t x = 1; x <= 3; ++x) values[x + 5 * 1] = values[x + 5 * 3] = 0.0;
    values[1 + 5 * 2] = values[3 + 5 * 2] = 0.0;
    expectNoPath(gridpath(5, 5, values, 0.5, 0, 0, 2, 2));
}

TEST(Gridpath, OnlyRatiosOfCostsMatter) {
    std::mt19937 rng(77);
    const int32_t width = 30;
    const int32_t height = 20;
    std::vector<double> values(width * height);
    for (double& v : values) v = rng() % 5 == 0 ? 0.0 : 1.0 + rng() % 9;
    values[0] = values[width * height - 1] = 1.0;
    std::vector<double> doubled = values;
    for (double& v : doubled) v *= 2;
    for (double weight : {0.0, 0.5, 0.8}) {
        const Outcome plain = gridpath(width, height, values, weight, 0, 0, width - 1, height - 1);
        const Outcome scaled =
            gridpath(width, height, doubled, weight, 0, 0, width - 1, height - 1);
        ASSERT_GT(plain.result, 0.0);
        EXPECT_EQ(plain.rows, scaled.rows) << "weight " << weight;
    }
}

// Row 0 of a 5 x 2 map: three cells of the given cost between two cheap ends; row 1 cheap.
std::vector<double> bridgeMap(double middle) {
    return {1, middle, middle, middle, 1,  //
            1, 1,      1,      1,      1};
}
const Path kDetour = {{0, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {4, 0}};
const Path kStraight = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}};

TEST(Gridpath, CheapestWayIsTakenAtWeightHalf) {
    // Costs become 1 + c / cmax: three cells of 2 cost more than a detour of six of 1.01.
    const Outcome run = gridpath(5, 2, bridgeMap(100), 0.5, 0, 0, 4, 0);
    EXPECT_EQ(run.rows, kDetour);
    // Weight 0.5 orders like cost plus estimate; cost alone finds the same cheapest way.
    EXPECT_EQ(gridpath(5, 2, bridgeMap(100), 0.0, 0, 0, 4, 0).rows, kDetour);
    // With cells only twice as dear the straight way is cheaper.
    EXPECT_EQ(gridpath(5, 2, bridgeMap(2), 0.5, 0, 0, 4, 0).rows, kStraight);
}

TEST(Gridpath, ImpassableStartIsStillUsed) {
    const std::vector<double> values = {0, 1, 1,  //
                                        1, 1, 1};
    const Outcome run = gridpath(3, 2, values, 0.5, 0, 0, 2, 0);
    EXPECT_EQ(run.rows, (Path{{0, 0}, {1, 0}, {2, 0}}));
}

TEST(Gridpath, RefusedRequestsGiveZeroAndAnEmptySolution) {
    const std::vector<double> flat(12, 1.0);
    struct Refusal {
        const char* what;
        double sx, sy, gx, gy;
    };
    const double nan = std::nan("");
    const Refusal refusals[] = {
        {"start x left of the map", -1, 0, 2, 2},
        {"start x right of the map", 4, 0, 2, 2},
        {"start y above the map", 0, -1, 2, 2},
        {"start y below the map", 0, 3, 2, 2},
        {"goal x left of the map", 0, 0, -1, 2},
        {"goal x right of the map", 0, 0, 4, 2},
        {"goal y above the map", 0, 0, 2, -1},
        {"goal y below the map", 0, 0, 2, 3},
        {"start equals goal", 1, 1, 1, 1},
        {"start equals goal after truncation", 1.2, 1.9, 1, 1},
        {"goal x not a number", 0, 0, nan, 1},
        {"start y far beyond any map", 0, 1e12, 2, 2},
        {"goal y infinite", 0, 0, 2, -INFINITY},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        expectNoPath(gridpath(4, 3, flat, 0.5, r.sx, r.sy, r.gx, r.gy));
    }
    // No passable cell at all.
    expectNoPath(gridpath(4, 3, std::vector<double>(12, 0.0), 0.5, 0, 0, 3, 2));
    expectNoPath(gridpath(4, 3, std::vector<double>(12, -2.0), 0.5, 0, 0, 3, 2));

    // A one-dimensional map has no height: every start lies outside it.
    NumberArray line;
    line.dimension(5);
    for (int i = 0; i < 5; ++i) line.element(i) = 1;
    NumberArray solution;
    solution.dimension(2, 2);
    EXPECT_EQ(GRIDPATH(line, solution, 0.5, 0, 0, 4, 0), 0.0);
    EXPECT_EQ(solution.size(0), 0);
    EXPECT_EQ(solution.size(1), 0);
}

TEST(Gridpath, CoordinatesAreTruncatedTowardZero) {
    const std::vector<double> flat(9, 1.0);
    const Outcome run = gridpath(3, 3, flat, 0.5, -0.7, 0.9, 2.99, 2.5);
    EXPECT_EQ(run.rows, (Path{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}));
}

TEST(Gridpath, WeightsOutsideZeroToOneAreLimited) {
    std::mt19937 rng(5);
    std::vector<double> values(16 * 16);
    for (double& v : values) v = rng() % 4 == 0 ? 0.0 : 1.0 + rng() % 50;
    values[0] = values[255] = 1;
    const Outcome low = gridpath(16, 16, values, -3, 0, 0, 15, 15);
    const Outcome zero = gridpath(16, 16, values, 0, 0, 0, 15, 15);
    const Outcome high = gridpath(16, 16, values, 1e300, 0, 0, 15, 15);
    const Outcome one = gridpath(16, 16, values, 1, 0, 0, 15, 15);
    ASSERT_GT(zero.result, 0.0);
    EXPECT_EQ(low.rows, zero.rows);
    EXPECT_EQ(high.rows, one.rows);
}

TEST(Gridpath, MapAndSolutionMayBeTheSameArray) {
    NumberArray map;
    pathtest::fillMap(map, 3, 3, std::vector<double>(9, 1.0));
    EXPECT_EQ(GRIDPATH(map, map, 0.5, 0, 0, 2, 2), 5.0);
    EXPECT_EQ(pathtest::solutionRows(map), (Path{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}}));
}

TEST(Gridpath, CostsThatAreNoFiniteFloatStayUsable) {
    // Not a number: impassable.
    const double nan = std::nan("");
    const Outcome around = gridpath(5, 2, {1, 1, nan, 1, 1, 1, 1, 1, 1, 1}, 0.5, 0, 0, 4, 0);
    EXPECT_EQ(around.result, 7.0);
    EXPECT_TRUE(std::find(around.rows.begin(), around.rows.end(), std::make_pair(2, 0)) ==
                around.rows.end());
    // Beyond the float range: the most expensive cost there is, and every other cell cheap.
    EXPECT_EQ(gridpath(5, 2, bridgeMap(1e300), 0.5, 0, 0, 4, 0).rows, kDetour);
    EXPECT_EQ(gridpath(5, 2, bridgeMap(INFINITY), 0.5, 0, 0, 4, 0).rows, kDetour);
    // Only NaN and non-positive values everywhere: no passable cell.
    expectNoPath(gridpath(2, 1, {nan, -INFINITY}, 0.5, 0, 0, 1, 0));
}

}  // namespace
