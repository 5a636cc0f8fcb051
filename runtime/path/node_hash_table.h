// NodeHashTable: the planner's closed table, nodes hashed by the low bits of their cell.
//
// 2^bits buckets; cell (x, y) goes to bucket (x & m) | ((y & m) << (bits / 2)) with
// m = 2^(bits / 2) - 1. Buckets are chains through IP4Node::next, newest first. Each
// node also remembers the link that points at it, so unlinking takes constant time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/path/ip4_node.h"

namespace korvane {

class NodeHashTable {
  public:
    NodeHashTable();  // one bucket
    NodeHashTable(const NodeHashTable&) = delete;
    NodeHashTable& operator=(const NodeHashTable&) = delete;
    virtual ~NodeHashTable();

    // Frees the buckets and makes 2^bits new empty ones: bits above 24 become 24,
    // odd values are lowered by one, negative values become 0.
    void resize(int32_t requestedBits);
    // Empties every bucket (the nodes themselves are left as they are).
    void clear();

    int32_t bits() const { return bits_; }
    size_t bucketCount() const { return size_t{1} << bits_; }
    size_t bucketOf(int32_t x, int32_t y) const {
        const uint32_t half = static_cast<uint32_t>(bits_) / 2;
        const uint32_t m = (uint32_t{1} << half) - 1;
        return (static_cast<uint32_t>(x) & m) | ((static_cast<uint32_t>(y) & m) << half);
    }

    // Puts the node at the head of its bucket; a node already in a table stays where it is.
    void insert(IP4Node* node) {
        if (node->link != nullptr) return;
        IP4Node** head = &buckets_[bucketOf(node->x, node->y)];
        node->next = *head;
        if (node->next != nullptr) node->next->link = &node->next;
        *head = node;
        node->link = head;
    }
    // Takes the node out of its bucket.
    void unlink(IP4Node* node) {
        if (node->link == nullptr) return;
        *node->link = node->next;
        if (node->next != nullptr) node->next->link = node->link;
        node->link = nullptr;
        node->next = nullptr;
    }
    bool contains(const IP4Node* node) const { return node->link != nullptr; }

    // The node of cell (x, y) or null; remembered for unlinkFound.
    IP4Node* lookup(int32_t x, int32_t y);
    // Unlinks the node the last lookup found (nothing when it found none).
    void unlinkFound();

    // Nodes in the bucket chain, head first (for inspection).
    const IP4Node* bucketHead(size_t bucket) const { return buckets_[bucket]; }

  private:
    std::unique_ptr<IP4Node*[]> buckets_;
    int32_t bits_ = 0;
    IP4Node* found_ = nullptr;
};

}  // namespace korvane
