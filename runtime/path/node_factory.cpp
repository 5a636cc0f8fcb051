#include "runtime/path/node_factory.h"

namespace korvane {

NodeFactory::~NodeFactory() = default;

void NodeFactory::allocate(int32_t count) {
    release();
    if (count <= 0) return;
    // Default-initialised: the block's pages are first touched when nodes are taken.
    nodes_.reset(new IP4Node[static_cast<size_t>(count)]);
    count_ = count;
}

void NodeFactory::release() {
    nodes_.reset();
    count_ = 0;
    used_ = 0;
}

}  // namespace korvane
