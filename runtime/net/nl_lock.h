// The network layer's lock: a plain POSIX mutex, usable with std::lock_guard and
// std::unique_lock. The layer's threads are the system's own (nl_thread.cpp), so its locks
// are too: std::mutex exists only where the C++ library was built for threads, which the
// console's is not.
#pragma once

#include <pthread.h>

namespace korvane::nl {

class Lock {
  public:
    Lock() { ::pthread_mutex_init(&mutex_, nullptr); }
    ~Lock() { ::pthread_mutex_destroy(&mutex_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock() { ::pthread_mutex_lock(&mutex_); }
    void unlock() { ::pthread_mutex_unlock(&mutex_); }
    bool try_lock() { return ::pthread_mutex_trylock(&mutex_) == 0; }

  private:
    pthread_mutex_t mutex_;
};

}  // namespace korvane::nl
