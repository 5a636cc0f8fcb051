// NodeFactory: the planner's node pool, one block of nodes handed out in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/path/ip4_node.h"

namespace korvane {

class NodeFactory {
  public:
    NodeFactory() = default;
    NodeFactory(const NodeFactory&) = delete;
    NodeFactory& operator=(const NodeFactory&) = delete;
    virtual ~NodeFactory();

    // Makes a pool of `count` nodes (none for count <= 0), all free. The earlier block
    // is kept when it is large enough and not far too large (see keepsBlock), else
    // freed. A new block's memory is not touched until a node is taken.
    void allocate(int32_t count);
    // Frees the block.
    void release();

    // The next free node, reset to a lone node at (x, y); null when all are in use.
    IP4Node* take(int32_t x, int32_t y) {
        if (used_ >= count_) return nullptr;
        IP4Node* node = &nodes_[used_++];
        *node = IP4Node{nullptr, x, y, 0.0f, 0.0f, nullptr, nullptr, UINT32_MAX};
        return node;
    }
    // Gives every node back at once.
    void giveBackAll() { used_ = 0; }

    int32_t count() const { return count_; }
    int32_t used() const { return used_; }
    IP4Node* at(int32_t i) { return &nodes_[i]; }
    int32_t indexOf(const IP4Node* node) const { return static_cast<int32_t>(node - nodes_.get()); }

  private:
    std::unique_ptr<IP4Node[]> nodes_;
    size_t held_ = 0;  // nodes in the block
    int32_t count_ = 0;
    int32_t used_ = 0;
};

}  // namespace korvane
