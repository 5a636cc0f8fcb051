// Mutexes (error-checking) and conditions (timed on the monotonic clock).
#include "runtime/net/nl.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

#include "runtime/net/nl_layer.h"

namespace korvane {

using nl::fail;

struct nl_mutex_t {
    pthread_mutex_t mutex;
};
struct nl_cond_t {
    pthread_cond_t cond;
};

namespace {

// A mutex or condition the caller never made, or already destroyed.
template <class Handle>
bool missing(Handle* handle) {
    // Null is the only sign looked for, so a handle variable has to start as null for use before
    // init to be caught.
    return handle == nullptr || *handle == nullptr;
}

}  // namespace

// The error-checking type makes a second lock by the owner, or an unlock by another thread, return
// an error, which the calls below report as NL_SYSTEM_ERROR; a plain mutex could hang on the
// relock.
NLboolean nlMutexInit(NLmutex* mutex) {
    if (mutex == nullptr) return fail(NL_NULL_POINTER);
    auto* m = new nl_mutex_t;
    pthread_mutexattr_t attributes;
    ::pthread_mutexattr_init(&attributes);
    ::pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_ERRORCHECK);
    ::pthread_mutex_init(&m->mutex, &attributes);
    ::pthread_mutexattr_destroy(&attributes);
    *mutex = m;
    return NL_TRUE;
}

NLboolean nlMutexLock(NLmutex* mutex) {
    if (missing(mutex)) return fail(NL_NULL_POINTER);
    if (::pthread_mutex_lock(&(*mutex)->mutex) != 0) return fail(NL_SYSTEM_ERROR);
    return NL_TRUE;
}

NLboolean nlMutexUnlock(NLmutex* mutex) {
    if (missing(mutex)) return fail(NL_NULL_POINTER);
    if (::pthread_mutex_unlock(&(*mutex)->mutex) != 0) return fail(NL_SYSTEM_ERROR);
    return NL_TRUE;
}

// No thread may hold or wait on the mutex here, since its memory is freed. The caller's handle
// becomes null, so later calls through that variable give NL_NULL_POINTER; copies of the handle
// are not cleared.
NLboolean nlMutexDestroy(NLmutex* mutex) {
    if (missing(mutex)) return fail(NL_NULL_POINTER);
    ::pthread_mutex_destroy(&(*mutex)->mutex);
    delete *mutex;
    *mutex = nullptr;
    return NL_TRUE;
}

// The clock set here must be the one nlCondTimedWait reads for its deadline, and setting the
// system's time of day then cannot stretch or cut a wait.
NLboolean nlCondInit(NLcond* cond) {
    if (cond == nullptr) return fail(NL_NULL_POINTER);
    auto* c = new nl_cond_t;
    pthread_condattr_t attributes;
    ::pthread_condattr_init(&attributes);
    ::pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    ::pthread_cond_init(&c->cond, &attributes);
    ::pthread_condattr_destroy(&attributes);
    *cond = c;
    return NL_TRUE;
}

// The caller must hold the mutex. It is released during the wait and held again on return, and
// since a wait may wake without a signal, the caller should test its condition in a loop.
NLboolean nlCondWait(NLcond* cond, NLmutex* mutex) {
    if (missing(cond) || missing(mutex)) return fail(NL_NULL_POINTER);
    if (::pthread_cond_wait(&(*cond)->cond, &(*mutex)->mutex) != 0) return fail(NL_SYSTEM_ERROR);
    return NL_TRUE;
}

NLboolean nlCondTimedWait(NLcond* cond, NLmutex* mutex, NLint timeout) {
    if (missing(cond) || missing(mutex)) return fail(NL_NULL_POINTER);
    timespec until;
    ::clock_gettime(CLOCK_MONOTONIC, &until);
    // The system wants an absolute time with tv_nsec below one second. With 900000000 ns on the
    // clock and a timeout of 250, the sum 1150000000 carries one second and leaves 150000000. The
    // 64-bit product matters: 2500 ms is already too many nanoseconds for 32 bits.
    long long nanoseconds = until.tv_nsec + static_cast<long long>(timeout) * 1000000LL;
    until.tv_sec += static_cast<time_t>(nanoseconds / 1000000000LL);
    until.tv_nsec = static_cast<long>(nanoseconds % 1000000000LL);
    int r = ::pthread_cond_timedwait(&(*cond)->cond, &(*mutex)->mutex, &until);
    // Running out of time sets no error, so nlGetError still gives whatever came before. The mutex
    // is held again here as well.
    if (r == ETIMEDOUT) return NL_FALSE;
    if (r != 0) return fail(NL_SYSTEM_ERROR);
    return NL_TRUE;
}

// A signal is not stored: with no thread waiting it has no effect, so the state it announces
// should be changed under the mutex first.
NLboolean nlCondSignal(NLcond* cond) {
    if (missing(cond)) return fail(NL_NULL_POINTER);
    ::pthread_cond_signal(&(*cond)->cond);
    return NL_TRUE;
}

NLboolean nlCondBroadcast(NLcond* cond) {
    if (missing(cond)) return fail(NL_NULL_POINTER);
    ::pthread_cond_broadcast(&(*cond)->cond);
    return NL_TRUE;
}

// No thread may still be waiting on the condition when its memory is freed.
NLboolean nlCondDestroy(NLcond* cond) {
    if (missing(cond)) return fail(NL_NULL_POINTER);
    ::pthread_cond_destroy(&(*cond)->cond);
    delete *cond;
    *cond = nullptr;
    return NL_TRUE;
}

}  // namespace korvane
