// newlib's time.h, with the sleep it declares only for other systems.
#pragma once
#include_next <time.h>

#ifndef CLOCK_MONOTONIC
#define CLOCK_MONOTONIC ((clockid_t)4)
#endif

#ifdef __cplusplus
extern "C" {
#endif
int nanosleep(const struct timespec* request, struct timespec* remaining);
// 2.4 has no clock_gettime: CLOCK_REALTIME and CLOCK_MONOTONIC both read the time of day.
int clock_gettime(clockid_t clock, struct timespec* now);
#ifdef __cplusplus
}
#endif
