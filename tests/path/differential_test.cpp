// The planner against a literal build of the algorithm, on many random maps,
// weights and endpoints: every path (and every goal cost) must be the same.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "runtime/path/astar_planner.h"
#include "runtime/path/gridpath.h"
#include "tests/path/path_test_support.h"
#include "tests/path/reference_planner.h"

namespace {

using korvane::PlannerParams;

// One planner request. The cost of cell (x, y) is map[x + width * y], and both sides are at least
// 1, so the map is never empty.
struct RandomCase {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<double> map;
    double weight = 0.5;
    int32_t startX = 0, startY = 0, goalX = 0, goalY = 0;
};

// All draws come from rng in a fixed order, so the seed a failing assertion prints rebuilds the
// same case. Adding, dropping or moving a draw changes everything drawn after it, and with it the
// counts the tests demand at their ends.
RandomCase randomCase(std::mt19937& rng, int32_t maxSide) {
    // Gives 0 to n - 1. n must be above 0, because the remainder divides by it.
    auto pick = [&rng](int32_t n) {
        return static_cast<int32_t>(rng() % static_cast<uint32_t>(n));
    };
    auto unit = [&rng] { return std::uniform_real_distribution<double>(0.0, 1.0)(rng); };
    RandomCase c;
    c.width = 1 + pick(maxSide);
    c.height = 1 + pick(maxSide);
    const int costModel = pick(5);
    static const double kBlockedShare[] = {0.0, 0.1, 0.25, 0.4};
    const double blocked = kBlockedShare[pick(4)];
    static const double kBlockedValue[] = {0.0, -1.0, -7.5};
    for (int32_t i = 0; i < c.width * c.height; ++i) {
        double v;
        switch (costModel) {
            case 0:
                v = 3;
                break;  // one plateau
            case 1:
                v = 1 + pick(2);
                break;  // two levels: many equal keys
            case 2:
                v = 1 + pick(9);
                break;  // small integers
            case 3:
                v = 0.01 + unit() * 1000;
                break;  // real costs
            default:
                v = pick(4) == 0 ? 100 : 50;
                break;
        }
        // The share is tested per cell, before any endpoint is drawn, so the start or the goal may
        // itself be a blocked cell.
        if (unit() < blocked) v = kBlockedValue[pick(3)];
        c.map.push_back(v);
    }
    // Twelve fixed weights, with values below 0, above 1 and NaN among them. The thirteenth draw,
    // w == 12, takes a random weight from 0 to 1 instead.
    static const double kWeights[] = {0,    0.25, 0.5, 0.5,  0.5, 0.6,
                                      0.75, 0.9,  1,   -0.3, 1.7, std::nan("")};
    const int w = pick(13);
    c.weight = w < 12 ? kWeights[w] : unit();
    c.startX = pick(c.width);
    c.startY = pick(c.height);
    c.goalX = pick(c.width);
    c.goalY = pick(c.height);
    // Four draws in forty replace the random endpoints. On a 1 x 1 map the corner to corner case
    // also has start equal to goal.
    const int endpoints = pick(40);
    if (endpoints == 0) c.goalX = c.width;  // outside
    if (endpoints == 1) c.startY = -1;      // outside
    if (endpoints == 2) c.goalX = c.startX, c.goalY = c.startY;
    if (endpoints == 3) {  // corner to corner
        c.startX = c.startY = 0;
        c.goalX = c.width - 1;
        c.goalY = c.height - 1;
    }
    return c;
}

// The result points into c.map, so c must outlive it. The fixed settings have to match what
// GRIDPATH uses itself, as the first test compares the two.
PlannerParams paramsOf(const RandomCase& c) {
    PlannerParams p;
    p.startX = c.startX;
    p.startY = c.startY;
    p.goalX = c.goalX;
    p.goalY = c.goalY;
    p.diagonalCost = 1;
    p.closedBits = 8;
    p.weight = static_cast<float>(c.weight);
    p.width = c.width;
    p.height = c.height;
    p.map = c.map.data();
    return p;
}

// Tallies what the reference planner met, so a change to the generator that stops producing hard
// cases fails the test instead of weakening it unnoticed.
struct Coverage {
    int found = 0;
    int noPath = 0;
    int refused = 0;
    int64_t reopened = 0;
    int64_t equalKeyInserts = 0;
    void count(const pathref::ReferenceResult& r) {
        if (!r.accepted) {
            ++refused;
        } else if (r.path.empty()) {
            // The request was valid, but the search ended without reaching the goal.
            ++noPath;
        } else {
            ++found;
        }
        reopened += r.reopened;
        equalKeyInserts += r.equalKeyInserts;
    }
};

TEST(PathDifferential, GridpathMatchesTheLiteralPlannerOnRandomMaps) {
    Coverage coverage;
    for (uint32_t seed = 1; seed <= 6000; ++seed) {
        std::mt19937 rng(seed);
        const RandomCase c = randomCase(rng, seed % 10 == 0 ? 48 : 20);
        const pathref::ReferenceResult expected = pathref::referenceSearch(paramsOf(c));
        coverage.count(expected);

        korvane::NumberArray map;
        korvane::NumberArray solution;
        pathtest::fillMap(map, c.width, c.height, c.map);
        // Stale 3 x 2 contents, so the size checks below show that a failed call empties the
        // array.
        solution.dimension(3, 2);
        const double n =
            korvane::GRIDPATH(map, solution, c.weight, c.startX, c.startY, c.goalX, c.goalY);

        // Refused requests and unreachable goals both give 0 here. The second test tells them
        // apart through setup.
        ASSERT_EQ(n, static_cast<double>(expected.path.size())) << "seed " << seed;
        if (expected.path.empty()) {
            ASSERT_EQ(solution.size(0), 0) << "seed " << seed;
            ASSERT_EQ(solution.size(1), 0) << "seed " << seed;
        } else {
            ASSERT_EQ(solution.size(1), 2) << "seed " << seed;
            ASSERT_EQ(pathtest::solutionRows(solution), expected.path) << "seed " << seed;
        }
    }
    // The random cases really reach the places where the order of work decides the path.
    EXPECT_GT(coverage.found, 3600);
    EXPECT_GT(coverage.noPath, 20);
    EXPECT_GT(coverage.refused, 50);
    EXPECT_GT(coverage.reopened, 100);
    EXPECT_GT(coverage.equalKeyInserts, 10000);
}

// Drives the planner directly, since GRIDPATH takes no arguments for diagonal moves, closedBits or
// the two capacities.
TEST(PathDifferential, PlannerMatchesWithDiagonalsAndSmallListsAndPools) {
    Coverage coverage;
    int starved = 0;
    for (uint32_t seed = 1; seed <= 3000; ++seed) {
        // The smallest seed here is 7919, beyond the 6000 of the first test, so no seed is used by
        // both.
        std::mt19937 rng(seed * 7919u);
        const RandomCase c = randomCase(rng, 20);
        PlannerParams p = paramsOf(c);
        p.diagonalMoves = static_cast<uint8_t>(rng() % 2);
        p.diagonalCost = static_cast<uint8_t>(rng() % 2);
        p.closedBits = static_cast<int32_t>(rng() % 12);
        const int32_t cells = c.width * c.height;
        // A drawn limit runs from 1 to the number of cells, often too few for the search. Both
        // planners must then still agree, even on finding no path.
        if (rng() % 4 == 0) p.openCapacity = 1 + static_cast<int32_t>(rng() % cells);
        if (rng() % 4 == 0) p.poolSize = 1 + static_cast<int32_t>(rng() % cells);
        if (p.openCapacity != 0 || p.poolSize != 0) ++starved;

        const pathref::ReferenceResult expected = pathref::referenceSearch(p);
        coverage.count(expected);

        korvane::AStarPlanner planner;
        ASSERT_EQ(planner.setup(p), expected.accepted ? 1 : 0) << "seed " << seed;
        if (!expected.accepted) continue;
        planner.begin();
        // The search also returns 1 when there is no path; only a null path() shows that.
        ASSERT_EQ(planner.search(), 1);
        if (expected.path.empty()) {
            ASSERT_EQ(planner.path(), nullptr) << "seed " << seed;
        } else {
            ASSERT_NE(planner.path(), nullptr) << "seed " << seed;
            ASSERT_EQ(pathtest::chainOf(planner.path()), expected.path) << "seed " << seed;
            // Compared exactly, without a tolerance: the planner has to round its sums just as the
            // reference does.
            ASSERT_EQ(planner.path()->g, expected.goalCost) << "seed " << seed;
        }
    }
    EXPECT_GT(coverage.found, 1600);
    EXPECT_GT(coverage.reopened, 100);
    EXPECT_GT(starved, 600);
}

}  // namespace
