// newlib's limits.h with the kernel's path limits, which it leaves to the system.
#pragma once
#include_next <limits.h>

#undef PATH_MAX
#define PATH_MAX 4096
#ifndef NAME_MAX
#define NAME_MAX 255
#endif
#ifndef _POSIX_PATH_MAX
#define _POSIX_PATH_MAX 256
#endif
