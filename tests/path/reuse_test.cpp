// Storage kept from one search to the next: a kept block serves exactly the size
// asked for, and GRIDPATH after searches on other maps finds what a fresh planner finds.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "runtime/path/astar_planner.h"
#include "runtime/path/fixed_deque.h"
#include "runtime/path/gridpath.h"
#include "runtime/path/node_factory.h"
#include "runtime/path/reused_block.h"
#include "tests/path/path_test_support.h"

namespace {

using korvane::AStarPlanner;
using korvane::FixedDeque;
using korvane::IP4Node;
using korvane::NodeFactory;

TEST(ReusedBlock, KeptWhenLargeEnoughAndNotFarTooLarge) {
    EXPECT_TRUE(korvane::keepsBlock(100, 100));
    EXPECT_TRUE(korvane::keepsBlock(100, 25));
    EXPECT_FALSE(korvane::keepsBlock(100, 24));
    EXPECT_FALSE(korvane::keepsBlock(100, 101));
    EXPECT_FALSE(korvane::keepsBlock(0, 1));
}

TEST(ReusedBlock, PoolAndOpenListServeTheNewSizeFromAKeptBlock) {
    NodeFactory pool;
    pool.allocate(100);
    for (int i = 0; i < 70; ++i) ASSERT_NE(pool.take(i, 0), nullptr);
    pool.allocate(60);  // the block of 100 is kept, with 60 free nodes and no more
    EXPECT_EQ(pool.count(), 60);
    EXPECT_EQ(pool.used(), 0);
    for (int i = 0; i < 60; ++i) ASSERT_NE(pool.take(i, 1), nullptr) << i;
    EXPECT_EQ(pool.take(0, 2), nullptr);

    std::vector<IP4Node> nodes(
        8, IP4Node{nullptr, 0, 0, 0, 0, nullptr, nullptr, FixedDeque<IP4Node>::kNotQueued});
    FixedDeque<IP4Node> open;
    open.allocate(8);
    for (IP4Node& n : nodes) ASSERT_TRUE(open.insert(&n));
    open.allocate(3);  // kept buffer, new capacity, empty
    EXPECT_TRUE(open.empty());
    EXPECT_EQ(open.capacity(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(open.insert(&nodes[i]));
    EXPECT_FALSE(open.insert(&nodes[3]));
}

// Maps that grow, shrink (within and beyond the kept size) and change shape.
TEST(ReusedBlock, GridpathAfterOtherMapsFindsWhatAFreshPlannerFinds) {
    const int32_t sizes[][2] = {{40, 40}, {30, 30}, {39, 41}, {7, 5}, {40, 40}, {60, 9}, {9, 60}};
    std::mt19937 rng(3);
    for (int round = 0; round < 3; ++round) {
        for (const auto& size : sizes) {
            const int32_t w = size[0], h = size[1];
            std::vector<double> values(static_cast<size_t>(w) * h);
            for (double& v : values) v = rng() % 4 == 0 ? 0.0 : 1.0 + rng() % 9;
            values.front() = values.back() = 1;
            AStarPlanner fresh;
            ASSERT_EQ(fresh.setup(pathtest::paramsFor(values, w, h)), 1);
            fresh.begin();
            fresh.search();
            const pathtest::Path expected = pathtest::chainOf(fresh.path());

            korvane::NumberArray map;
            korvane::NumberArray solution;
            pathtest::fillMap(map, w, h, values);
            const double n = korvane::GRIDPATH(map, solution, 0.5, 0, 0, w - 1, h - 1);
            ASSERT_EQ(n, static_cast<double>(expected.size())) << w << " x " << h;
            if (n > 0) {
                EXPECT_EQ(pathtest::solutionRows(solution), expected) << w << " x " << h;
            }
        }
    }
}

}  // namespace
