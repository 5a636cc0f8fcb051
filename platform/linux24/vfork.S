@ vfork: the child runs on the parent's stack until it execs or exits, so nothing may be
@ pushed between the call and the return. An error goes to linux24_call_failed, which
@ sets errno and returns -1.
    .text
    .arm
    .global vfork
    .type vfork, %function
vfork:
    swi     0x9000be            @ vfork (190)
    cmn     r0, #4096
    bxls    lr
    b       linux24_call_failed
    .size vfork, . - vfork
    .section .note.GNU-stack,"",%progbits
