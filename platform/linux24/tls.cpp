// The program's TLS image is its PT_TLS segment: the initialised variables (.tdata),
// then zeroes (.tbss). Each thread gets a copy behind its thread pointer, as the
// compiler's local-exec accesses expect: variable = thread pointer + 8 (aligned) + offset.
#include "platform/linux24/tls.h"

#include <stdlib.h>
#include <string.h>

#include <cstddef>
#include <cstdint>

// The image's place and sizes. The console's link script has no program headers in
// memory (no __ehdr_start), so the link defines the sizes (cmake/gp2x.cmake: --defsym
// with SIZEOF and ALIGNOF of .tdata and .tbss); a program linked without them, which
// then has no thread_local variables, sees zeroes.
extern "C" {
extern char __tdata_start[] __attribute__((weak, visibility("hidden")));
extern char linux24_tls_data_size[] __attribute__((weak));
extern char linux24_tls_size[] __attribute__((weak));
extern char linux24_tls_align[] __attribute__((weak));
}

namespace linux24 {
namespace {

constexpr size_t kControlBlock = 8;

size_t link_value(const char* symbol) {
    return static_cast<size_t>(reinterpret_cast<uintptr_t>(symbol));
}

}  // namespace

void* make_thread_storage() {
    const size_t data = link_value(linux24_tls_data_size);
    const size_t image = link_value(linux24_tls_size);
    size_t align = link_value(linux24_tls_align);
    if (align < kControlBlock) align = kControlBlock;
    const size_t start = (kControlBlock + align - 1) & ~(align - 1);
    void* block = nullptr;
    if (posix_memalign(&block, align, start + image) != 0) return nullptr;
    memset(block, 0, start + image);
    if (data > 0) memcpy(static_cast<unsigned char*>(block) + start, __tdata_start, data);
    return block;
}

void free_thread_storage(void* pointer) {
    free(pointer);
}

}  // namespace linux24
