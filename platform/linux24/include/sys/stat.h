// newlib's stat.h, with the calls it declares only for other systems.
#pragma once
#include_next <sys/stat.h>

#ifdef __cplusplus
extern "C" {
#endif
int lstat(const char* __restrict path, struct stat* __restrict out);
#ifdef __cplusplus
}
#endif
