/*
 * Sizes, empties and searches the closed table; lookup leaves its result in found_ for unlinkFound
 * to use up.
 */
#include "runtime/path/node_hash_table.h"

namespace korvane {

NodeHashTable::NodeHashTable() {
    resize(0);
}

NodeHashTable::~NodeHashTable() = default;

void NodeHashTable::resize(int32_t requestedBits) {
    int32_t bits = requestedBits;
    if (bits > 24) bits = 24;
    if (bits < 0) bits = 0;
    // x and y each supply half the bits, so 7 becomes 6: 64 buckets, 8 by 8.
    bits &= ~1;
    bits_ = bits;
    buckets_.reset(new IP4Node*[bucketCount()]());
    found_ = nullptr;
}

void NodeHashTable::clear() {
    // The nodes' links stay set, so insert ignores these nodes until take resets them.
    for (size_t i = 0; i < bucketCount(); ++i) buckets_[i] = nullptr;
    found_ = nullptr;
}

IP4Node* NodeHashTable::lookup(int32_t x, int32_t y) {
    found_ = nullptr;
    for (IP4Node* node = buckets_[bucketOf(x, y)]; node != nullptr; node = node->next) {
        if (node->x == x && node->y == y) {
            found_ = node;
            break;
        }
    }
    return found_;
}

void NodeHashTable::unlinkFound() {
    if (found_ != nullptr) unlink(found_);
    found_ = nullptr;
}

}  // namespace korvane
