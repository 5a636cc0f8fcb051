#include "platform/linux24/threads.h"

#include <errno.h>
#include <reent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/time.h>

#include <cstddef>
#include <cstdint>

#include <pthread.h>
#include <sys/mman.h>
#include "platform/linux24/kernel_call.h"
#include "platform/linux24/tls.h"
#include "platform/linux24/translate.h"

// One thread of the process. The main thread is slot 0; the others are found by their
// stack: every stack here is a mapping of ours, so the stack pointer names its thread
// without any thread register (ARMv4T has none, and 2.4 no set_tls).
struct linux24_thread {
    uintptr_t stack_low = 0, stack_high = 0;
    long tid = 0;
    int error = 0;
    int wake[2] = {-1, -1};  // the pipe it sleeps on in a condition wait
    int done[2] = {-1, -1};  // written once when it ends, read by its joiner
    volatile int in_use = 0;
    volatile int exited = 0;
    volatile int detached = 0;  // nobody joins it: its slot is freed after it ends
    void* storage = nullptr;    // its thread pointer: thread_local variables (tls.h)
    void* (*start)(void*) = nullptr;
    void* arg = nullptr;
    void* result = nullptr;
    linux24_thread* next_waiter = nullptr;
};

namespace linux24 {
namespace {

constexpr int kMaxThreads = 32;
constexpr size_t kDefaultStack = 256 * 1024;
constexpr size_t kGuard = 4096;
// The kernel signal that asks a thread to end at once (a real-time signal, which
// nothing in the C library's set of numbers can reach).
constexpr int kEndSignal = 33;
// What qemu-arm and Linux 2.4 both take for a thread: shared memory, files, folder and
// signal handlers, in the caller's thread group.
constexpr long kThreadFlags = 0x50f00;

linux24_thread threads[kMaxThreads];
SpinLock table_lock;

int swap_word(volatile int* word, int value) {
    int old;
    asm volatile("swp %0, %1, [%2]" : "=&r"(old) : "r"(value), "r"(word) : "memory");
    return old;
}

long arg(const void* p) {
    return reinterpret_cast<long>(p);
}

linux24_thread* current() {
    uintptr_t sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    for (int i = 1; i < kMaxThreads; ++i) {
        linux24_thread& t = threads[i];
        if (t.in_use && sp >= t.stack_low && sp < t.stack_high) return &t;
    }
    return &threads[0];
}

bool make_pipe(int fds[2]) {
    if (fds[0] >= 0) return true;
    return kernel_call<kPipe>(arg(fds)) == 0;
}

void close_pipe(int fds[2]) {
    for (int i = 0; i < 2; ++i) {
        if (fds[i] >= 0) kernel_call<kClose>(fds[i]);
        fds[i] = -1;
    }
}

void write_byte(int fd) {
    char byte = 1;
    while (kernel_call<kWrite>(fd, arg(&byte), 1) == -4 /*EINTR*/) {
    }
}

void read_byte(int fd) {
    char byte;
    while (kernel_call<kRead>(fd, arg(&byte), 1) == -4 /*EINTR*/) {
    }
}

// The thread's last steps: nothing may touch its stack once it says it has exited, for
// its joiner may unmap the stack at once.
[[noreturn]] void exit_thread(linux24_thread* self) {
    volatile int* flag = &self->exited;
    register long r0 asm("r0") = 0;
    asm volatile(
        "mov r1, #1\n\t"
        "str r1, [%[flag]]\n\t"
        "swi 0x900001"
        :
        : [flag] "r"(flag), "r"(r0)
        : "r1", "memory");
    __builtin_unreachable();
}

struct KernelSigaction {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask[2];
};

extern "C" void linux24_signal_return();

void end_signal_handler(int) {
    linux24_thread* self = current();
    if (self != &threads[0]) exit_thread(self);
}

void install_end_signal() {
    static volatile int installed = 0;
    if (swap_word(&installed, 1)) return;
    KernelSigaction action{};
    action.handler = end_signal_handler;
    action.flags = 0x04000000;  // SA_RESTORER
    action.restorer = linux24_signal_return;
    kernel_call<kRtSigaction>(kEndSignal, arg(&action), 0, 8);
}

extern "C" [[noreturn]] void linux24_thread_main(linux24_thread* self) {
    self->tid = kernel_call<kGettid>();
    self->result = self->start(self->arg);
    write_byte(self->done[1]);
    exit_thread(self);
}

}  // namespace

void SpinLock::lock() {
    while (swap_word(&word_, 1)) kernel_call<kSchedYield>();
}
bool SpinLock::try_lock() {
    return swap_word(&word_, 1) == 0;
}
void SpinLock::unlock() {
    asm volatile("" ::: "memory");
    word_ = 0;
}

void forget_other_threads() {
    linux24_thread* self = current();
    for (int i = 1; i < kMaxThreads; ++i)
        if (&threads[i] != self) threads[i].in_use = 0;
}

void end_other_threads() {
    linux24_thread* self = current();
    for (int i = 1; i < kMaxThreads; ++i) {
        linux24_thread& t = threads[i];
        if (!t.in_use || &t == self || t.exited) continue;
        kernel_call<kTkill>(t.tid, kEndSignal);
        while (!t.exited) kernel_call<kSchedYield>();
    }
}

}  // namespace linux24

using namespace linux24;

// The clone call in assembly (the child starts on its new stack) and the return from a
// signal handler: without SA_SIGINFO the kernel lays out the plain signal frame, which
// sigreturn (119) undoes, not rt_sigreturn.
asm(R"(
    .text
    .arm
    .global linux24_clone
    .type linux24_clone, %function
@ r0: flags, r1: the child's stack, whose top word holds its thread record.
linux24_clone:
    swi     0x900078
    cmp     r0, #0
    bxne    lr
    ldr     r0, [sp]
    mov     fp, #0
    bl      linux24_thread_main
    .size linux24_clone, . - linux24_clone

    .global linux24_signal_return
    .type linux24_signal_return, %function
linux24_signal_return:
    swi     0x900077
    .size linux24_signal_return, . - linux24_signal_return
)");
extern "C" long linux24_clone(long flags, void* stack);

extern "C" {

// errno is per thread. The main thread's is newlib's own, so newlib's functions that set
// errno through their reentrancy pointer keep working there.
int* __errno() {
    linux24_thread* self = current();
    return self == &threads[0] ? &_impure_ptr->_errno : &self->error;
}

int sched_yield() {
    return static_cast<int>(kernel_call<kSchedYield>());
}
pid_t gettid() {
    return static_cast<pid_t>(kernel_call<kGettid>());
}

int pthread_attr_init(pthread_attr_t* attr) {
    attr->stack_size = kDefaultStack;
    attr->detached = PTHREAD_CREATE_JOINABLE;
    return 0;
}
int pthread_attr_setdetachstate(pthread_attr_t* attr, int state) {
    if (state != PTHREAD_CREATE_JOINABLE && state != PTHREAD_CREATE_DETACHED) return EINVAL;
    attr->detached = state;
    return 0;
}
int pthread_attr_destroy(pthread_attr_t*) {
    return 0;
}
int pthread_attr_setstacksize(pthread_attr_t* attr, size_t size) {
    if (size < 16384) return EINVAL;
    attr->stack_size = (size + 4095) & ~size_t{4095};
    return 0;
}

// What an ended thread leaves: its stack and pipes, then its slot. A thread cannot unmap
// the stack it runs on, so its joiner or, for a detached thread, the next pthread_create
// or pthread_detach frees them.
static void release_thread(linux24_thread* t) {
    munmap(reinterpret_cast<void*>(t->stack_low), t->stack_high - t->stack_low);
    close_pipe(t->done);
    close_pipe(t->wake);
    free_thread_storage(t->storage);
    t->storage = nullptr;
    t->in_use = 0;
}

// Frees every detached thread that has ended. The table lock is held.
static void release_ended_detached() {
    for (int i = 1; i < kMaxThreads; ++i) {
        linux24_thread& t = threads[i];
        if (t.in_use == 1 && t.detached && t.exited) release_thread(&t);
    }
}

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* a) {
    size_t stack_size = attr ? attr->stack_size : kDefaultStack;
    linux24_thread* t = nullptr;
    {
        SpinGuard guard(table_lock);
        release_ended_detached();
        for (int i = 1; i < kMaxThreads && !t; ++i)
            if (!threads[i].in_use) t = &threads[i];
        if (!t) return EAGAIN;
        *t = linux24_thread{};
        t->in_use = 2;  // reserved, not yet a stack to be found by
    }
    t->storage = make_thread_storage();
    if (!t->storage || !make_pipe(t->done)) {
        free_thread_storage(t->storage);
        t->storage = nullptr;
        t->in_use = 0;
        return EAGAIN;
    }
    void* stack = mmap(nullptr, stack_size + kGuard, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (stack == MAP_FAILED) {
        close_pipe(t->done);
        free_thread_storage(t->storage);
        t->storage = nullptr;
        t->in_use = 0;
        return EAGAIN;
    }
    mprotect(stack, kGuard, PROT_NONE);
    install_end_signal();
    t->stack_low = reinterpret_cast<uintptr_t>(stack);
    t->stack_high = t->stack_low + kGuard + stack_size;
    t->start = start;
    t->arg = a;
    auto* top = reinterpret_cast<linux24_thread**>(t->stack_high) - 2;  // 8-byte aligned
    top[0] = t;
    t->in_use = 1;
    long tid = linux24_clone(kThreadFlags, top);
    if (is_error(tid)) {
        t->in_use = 0;
        munmap(stack, stack_size + kGuard);
        close_pipe(t->done);
        free_thread_storage(t->storage);
        t->storage = nullptr;
        return errno_from_kernel(static_cast<int>(-tid));
    }
    t->tid = tid;
    *thread = t;
    if (attr && attr->detached == PTHREAD_CREATE_DETACHED) pthread_detach(t);
    return 0;
}

// The thread pointer of the calling thread, for __aeabi_read_tp below. The main
// thread's storage is made at its first thread_local access.
void* linux24_thread_pointer() {
    linux24_thread* self = current();
    if (!self->storage) {
        self->storage = make_thread_storage();
        if (!self->storage) abort();  // no memory for the first thread_local variable
    }
    return self->storage;
}

int pthread_detach(pthread_t t) {
    if (t == &threads[0] || t->in_use != 1) return EINVAL;
    SpinGuard guard(table_lock);
    t->detached = 1;
    release_ended_detached();
    return 0;
}

int pthread_join(pthread_t t, void** result) {
    if (t == current()) return EDEADLK;
    read_byte(t->done[0]);
    while (!t->exited) kernel_call<kSchedYield>();
    if (result) *result = t->result;
    release_thread(t);
    return 0;
}

pthread_t pthread_self() {
    return current();
}
int pthread_equal(pthread_t a, pthread_t b) {
    return a == b;
}

void pthread_exit(void* result) {
    linux24_thread* self = current();
    if (self == &threads[0]) exit(0);
    self->result = result;
    write_byte(self->done[1]);
    exit_thread(self);
}

int pthread_kill(pthread_t t, int sig) {
    int kernel_signal = sig == 0 ? 0 : signal_to_kernel(sig);
    if (kernel_signal < 0) return EINVAL;
    long tid = t == &threads[0] ? kernel_call<kGetpid>() : t->tid;
    long r = kernel_call<kTkill>(tid, kernel_signal);
    return is_error(r) ? errno_from_kernel(static_cast<int>(-r)) : 0;
}

// The kernel's signal mask belongs to each thread already.
int pthread_sigmask(int how, const sigset_t* set, sigset_t* old) {
    return sigprocmask(how, set, old) == 0 ? 0 : errno;
}

int pthread_cancel(pthread_t) {
    return ENOSYS;
}
int pthread_setcanceltype(int type, int* old) {
    static int kept = PTHREAD_CANCEL_DEFERRED;
    if (old) *old = kept;
    kept = type;
    return 0;
}
int pthread_setcancelstate(int state, int* old) {
    static int kept = PTHREAD_CANCEL_ENABLE;
    if (old) *old = kept;
    kept = state;
    return 0;
}

int pthread_mutexattr_init(pthread_mutexattr_t* attr) {
    attr->type = PTHREAD_MUTEX_NORMAL;
    return 0;
}
int pthread_mutexattr_destroy(pthread_mutexattr_t*) {
    return 0;
}
int pthread_mutexattr_settype(pthread_mutexattr_t* attr, int type) {
    if (type < PTHREAD_MUTEX_NORMAL || type > PTHREAD_MUTEX_ERRORCHECK) return EINVAL;
    attr->type = type;
    return 0;
}

int pthread_mutex_init(pthread_mutex_t* m, const pthread_mutexattr_t* attr) {
    *m = pthread_mutex_t{0, attr ? attr->type : PTHREAD_MUTEX_NORMAL, nullptr, 0};
    return 0;
}
int pthread_mutex_destroy(pthread_mutex_t* m) {
    return m->word ? EBUSY : 0;
}

int pthread_mutex_trylock(pthread_mutex_t* m) {
    linux24_thread* self = current();
    if (m->type != PTHREAD_MUTEX_NORMAL && m->owner == self && m->word) {
        if (m->type == PTHREAD_MUTEX_ERRORCHECK) return EDEADLK;
        ++m->depth;
        return 0;
    }
    if (swap_word(&m->word, 1)) return EBUSY;
    m->owner = self;
    m->depth = 1;
    return 0;
}

int pthread_mutex_lock(pthread_mutex_t* m) {
    int r;
    while ((r = pthread_mutex_trylock(m)) == EBUSY) kernel_call<kSchedYield>();
    return r;
}

int pthread_mutex_unlock(pthread_mutex_t* m) {
    if (m->type != PTHREAD_MUTEX_NORMAL) {
        if (m->owner != current() || !m->word) return EPERM;
        if (--m->depth > 0) return 0;
    }
    m->owner = nullptr;
    asm volatile("" ::: "memory");
    m->word = 0;
    return 0;
}

// Condition waits time out by the time of day: without a monotonic clock in 2.4, the
// layer's CLOCK_MONOTONIC is that same clock (time.cpp), so either may be chosen.
int pthread_condattr_init(pthread_condattr_t* attr) {
    attr->unused = 0;
    return 0;
}
int pthread_condattr_destroy(pthread_condattr_t*) {
    return 0;
}
int pthread_condattr_setclock(pthread_condattr_t*, clockid_t clock) {
    return clock == CLOCK_REALTIME || clock == CLOCK_MONOTONIC ? 0 : EINVAL;
}

int pthread_cond_init(pthread_cond_t* c, const pthread_condattr_t*) {
    *c = pthread_cond_t{0, nullptr};
    return 0;
}
int pthread_cond_destroy(pthread_cond_t* c) {
    return c->waiters ? EBUSY : 0;
}

namespace {

void cond_lock(pthread_cond_t* c) {
    while (swap_word(&c->word, 1)) kernel_call<kSchedYield>();
}
void cond_unlock(pthread_cond_t* c) {
    asm volatile("" ::: "memory");
    c->word = 0;
}

// True when the thread was still waiting (and is now taken off the list).
bool remove_waiter(pthread_cond_t* c, linux24_thread* self) {
    for (linux24_thread** p = &c->waiters; *p; p = &(*p)->next_waiter) {
        if (*p == self) {
            *p = self->next_waiter;
            return true;
        }
    }
    return false;
}

// Milliseconds from now to an absolute time of day, at least 0.
int milliseconds_until(const struct timespec* deadline) {
    struct timeval now;
    gettimeofday(&now, nullptr);
    long long ms = (static_cast<long long>(deadline->tv_sec) - now.tv_sec) * 1000 +
                   (deadline->tv_nsec / 1000000 - now.tv_usec / 1000);
    if (ms < 0) return 0;
    return ms > 0x7fffffff ? 0x7fffffff : static_cast<int>(ms);
}

int cond_wait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* deadline) {
    linux24_thread* self = current();
    if (!make_pipe(self->wake)) return EAGAIN;
    cond_lock(c);
    self->next_waiter = nullptr;
    linux24_thread** tail = &c->waiters;
    while (*tail) tail = &(*tail)->next_waiter;
    *tail = self;
    cond_unlock(c);
    unsigned depth = m->depth;
    m->depth = 1;
    pthread_mutex_unlock(m);

    int result = 0;
    if (deadline) {
        struct {
            int fd;
            short events, revents;
        } wait_for{self->wake[0], 1 /*POLLIN*/, 0};
        long r;
        do {
            r = kernel_call<kPoll>(arg(&wait_for), 1, milliseconds_until(deadline));
        } while (r == -4 /*EINTR*/);
        if (r == 0) {
            cond_lock(c);
            bool still_waiting = remove_waiter(c, self);
            cond_unlock(c);
            // A signal that came meanwhile has written its byte, or will: take it.
            if (still_waiting)
                result = ETIMEDOUT;
            else
                read_byte(self->wake[0]);
        } else {
            read_byte(self->wake[0]);
        }
    } else {
        read_byte(self->wake[0]);
    }
    pthread_mutex_lock(m);
    m->depth = depth;
    return result;
}

}  // namespace

int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    return cond_wait(c, m, nullptr);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* deadline) {
    return cond_wait(c, m, deadline);
}

int pthread_cond_signal(pthread_cond_t* c) {
    cond_lock(c);
    linux24_thread* t = c->waiters;
    if (t) c->waiters = t->next_waiter;
    cond_unlock(c);
    if (t) write_byte(t->wake[1]);
    return 0;
}

int pthread_cond_broadcast(pthread_cond_t* c) {
    cond_lock(c);
    linux24_thread* t = c->waiters;
    c->waiters = nullptr;
    cond_unlock(c);
    while (t) {
        linux24_thread* next = t->next_waiter;
        write_byte(t->wake[1]);
        t = next;
    }
    return 0;
}

// newlib's malloc serialises through these (its own are empty in a single-thread build).
namespace {
pthread_mutex_t malloc_mutex = {0, PTHREAD_MUTEX_RECURSIVE, nullptr, 0};
}
void __malloc_lock(struct _reent*) {
    pthread_mutex_lock(&malloc_mutex);
}
void __malloc_unlock(struct _reent*) {
    pthread_mutex_unlock(&malloc_mutex);
}

}  // extern "C"

// The compiler's call for the thread pointer keeps every register but r0 (and ip, lr).
asm(R"(
    .text
    .arm
    .global __aeabi_read_tp
    .type __aeabi_read_tp, %function
__aeabi_read_tp:
    stmfd   sp!, {r1-r3, lr}
    bl      linux24_thread_pointer
    ldmfd   sp!, {r1-r3, lr}
    bx      lr
    .size __aeabi_read_tp, . - __aeabi_read_tp
)");
