// The planner's parts: open list order, closed table buckets, node pool, lifecycle.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "runtime/path/astar_planner.h"
#include "runtime/path/fixed_deque.h"
#include "runtime/path/node_factory.h"
#include "runtime/path/node_hash_table.h"
#include "tests/path/path_test_support.h"

namespace {

using korvane::AStarPlanner;
using korvane::FixedDeque;
using korvane::IP4Node;
using korvane::NodeFactory;
using korvane::NodeHashTable;
using korvane::PlannerParams;
using pathtest::paramsFor;

// Builds a node that is in no list yet: its pointers are null and its last field is kNotQueued, so
// a test can hand it straight to an open list or a closed table.
IP4Node nodeAt(int32_t x, int32_t y, float f = 0) {
    return IP4Node{nullptr, x, y, f, 0, nullptr, nullptr, FixedDeque<IP4Node>::kNotQueued};
}

// The open list as a literally sorted list: largest f in front, a new node in front
// of equal keys, the best node taken from the back.
class SortedList {
  public:
    void insert(IP4Node* node) {
        // The place is found from the node's current f, so f must be set before the call, and a
        // node whose key changes has to leave the list first.
        const size_t at = pathtest::sortedInsertPosition(list_, node->f);
        list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(at), node);
    }
    IP4Node* takeBack() {
        // back() on an empty vector is undefined, so callers check size() first.
        IP4Node* node = list_.back();
        list_.pop_back();
        return node;
    }
    // The search goes by pointer and not by key, so equal keys cannot confuse it. The node must be
    // in the list, because erasing end() is undefined; the random test asks open.contains() before
    // calling.
    void erase(IP4Node* node) { list_.erase(std::find(list_.begin(), list_.end(), node)); }
    size_t size() const { return list_.size(); }

  private:
    std::vector<IP4Node*> list_;
};

TEST(FixedDeque, TakesSmallestKeyAndOldestAmongEqualKeys) {
    // Each x is unique and serves as the label that the expected order is written in.
    std::vector<IP4Node> nodes = {nodeAt(0, 0, 3),   nodeAt(1, 0, 1), nodeAt(2, 0, 2),
                                  nodeAt(3, 0, 1),   nodeAt(4, 0, 1), nodeAt(5, 0, -0.0f),
                                  nodeAt(6, 0, 0.0f)};
    FixedDeque<IP4Node> open;
    open.allocate(8);
    for (IP4Node& n : nodes) ASSERT_TRUE(open.insert(&n));
    std::vector<int32_t> order;
    while (IP4Node* n = open.takeBack()) order.push_back(n->x);
    // Node 5 (-0.0f) and node 6 (0.0f) compare equal, so 5 leads only because it went in earlier.
    // Nodes 1, 3 and 4 share key 1 and follow in insertion order, then come 2 (key 2) and 0 (key
    // 3).
    EXPECT_EQ(order, (std::vector<int32_t>{5, 6, 1, 3, 4, 2, 0}));
    EXPECT_TRUE(open.empty());
}

TEST(FixedDeque, RequeuedNodeCountsAsNewlyInserted) {
    std::vector<IP4Node> nodes = {nodeAt(0, 0, 1), nodeAt(1, 0, 1), nodeAt(2, 0, 5)};
    FixedDeque<IP4Node> open;
    open.allocate(3);
    for (IP4Node& n : nodes) open.insert(&n);
    open.requeue(&nodes[0]);  // same key, now the newest of the two
    // The key is changed while the node is queued, so requeue has to follow before the list is
    // used for anything else; it gets only the node and so takes the new key from f.
    nodes[2].f = 1;
    open.requeue(&nodes[2]);  // lowered to the same key: newest of all
    // The three keys are all 1 by now and age alone decides: node 1 was never touched, node 0 was
    // requeued first and node 2 last.
    EXPECT_EQ(open.takeBack()->x, 1);
    EXPECT_EQ(open.takeBack()->x, 0);
    EXPECT_EQ(open.takeBack()->x, 2);
}

TEST(FixedDeque, RefusesWhenFullAndErasesAnywhere) {
    std::vector<IP4Node> nodes = {nodeAt(0, 0, 4), nodeAt(1, 0, 2), nodeAt(2, 0, 3),
                                  nodeAt(3, 0, 1)};
    FixedDeque<IP4Node> open;
    open.allocate(3);
    EXPECT_TRUE(open.insert(&nodes[0]));
    EXPECT_TRUE(open.insert(&nodes[1]));
    EXPECT_TRUE(open.insert(&nodes[2]));
    EXPECT_TRUE(open.full());
    // Node 3 has the smallest key of the four and is still refused: a full list does not push out
    // a worse node to make room.
    EXPECT_FALSE(open.insert(&nodes[3]));
    EXPECT_FALSE(open.contains(&nodes[3]));
    EXPECT_TRUE(open.erase(&nodes[1]));
    // Erasing a node that has already left reports false and must not disturb the others, as the
    // size check below confirms.
    EXPECT_FALSE(open.erase(&nodes[1]));
    EXPECT_EQ(open.size(), 2);
    // Keys 4 and 3 remain, so node 2 (key 3) comes before node 0 (key 4).
    EXPECT_EQ(open.takeBack()->x, 2);
    EXPECT_EQ(open.takeBack()->x, 0);
    EXPECT_EQ(open.takeBack(), nullptr);
}

TEST(FixedDeque, NotANumberKeysComeOutFirstInFirstOut) {
    std::vector<IP4Node> nodes;
    // Each comparison with NaN by < or == is false, so these keys give no order of their own and
    // the expected order is that of insertion, 0 to 5.
    for (int32_t i = 0; i < 6; ++i) nodes.push_back(nodeAt(i, 0, std::nanf("")));
    FixedDeque<IP4Node> open;
    open.allocate(6);
    for (IP4Node& n : nodes) open.insert(&n);
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(open.takeBack()->x, i);
}

// Random inserts, erases, re-keys and takes, also across the wrap of insertion numbers:
// always the node a literally sorted list gives.
TEST(FixedDeque, AgreesWithASortedListUnderRandomWork) {
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        // The generator is seeded and its output is fixed by the standard, so a failure reported
        // with its seed can be run again.
        std::mt19937 rng(seed);
        std::vector<IP4Node> nodes;
        for (int32_t i = 0; i < 300; ++i) nodes.push_back(nodeAt(i, 0));
        FixedDeque<IP4Node> open;
        // There are 300 nodes for 200 places, which is why the insert branch below asks full()
        // first.
        open.allocate(200);
        // Even seeds start the insertion numbers 150 below the 32-bit maximum. About half of the
        // 3000 steps insert or requeue, so the numbers pass the maximum early in the run, with
        // nodes from both sides of it queued together.
        if (seed % 2 == 0) open.setNextOrderForTesting(UINT32_MAX - 150);
        SortedList model;
        for (int step = 0; step < 3000; ++step) {
            IP4Node* node = &nodes[rng() % nodes.size()];
            // Only twelve keys exist, 0 to 5.5 in steps of 0.5, so many queued nodes tie and the
            // rule for equal keys is exercised constantly.
            const float key = static_cast<float>(rng() % 12) * 0.5f;
            switch (rng() % 4) {
                case 0:
                case 1:
                    if (open.contains(node)) {
                        // The model drops the node before f changes, so its list is still sorted
                        // by key when insert looks for the new place. The open list gets the node
                        // re-keyed in place instead.
                        model.erase(node);
                        node->f = key;
                        open.requeue(node);
                        model.insert(node);
                    } else if (!open.full()) {
                        node->f = key;
                        ASSERT_TRUE(open.insert(node));
                        model.insert(node);
                    }
                    break;
                case 2:
                    if (open.contains(node)) {
                        open.erase(node);
                        model.erase(node);
                    }
                    break;
                default:
                    if (model.size() > 0) {
                        // The pointers are compared and not the keys, so a wrong choice among
                        // equal keys fails too.
                        ASSERT_EQ(open.takeBack(), model.takeBack()) << "seed " << seed;
                    }
                    break;
            }
            // Checking the size after each step shows a lost or doubled node where it happens, not
            // at some later take.
            ASSERT_EQ(static_cast<size_t>(open.size()), model.size());
        }
        while (model.size() > 0) ASSERT_EQ(open.takeBack(), model.takeBack());
    }
}

TEST(NodeHashTable, BitsAreLimitedAndEven) {
    // Each pair is the requested count and the count expected: above 24 is cut to 24, odd counts
    // drop by one (9 gives 8), and negative ones give 0, which means a single bucket.
    const std::pair<int32_t, int32_t> cases[] = {{30, 24}, {25, 24}, {24, 24}, {9, 8}, {8, 8},
                                                 {7, 6},   {1, 0},   {0, 0},   {-3, 0}};
    NodeHashTable table;
    EXPECT_EQ(table.bucketCount(), 1u);
    for (const auto& [requested, bits] : cases) {
        table.resize(requested);
        EXPECT_EQ(table.bits(), bits) << "requested " << requested;
        EXPECT_EQ(table.bucketCount(), size_t{1} << bits);
    }
}

TEST(NodeHashTable, CellsGoToBucketsByTheirLowBits) {
    NodeHashTable table;
    table.resize(8);
    EXPECT_EQ(table.bucketOf(0, 0), 0u);
    EXPECT_EQ(table.bucketOf(15, 0), 15u);
    EXPECT_EQ(table.bucketOf(16, 0), 0u);
    // With 8 bits, x and y supply four each: 17 & 15 is 1, 35 & 15 is 3, and 1 | (3 << 4) is
    // bucket 49.
    EXPECT_EQ(table.bucketOf(17, 35), 1u | (3u << 4));
    EXPECT_EQ(table.bucketOf(15, 15), 255u);
    table.resize(2);
    // With 2 bits only the lowest bit of each coordinate counts: 3 gives 1 and 2 gives 0, so the
    // bucket is 1.
    EXPECT_EQ(table.bucketOf(3, 2), 1u | (0u << 1));
}

TEST(NodeHashTable, ChainsKeepNewestFirstAndUnlinkAnywhere) {
    NodeHashTable table;
    table.resize(8);
    // Three cells of the same bucket and one of another.
    IP4Node a = nodeAt(1, 1), b = nodeAt(17, 1), c = nodeAt(33, 17), d = nodeAt(2, 1);
    // Cells (1, 1), (17, 1) and (33, 17) all have low bits 1 and 1 and share bucket 17, while (2,
    // 1) falls into 18. Insertion at the head leaves the chain c, b, a.
    for (IP4Node* n : {&a, &b, &c, &d}) table.insert(n);
    table.insert(&b);  // already in: stays where it is
    const IP4Node* head = table.bucketHead(table.bucketOf(1, 1));
    ASSERT_EQ(head, &c);
    EXPECT_EQ(head->next, &b);
    EXPECT_EQ(head->next->next, &a);
    EXPECT_EQ(head->next->next->next, nullptr);

    EXPECT_EQ(table.lookup(17, 1), &b);
    // unlinkFound takes no argument and removes what the preceding lookup found, so no other
    // lookup may come between the two. Here b sits in the middle of the chain, and both neighbours
    // must stay reachable.
    table.unlinkFound();
    EXPECT_EQ(table.lookup(17, 1), nullptr);
    EXPECT_FALSE(table.contains(&b));
    EXPECT_EQ(table.lookup(33, 17), &c);
    EXPECT_EQ(table.lookup(1, 1), &a);
    // c is the head of its chain, so this time the bucket itself has to change to point at a.
    table.unlink(&c);
    EXPECT_EQ(table.bucketHead(table.bucketOf(1, 1)), &a);
    EXPECT_EQ(table.lookup(2, 1), &d);
    table.insert(&b);
    EXPECT_EQ(table.lookup(17, 1), &b);
    table.clear();
    EXPECT_EQ(table.lookup(2, 1), nullptr);
}

TEST(NodeFactory, HandsOutNodesInOrderUntilEmpty) {
    NodeFactory pool;
    EXPECT_EQ(pool.take(0, 0), nullptr);
    pool.allocate(3);
    IP4Node* first = pool.take(4, 5);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->x, 4);
    EXPECT_EQ(first->y, 5);
    EXPECT_EQ(first->parent, nullptr);
    // Nodes come from one contiguous block in order, so the second and third are first + 1 and
    // first + 2.
    EXPECT_EQ(pool.take(0, 0), first + 1);
    EXPECT_EQ(pool.take(0, 0), first + 2);
    EXPECT_EQ(pool.take(0, 0), nullptr);
    EXPECT_EQ(pool.used(), 3);
    // Giving back hands the same memory out again: the next take returns first, now as cell (1,
    // 1), so pointers taken earlier no longer mean their old cells.
    pool.giveBackAll();
    EXPECT_EQ(pool.take(1, 1), first);
}

TEST(AStarPlanner, CostGridHoldsOnePlusTheShareOfTheLargestCost) {
    // Row by row, three cells wide, with 4 as the largest cost: 2 becomes 1 + 2/4 = 1.5, 4 becomes
    // 2 and 3 becomes 1.75. Cells that are not positive as floats, and positions outside the grid,
    // read -1.
    const std::vector<double> map = {2, 4, 0, -1, 1e-50, 3};
    AStarPlanner planner;
    ASSERT_EQ(planner.setup(paramsFor(map, 3, 2)), 1);
    EXPECT_FLOAT_EQ(planner.cellCost(0, 0), 1.5f);
    EXPECT_EQ(planner.cellCost(1, 0), 2.0f);
    EXPECT_EQ(planner.cellCost(2, 0), -1.0f);
    EXPECT_EQ(planner.cellCost(0, 1), -1.0f);
    EXPECT_EQ(planner.cellCost(1, 1), -1.0f);  // positive, but 0 as a float
    EXPECT_FLOAT_EQ(planner.cellCost(2, 1), 1.75f);
    EXPECT_EQ(planner.cellCost(3, 0), -1.0f);
    EXPECT_EQ(planner.cellCost(-1, 0), -1.0f);
}

TEST(AStarPlanner, StateGoesThroughSetupBeginSearchClear) {
    const std::vector<double> map(12, 1.0);
    AStarPlanner planner;
    EXPECT_EQ(planner.state(), 1);
    PlannerParams p = paramsFor(map, 4, 3);
    // A weight above 1 is accepted but limited, and params() shows the limited value.
    p.weight = 7;
    ASSERT_EQ(planner.setup(p), 1);
    EXPECT_EQ(planner.state(), 1);
    EXPECT_EQ(planner.params().weight, 1.0f);
    planner.begin();
    // State 0 means that a search has begun and is not finished; before begin, after search and
    // after clear it is 1.
    EXPECT_EQ(planner.state(), 0);
    EXPECT_EQ(planner.searchCount(), 0);
    EXPECT_EQ(planner.search(), 1);
    EXPECT_EQ(planner.state(), 1);
    EXPECT_EQ(planner.searchCount(), 1);
    ASSERT_NE(planner.path(), nullptr);
    // From corner to corner of a 4 by 3 grid takes 3 + 2 = 5 straight steps, hence 6 cells. With
    // equal costs each step costs 1 + 1/1 = 2, so g is 10.
    EXPECT_EQ(pathtest::chainOf(planner.path()).size(), 6u);
    EXPECT_FLOAT_EQ(planner.path()->g, 10.0f);
    planner.clear();
    EXPECT_EQ(planner.state(), 1);
    EXPECT_EQ(planner.path(), nullptr);
    EXPECT_EQ(planner.nodesUsed(), 0);
}

TEST(AStarPlanner, RefusedSetupsAndSearchesWithoutSetupFindNothing) {
    const std::vector<double> map(12, 1.0);
    AStarPlanner planner;
    planner.begin();
    // search returns 1 here although nothing was found, so only path() tells whether there is a
    // path.
    EXPECT_EQ(planner.search(), 1);
    EXPECT_EQ(planner.path(), nullptr);

    PlannerParams p = paramsFor(map, 4, 3);
    // The grid is 4 wide, so 3 is the last valid column.
    p.goalX = 4;
    EXPECT_EQ(planner.setup(p), 0);
    // Inside the grid again, but now the goal is the start cell.
    p.goalX = 0;
    p.goalY = 0;
    EXPECT_EQ(planner.setup(p), 0);
    // Without a positive cell there is no largest cost to scale by.
    const std::vector<double> blocked(12, 0.0);
    EXPECT_EQ(planner.setup(paramsFor(blocked, 4, 3)), 0);
    planner.begin();
    EXPECT_EQ(planner.search(), 1);
    EXPECT_EQ(planner.path(), nullptr);
}

TEST(AStarPlanner, RunsAgainAfterANewSetupOrANewBegin) {
    std::mt19937 rng(11);
    std::vector<double> first(20 * 15);
    std::vector<double> second(9 * 31);
    // About one cell in five is blocked, and the others cost 1 to 7.
    for (double& v : first) v = rng() % 5 == 0 ? 0.0 : 1.0 + rng() % 7;
    for (double& v : second) v = rng() % 5 == 0 ? 0.0 : 1.0 + rng() % 7;
    // The corners are start and goal. A blocked goal could never be entered, and the test would
    // then compare empty paths.
    first.front() = first.back() = second.front() = second.back() = 1;

    // Gives the answer of a planner with no past. chainOf turns the nodes into coordinates before
    // the planner goes out of scope.
    auto fresh = [](const PlannerParams& p) {
        AStarPlanner planner;
        planner.setup(p);
        planner.begin();
        planner.search();
        return pathtest::chainOf(planner.path());
    };
    const pathtest::Path firstPath = fresh(paramsFor(first, 20, 15));
    const pathtest::Path secondPath = fresh(paramsFor(second, 9, 31));

    AStarPlanner planner;
    ASSERT_EQ(planner.setup(paramsFor(first, 20, 15)), 1);
    planner.begin();
    planner.search();
    EXPECT_EQ(pathtest::chainOf(planner.path()), firstPath);
    planner.begin();  // again, without clear
    planner.search();
    EXPECT_EQ(pathtest::chainOf(planner.path()), firstPath);
    // The maps differ in shape as well as size (300 cells against 279), so a width or cost left
    // from the first would change the result.
    ASSERT_EQ(planner.setup(paramsFor(second, 9, 31)), 1);  // new map, no clear between
    planner.begin();
    planner.search();
    EXPECT_EQ(pathtest::chainOf(planner.path()), secondPath);
}

}  // namespace
