// FixedDeque<T>: the planner's open list, a fixed-capacity priority queue of nodes.
//
// Nodes are ordered by their float key T::f. The "back" is the node with the
// smallest key; among equal keys it is the one inserted earliest (an insertion
// counts from the moment the node was last inserted). That is exactly the order
// of a list kept sorted by descending f in which a new node goes in front of the
// nodes with an equal key and the best node is taken from the back.
//
// Inside it is a 4-ary heap of (key, insertion number) pairs packed into one
// 64-bit integer; each node remembers its heap position in T::slot, so erasing or
// re-keying a node needs no search.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "runtime/path/reused_block.h"

namespace korvane {

template <class T>
class FixedDeque {
  public:
    static constexpr uint32_t kNotQueued = UINT32_MAX;

    FixedDeque() = default;
    FixedDeque(const FixedDeque&) = delete;
    FixedDeque& operator=(const FixedDeque&) = delete;
    virtual ~FixedDeque() = default;

    // Makes an empty list for `capacity` nodes. The earlier buffer is kept when it is
    // large enough and not far too large (see keepsBlock), else freed.
    void allocate(int32_t capacity) {
        capacity_ = capacity > 0 ? static_cast<uint32_t>(capacity) : 0;
        reuseBlock(entries_, held_, capacity_);
        size_ = 0;
        nextOrder_ = 0;
    }
    void release() {
        entries_.reset();
        held_ = 0;
        capacity_ = 0;
        size_ = 0;
        nextOrder_ = 0;
    }
    // Empties the list; the nodes it held are marked as not queued.
    void clear() {
        for (uint32_t i = 0; i < size_; ++i) entries_[i].node->slot = kNotQueued;
        size_ = 0;
        nextOrder_ = 0;
    }

    int32_t capacity() const { return static_cast<int32_t>(capacity_); }
    int32_t size() const { return static_cast<int32_t>(size_); }
    bool empty() const { return size_ == 0; }
    bool full() const { return size_ >= capacity_; }
    bool contains(const T* node) const {
        return node->slot < size_ && entries_[node->slot].node == node;
    }

    // Inserts the node by its key T::f; refused (false) when the list is full.
    bool insert(T* node) {
        if (size_ >= capacity_) return false;
        const uint64_t key = makeKey(node->f);
        siftUp(size_++, Entry{key, node});
        return true;
    }
    // The node that takeBack would give, or null.
    T* back() const { return size_ != 0 ? entries_[0].node : nullptr; }
    // Removes and gives the node with the smallest key (the earliest inserted among equals).
    T* takeBack() {
        if (size_ == 0) return nullptr;
        T* best = entries_[0].node;
        best->slot = kNotQueued;
        if (--size_ != 0) refill(entries_[size_]);
        return best;
    }
    // Removes the node; false when it is not in the list.
    bool erase(T* node) {
        if (!contains(node)) return false;
        const uint32_t i = node->slot;
        node->slot = kNotQueued;
        if (i != --size_) place(i, entries_[size_]);
        return true;
    }
    // Erase and insert again in one step, after the node's key changed.
    void requeue(T* node) {
        if (!contains(node)) {
            insert(node);
            return;
        }
        const uint64_t key = makeKey(node->f);  // may renumber, so read the slot after
        place(node->slot, Entry{key, node});
    }

    // Test hook: the insertion number the next insertion gets.
    void setNextOrderForTesting(uint32_t order) { nextOrder_ = order; }

  private:
    struct Entry {
        uint64_t key;
        T* node;
    };

    // Float keys mapped to unsigned integers of the same order. -0 equals +0; a
    // NaN key equals every other NaN key (such lists behave first in, first out).
    static uint32_t orderedBits(float f) {
        if (f != f) return 0;
        f += 0.0f;
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        return (u & 0x80000000u) != 0 ? ~u : (u | 0x80000000u);
    }
    uint64_t makeKey(float f) {
        if (nextOrder_ == UINT32_MAX) renumber();
        return (uint64_t{orderedBits(f)} << 32) | nextOrder_++;
    }
    // Insertion numbers ran out: number the queued nodes afresh, keeping their order.
    // A sorted array is a valid heap.
    void renumber() {
        std::sort(entries_.get(), entries_.get() + size_,
                  [](const Entry& a, const Entry& b) { return a.key < b.key; });
        for (uint32_t i = 0; i < size_; ++i) {
            entries_[i].key = (entries_[i].key & ~uint64_t{0xFFFFFFFFu}) | i;
            entries_[i].node->slot = i;
        }
        nextOrder_ = size_;
    }

    void place(uint32_t i, Entry e) {
        if (i > 0 && e.key < entries_[(i - 1) / 4].key) {
            siftUp(i, e);
        } else {
            siftDown(i, e);
        }
    }
    // The heap operations work on the buffer through a local pointer: the stores of
    // node pointers into it could otherwise make the compiler reload the buffer's
    // address and size after each one.
    void siftUp(uint32_t i, Entry e) {
        Entry* const entries = entries_.get();
        while (i > 0) {
            const uint32_t p = (i - 1) / 4;
            if (!(e.key < entries[p].key)) break;
            entries[i] = entries[p];
            entries[i].node->slot = i;
            i = p;
        }
        entries[i] = e;
        e.node->slot = i;
    }
    // The smallest child of position i in a heap of `size` entries, or `size` when
    // it has none. Keys are never equal (insertion numbers differ), so the choice is
    // unique.
    static uint32_t smallestChild(const Entry* entries, uint32_t size, uint32_t i) {
        const uint64_t first = uint64_t{i} * 4 + 1;
        if (first + 4 <= size) {
            // All four children, as a tournament of two pairs.
            const Entry* c = &entries[first];
            const uint32_t a = c[1].key < c[0].key ? 1 : 0;
            const uint32_t b = c[3].key < c[2].key ? 3 : 2;
            return static_cast<uint32_t>(first) + (c[b].key < c[a].key ? b : a);
        }
        uint32_t best = size;
        for (uint64_t c = first; c < size; ++c)
            if (best == size || entries[c].key < entries[best].key) best = static_cast<uint32_t>(c);
        return best;
    }
    void siftDown(uint32_t i, Entry e) {
        Entry* const entries = entries_.get();
        const uint32_t size = size_;
        for (;;) {
            const uint32_t best = smallestChild(entries, size, i);
            if (best >= size || !(entries[best].key < e.key)) break;
            entries[i] = entries[best];
            entries[i].node->slot = i;
            i = best;
        }
        entries[i] = e;
        e.node->slot = i;
    }
    // Fills the empty root with e: the hole goes down along the smallest children to
    // a leaf, then e rises from there. The last element, which refills the root, nearly
    // always belongs near the bottom, so this saves a comparison on every level.
    void refill(Entry e) {
        Entry* const entries = entries_.get();
        const uint32_t size = size_;
        uint32_t i = 0;
        for (;;) {
            const uint32_t best = smallestChild(entries, size, i);
            if (best >= size) break;
            entries[i] = entries[best];
            entries[i].node->slot = i;
            i = best;
        }
        siftUp(i, e);
    }

    std::unique_ptr<Entry[]> entries_;
    size_t held_ = 0;  // entries in the buffer
    uint32_t capacity_ = 0;
    uint32_t size_ = 0;
    uint32_t nextOrder_ = 0;
};

}  // namespace korvane
