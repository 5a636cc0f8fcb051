#include "runtime/path/node_factory.h"

#include "runtime/path/reused_block.h"

namespace korvane {

NodeFactory::~NodeFactory() = default;

void NodeFactory::allocate(int32_t count) {
    if (count <= 0) {
        release();
        return;
    }
    if (!keepsBlock(static_cast<size_t>(held_), static_cast<size_t>(count))) {
        release();
        // Default-initialised: the block's pages are first touched when nodes are taken.
        nodes_.reset(new IP4Node[static_cast<size_t>(count)]);
        held_ = count;
    }
    count_ = count;
    used_ = 0;
}

void NodeFactory::release() {
    nodes_.reset();
    held_ = 0;
    count_ = 0;
    used_ = 0;
}

}  // namespace korvane
