// Thread-local storage for the program's thread_local variables. ARMv4T has no thread
// register and 2.4 no set_tls: code reads its thread pointer by calling __aeabi_read_tp,
// which the layer answers from the calling thread's record (threads.cpp).
#pragma once

namespace linux24 {

// A thread pointer with its own copy of the program's TLS image (ARM's layout: an 8-byte
// control block, then the variables), or null when memory runs out.
void* make_thread_storage();
void free_thread_storage(void* pointer);

}  // namespace linux24
