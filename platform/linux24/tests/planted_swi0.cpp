// A console program with an EABI system call in it (swi 0, the number in r7), which the
// console's kernel does not take: the console check must refuse it. The call sits on a
// path that never runs.
int main(int argc, char**) {
    if (argc > 1000) asm volatile("mov r7, #20\n\tswi 0" ::: "r0", "r7", "memory");
    return 0;
}
