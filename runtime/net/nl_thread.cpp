// Threads of the network layer: plain POSIX threads.
#include "runtime/net/nl.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

#include "runtime/net/nl_layer.h"

namespace korvane {

using nl::fail;

// A thread that is not joinable is detached and frees its resources when it ends; its id must not
// go to nlThreadJoin.
NLthreadID nlThreadCreate(NLThreadFunc func, void* data, NLboolean joinable) {
    pthread_t thread;
    if (::pthread_create(&thread, nullptr, func, data) != 0) {
        return fail(NL_SYSTEM_ERROR), nullptr;
    }
    if (!joinable) ::pthread_detach(thread);
    return reinterpret_cast<NLthreadID>(thread);
}

NLboolean nlThreadJoin(NLthreadID id, void** status) {
    if (::pthread_join(reinterpret_cast<pthread_t>(id), status) != 0) {
        return fail(NL_SYSTEM_ERROR);
    }
    return NL_TRUE;
}

void nlThreadSleep(NLint milliseconds) {
    if (milliseconds <= 0) return;
    // 1500 ms becomes 1 s and 500000000 ns; the nanoseconds must stay below one second.
    timespec t{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    // nanosleep writes the time left into t, so an interrupted sleep resumes with the rest.
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

}  // namespace korvane
