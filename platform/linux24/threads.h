// Threads of one process on the console's kernel, which has clone but no futex: locks
// spin on ARMv4T's only atomic instruction (SWP) and give the processor away with
// sched_yield while they wait; a thread that must sleep reads a pipe of its own.
#pragma once

namespace linux24 {

class SpinLock {
  public:
    void lock();
    bool try_lock();
    void unlock();

  private:
    volatile int word_ = 0;
};

class SpinGuard {
  public:
    explicit SpinGuard(SpinLock& lock) : lock_(lock) { lock_.lock(); }
    ~SpinGuard() { lock_.unlock(); }
    SpinGuard(const SpinGuard&) = delete;
    SpinGuard& operator=(const SpinGuard&) = delete;

  private:
    SpinLock& lock_;
};

// Ends every thread but the calling one (the kernel has no exit_group) and waits until
// they are gone.
void end_other_threads();

// In a forked child: only the calling thread was copied, so the others' records go (their
// thread ids belong to the parent's threads, which the child must never signal).
void forget_other_threads();

}  // namespace linux24
