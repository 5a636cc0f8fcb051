/*
 * Sizes and frees the node pool; a kept block still holds old nodes, which take resets one by one.
 */
#include "runtime/path/node_factory.h"

#include "runtime/path/reused_block.h"

namespace korvane {

NodeFactory::~NodeFactory() = default;

void NodeFactory::allocate(int32_t count) {
    if (count <= 0) {
        release();
        return;
    }
    reuseBlock(nodes_, held_, static_cast<size_t>(count));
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
