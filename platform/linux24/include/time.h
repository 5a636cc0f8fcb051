// newlib's time.h, with the sleep it declares only for other systems.
#pragma once
#include_next <time.h>

#ifdef __cplusplus
extern "C" {
#endif
int nanosleep(const struct timespec* request, struct timespec* remaining);
#ifdef __cplusplus
}
#endif
