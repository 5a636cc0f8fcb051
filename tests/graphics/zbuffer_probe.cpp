// A program whose upper memory is all but used up before the runtime starts, so that the
// video start-up cannot make the renderer's z-buffer. It brings its own main to take the
// memory first, then starts the runtime as the process entry does.
#include <cstdio>

#include "runtime/graphics/upper_memory.h"
#include "runtime/program/spine.h"

namespace {

// Takes blocks of halving sizes while they fit, down to 16 KB: what is left is a few
// pages here and there, enough for small blocks but not for a 150 KB z-buffer.
void takeUpperMemory() {
    for (size_t size = korvane::kUpperSize / 2; size >= 16 * korvane::kUpperPageSize; size /= 2)
        while (korvane::UpperMalloc(size) != nullptr) {
        }
    std::puts("");  // after the allocator's "out of mem" notes
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    korvane::initUpperMemory();
    takeUpperMemory();
    std::puts("upper memory taken");
    korvane::startRuntime("", "Wakejingle");
    std::puts("start-up returned");
    korvane::ENDPROGRAM();
}
