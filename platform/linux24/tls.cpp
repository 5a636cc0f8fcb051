// The program's TLS image is its PT_TLS segment: the initialised variables (.tdata),
// then zeroes (.tbss). Each thread gets a copy behind its thread pointer, as the
// compiler's local-exec accesses expect: variable = thread pointer + 8 (aligned) + offset.
#include "platform/linux24/tls.h"

#include <elf.h>
#include <stdlib.h>
#include <string.h>

#include <cstddef>
#include <cstdint>

extern "C" const Elf32_Ehdr __ehdr_start __attribute__((weak));

namespace linux24 {
namespace {

constexpr size_t kControlBlock = 8;

const Elf32_Phdr* tls_segment() {
    if (&__ehdr_start == nullptr) return nullptr;
    const auto* base = reinterpret_cast<const unsigned char*>(&__ehdr_start);
    const auto* headers = reinterpret_cast<const Elf32_Phdr*>(base + __ehdr_start.e_phoff);
    for (int i = 0; i < __ehdr_start.e_phnum; ++i)
        if (headers[i].p_type == PT_TLS) return &headers[i];
    return nullptr;
}

}  // namespace

void* make_thread_storage() {
    static const Elf32_Phdr* const image = tls_segment();
    const size_t align = image && image->p_align > kControlBlock ? image->p_align : kControlBlock;
    const size_t start = (kControlBlock + align - 1) & ~(align - 1);
    const size_t size = start + (image ? image->p_memsz : 0);
    void* block = nullptr;
    if (posix_memalign(&block, align, size) != 0) return nullptr;
    memset(block, 0, size);
    if (image) {
        memcpy(static_cast<unsigned char*>(block) + start,
               reinterpret_cast<const void*>(static_cast<uintptr_t>(image->p_vaddr)),
               image->p_filesz);
    }
    return block;
}

void free_thread_storage(void* pointer) {
    free(pointer);
}

}  // namespace linux24
