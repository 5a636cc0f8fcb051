// newlib's signal.h, with the sigaction flags of Linux it defines only for other systems
// (same values as the kernel's; signals.cpp passes them on).
#pragma once
#include_next <signal.h>

#define SA_RESTART 0x10000000
#define SA_NODEFER 0x40000000
#define SA_RESETHAND ((int)0x80000000u)
