// The threads the console's system layer gives: create and join, mutexes (recursive or
// not) and condition variables, without futex. Attributes are taken and ignored except
// the stack size.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct linux24_thread* linux24_pthread_t;
#define pthread_t linux24_pthread_t

typedef struct {
    size_t stack_size;
    int detached;
} linux24_pthread_attr_t;
#define pthread_attr_t linux24_pthread_attr_t

typedef struct {
    int type;
} linux24_pthread_mutexattr_t;
#define pthread_mutexattr_t linux24_pthread_mutexattr_t

typedef struct {
    volatile int word;
    int type;
    struct linux24_thread* owner;
    unsigned depth;
} linux24_pthread_mutex_t;
#define pthread_mutex_t linux24_pthread_mutex_t

typedef struct {
    int unused;
} linux24_pthread_condattr_t;
#define pthread_condattr_t linux24_pthread_condattr_t

typedef struct {
    volatile int word;
    struct linux24_thread* waiters;
} linux24_pthread_cond_t;
#define pthread_cond_t linux24_pthread_cond_t

#define PTHREAD_CREATE_JOINABLE 0
#define PTHREAD_CREATE_DETACHED 1
#define PTHREAD_CANCEL_ENABLE 0
#define PTHREAD_CANCEL_DISABLE 1
#define PTHREAD_CANCEL_DEFERRED 0
#define PTHREAD_CANCEL_ASYNCHRONOUS 1

#define PTHREAD_MUTEX_NORMAL 0
#define PTHREAD_MUTEX_RECURSIVE 1
#define PTHREAD_MUTEX_ERRORCHECK 2
#define PTHREAD_MUTEX_DEFAULT PTHREAD_MUTEX_NORMAL
#define PTHREAD_MUTEX_INITIALIZER \
    { 0, PTHREAD_MUTEX_NORMAL, 0, 0 }
#define PTHREAD_COND_INITIALIZER \
    { 0, 0 }

int pthread_attr_init(pthread_attr_t* attr);
int pthread_attr_destroy(pthread_attr_t* attr);
int pthread_attr_setstacksize(pthread_attr_t* attr, size_t size);
// Only joinable threads: PTHREAD_CREATE_DETACHED is refused (ENOTSUP).
int pthread_attr_setdetachstate(pthread_attr_t* attr, int state);
int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg);
int pthread_join(pthread_t thread, void** result);
int pthread_detach(pthread_t thread);
pthread_t pthread_self(void);
// Ends the calling thread (not the main thread: there it ends the process with status 0).
void pthread_exit(void* result) __attribute__((noreturn));
// newlib's signal.h declares these two with its own pthread_t: ours have names of their own.
#define pthread_kill linux24_pthread_kill
#define pthread_sigmask linux24_pthread_sigmask
int pthread_kill(pthread_t thread, int sig);
int pthread_sigmask(int how, const sigset_t* set, sigset_t* old);
// No cancellation: pthread_cancel answers ENOSYS, the type and state are kept as asked.
int pthread_cancel(pthread_t thread);
int pthread_setcanceltype(int type, int* old);
int pthread_setcancelstate(int state, int* old);
int pthread_equal(pthread_t a, pthread_t b);

int pthread_mutexattr_init(pthread_mutexattr_t* attr);
int pthread_mutexattr_destroy(pthread_mutexattr_t* attr);
int pthread_mutexattr_settype(pthread_mutexattr_t* attr, int type);
int pthread_mutex_init(pthread_mutex_t* mutex, const pthread_mutexattr_t* attr);
int pthread_mutex_destroy(pthread_mutex_t* mutex);
int pthread_mutex_lock(pthread_mutex_t* mutex);
int pthread_mutex_trylock(pthread_mutex_t* mutex);
int pthread_mutex_unlock(pthread_mutex_t* mutex);

int pthread_condattr_init(pthread_condattr_t* attr);
int pthread_condattr_destroy(pthread_condattr_t* attr);
int pthread_condattr_setclock(pthread_condattr_t* attr, clockid_t clock);
int pthread_cond_init(pthread_cond_t* cond, const pthread_condattr_t* attr);
int pthread_cond_destroy(pthread_cond_t* cond);
int pthread_cond_wait(pthread_cond_t* cond, pthread_mutex_t* mutex);
int pthread_cond_timedwait(pthread_cond_t* cond, pthread_mutex_t* mutex,
                           const struct timespec* deadline);
int pthread_cond_signal(pthread_cond_t* cond);
int pthread_cond_broadcast(pthread_cond_t* cond);

int sched_yield(void);
pid_t gettid(void);

#ifdef __cplusplus
}
#endif
