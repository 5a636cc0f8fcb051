// The program's entry. The kernel leaves argc, the argument pointers, a null, the
// environment pointers and a null at the stack pointer; _start hands that address on.
#include <stdlib.h>

extern "C" {

// The program's main under a name of its own: C++ lets no code call main itself.
int linux24_program_main(int argc, char** argv, char** envp) asm("main");
void __libc_init_array();
extern char** environ;

[[noreturn]] void linux24_start(long* initial) {
    int argc = static_cast<int>(initial[0]);
    char** argv = reinterpret_cast<char**>(initial + 1);
    environ = argv + argc + 1;
    __libc_init_array();
    exit(linux24_program_main(argc, argv, environ));
}

}  // extern "C"

asm(R"(
    .text
    .arm
    .global _start
    .type _start, %function
_start:
    mov     r0, sp
    mov     fp, #0
    mov     lr, #0
    bic     sp, sp, #7
    bl      linux24_start
    .size _start, . - _start
)");
