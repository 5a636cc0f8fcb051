/*
 * Runs one weighted A* search over a cost grid and returns the path, its cost and two event
 * counts. referenceSearch calls setup, begin and search in that order, each relying on what the
 * one before left. A node goes from the pool to the open list and, once expanded, to the closed
 * table; a cheaper way to it brings it back to the open list. Nothing resets the pool or the
 * lists, so an instance serves a single search.
 */
#include "tests/path/reference_planner.h"

#include <cstdlib>
#include <memory>

#include "tests/path/path_test_support.h"

namespace pathref {
namespace {

// The pool owns the nodes. parent leads back towards the start, while next is used only for the
// chain of a closed bucket.
struct Node {
    Node* parent;
    int32_t x;
    int32_t y;
    float f;
    float g;
    Node* next;
};

class Reference {
  public:
    explicit Reference(const korvane::PlannerParams& p) : p_(p) {}

    bool setup() {
        if (p_.startX < 0 || p_.startX > p_.width - 1 || p_.goalX < 0 || p_.goalX > p_.width - 1)
            return false;
        if (p_.startY < 0 || p_.startY > p_.height - 1 || p_.goalY < 0 || p_.goalY > p_.height - 1)
            return false;
        if (p_.startX == p_.goalX && p_.startY == p_.goalY) return false;
        const int32_t cells = p_.width * p_.height;
        cost_.assign(static_cast<size_t>(cells), 0.0f);
        float cmax = 0.0f;
        bool any = false;
        for (int32_t y = 0; y < p_.height; ++y) {
            for (int32_t x = 0; x < p_.width; ++x) {
                // The sign is tested after narrowing to float, so a positive double too small for
                // a float, such as 1e-50, counts as blocked.
                const float v = static_cast<float>(p_.map[x + p_.width * y]);
                if (v <= 0.0f) {
                    cost_[x + p_.width * y] = -1.0f;
                } else {
                    cost_[x + p_.width * y] = v;
                    if (v > cmax) cmax = v;
                    any = true;
                }
            }
        }
        // This also guards the division below: once a positive cell was seen, cmax is above 0.
        if (!any) return false;
        for (float& v : cost_) {
            // For costs 2 and 4 this gives 1.5 and 2. Open cells end up between 1 and 2, so they
            // never collide with the -1 of blocked ones.
            if (v > 0.0f) v = v / cmax + 1.0f;
        }
        // Zero asks for one node per cell, and zero capacity for one place per cell. With both
        // defaults neither runs out, as a cell has at most one node.
        const int32_t poolSize = p_.poolSize != 0 ? p_.poolSize : cells;
        for (int32_t i = 0; i < poolSize; ++i) pool_.push_back(std::make_unique<Node>());
        capacity_ = p_.openCapacity != 0 ? p_.openCapacity : cells;
        int32_t bits = p_.closedBits;
        if (bits > 24) bits = 24;
        // bucketOf gives half of the bits to x and half to y, so the count must be even: 9 becomes
        // 8.
        if (bits % 2 != 0) bits -= 1;
        bits_ = bits;
        buckets_.assign(size_t{1} << bits_, nullptr);
        if (p_.weight < 0.0f) p_.weight = 0.0f;
        if (p_.weight > 1.0f) p_.weight = 1.0f;
        return true;
    }

    void begin() {
        Node* start = take();
        if (start == nullptr) return;
        *start = Node{nullptr, p_.startX, p_.startY, 0.0f, 0.0f, nullptr};
        if (static_cast<int32_t>(open_.size()) < capacity_) open_.push_back(start);
    }

    Node* search() {
        const float m = p_.diagonalCost != 0 ? 1.4142137f : 1.0f;
        // The order of the neighbours decides which of two equal keys is older, and so which of
        // several equally good paths is found. The three tables are read by the same index.
        static const int kDx[8] = {-1, 0, 1, 1, -1, -1, 0, 1};
        static const int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
        static const bool kDiagonal[8] = {true, false, true, false, false, true, false, true};
        for (;;) {
            if (open_.empty()) return nullptr;
            Node* current = open_.back();
            open_.pop_back();
            // The goal is tested when it is taken, not when it is first reached, so a cheaper way
            // can still replace its parent while it waits in the open list.
            if (current->x == p_.goalX && current->y == p_.goalY) {
                closedInsert(current);
                return current;
            }
            for (int k = 0; k < 8; ++k) {
                if (kDiagonal[k] && p_.diagonalMoves == 0) continue;
                const int32_t x = current->x + kDx[k];
                const int32_t y = current->y + kDy[k];
                if (x < 0 || y < 0 || x >= p_.width || y >= p_.height) continue;
                const float c = cost_[x + p_.width * y];
                if (c == -1.0f) continue;
                // A step pays for the cell it enters, so the start cell's own cost never counts.
                const float g = kDiagonal[k] ? current->g + m * c : current->g + c;
                const float h = static_cast<float>(std::abs(p_.goalX - x) + std::abs(p_.goalY - y));
                Node** link = nullptr;
                // link receives the address of the pointer that leads to the node, be it the
                // bucket head or the previous node's next, so unlinking needs no second walk.
                if (Node* closed = closedLookup(x, y, &link)) {
                    // Only a strictly smaller g counts; on a tie the earlier parent stays.
                    if (!(g < closed->g)) continue;
                    *link = closed->next;
                    closed->next = nullptr;
                    ++result.reopened;
                    update(closed, current, g, h);
                    openInsert(closed);
                    continue;
                }
                int32_t i = static_cast<int32_t>(open_.size()) - 1;
                while (i >= 0 && !(open_[i]->x == x && open_[i]->y == y)) --i;
                if (i >= 0) {
                    Node* open = open_[i];
                    if (!(g < open->g)) continue;
                    // The node leaves before update changes its f, or the list would be out of
                    // order when openInsert searches it.
                    open_.erase(open_.begin() + i);
                    update(open, current, g, h);
                    openInsert(open);
                    continue;
                }
                Node* fresh = take();
                // With the pool empty the neighbour is skipped, and the search goes on with the
                // nodes it has.
                if (fresh == nullptr) continue;
                *fresh = Node{nullptr, x, y, 0.0f, 0.0f, nullptr};
                update(fresh, current, g, h);
                openInsert(fresh);
            }
            closedInsert(current);
        }
    }

    ReferenceResult result;

  private:
    Node* take() {
        if (nextFree_ >= pool_.size()) return nullptr;
        return pool_[nextFree_++].get();
    }
    void update(Node* node, Node* parent, float g, float h) const {
        node->parent = parent;
        node->g = g;
        // Weight 0 orders by g alone and weight 1 by h alone; g 4 and h 6 at 0.5 give 5. Another
        // way of writing the formula may round differently and reorder close keys.
        node->f = g + p_.weight * (h - g);
    }
    void openInsert(Node* node) {
        // A full list drops the node silently. It is then in neither structure, so its cell can
        // take a new node from the pool later.
        if (static_cast<int32_t>(open_.size()) >= capacity_) return;
        const size_t at = pathtest::sortedInsertPosition(open_, node->f);
        if (at < open_.size() && open_[at]->f == node->f) ++result.equalKeyInserts;
        open_.insert(open_.begin() + static_cast<std::ptrdiff_t>(at), node);
    }
    size_t bucketOf(int32_t x, int32_t y) const {
        // With 4 bits m is 3, and cell (5, 6) gives 1 | (2 << 2) = 9.
        const int32_t m = (1 << (bits_ / 2)) - 1;
        return static_cast<size_t>((x & m) | ((y & m) << (bits_ / 2)));
    }
    Node* closedLookup(int32_t x, int32_t y, Node*** link) {
        Node** at = &buckets_[bucketOf(x, y)];
        while (*at != nullptr) {
            if ((*at)->x == x && (*at)->y == y) {
                *link = at;
                return *at;
            }
            at = &(*at)->next;
        }
        return nullptr;
    }
    void closedInsert(Node* node) {
        Node** head = &buckets_[bucketOf(node->x, node->y)];
        for (Node* n = *head; n != nullptr; n = n->next) {
            // Linking a node a second time would make the chain a cycle.
            if (n == node) return;
        }
        node->next = *head;
        *head = node;
    }

    korvane::PlannerParams p_;
    std::vector<float> cost_;
    std::vector<std::unique_ptr<Node>> pool_;
    size_t nextFree_ = 0;
    std::vector<Node*> open_;  // index 0 is the front (largest f)
    int32_t capacity_ = 0;
    std::vector<Node*> buckets_;
    int32_t bits_ = 0;
};

}  // namespace

ReferenceResult referenceSearch(const korvane::PlannerParams& params) {
    Reference reference(params);
    if (!reference.setup()) return reference.result;
    reference.result.accepted = true;
    reference.begin();
    if (const Node* goal = reference.search()) {
        reference.result.goalCost = goal->g;
        // The path is copied out as coordinates because the nodes die with reference on return.
        reference.result.path = pathtest::chainOf(goal);
    }
    return reference.result;
}

}  // namespace pathref
