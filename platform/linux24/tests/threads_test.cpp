// Threads without futex under qemu-arm: clone, joins, SWP mutexes, condition variables
// on pipes, per-thread errno, the library atomics of ARMv4T, and a process ending with
// threads still running.
#include <errno.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace {

// Shared by the counting threads. The mutex guards value, while rounds is set before the first
// pthread_create and only read afterwards, so it needs no lock.
struct Counter {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    long value = 0;
    int rounds = 0;
};

// The increment is split into a load and a store with a yield between them in rounds 0, 64, 128
// and so on. If the mutex let a second thread in there, both would store the same v + 1 and the
// total would come out short.
void* count(void* arg) {
    auto* c = static_cast<Counter*>(arg);
    for (int i = 0; i < c->rounds; ++i) {
        pthread_mutex_lock(&c->mutex);
        long v = c->value;
        if (i % 64 == 0) sched_yield();  // give the others a chance to break in
        c->value = v + 1;
        pthread_mutex_unlock(&c->mutex);
    }
    // The count travels through the void* result, so the join also shows that each thread's own
    // return value comes back.
    return reinterpret_cast<void*>(static_cast<intptr_t>(c->rounds));
}

TEST(Linux24Threads, MutexKeepsCountsWhole) {
    for (int threads : {2, 4}) {
        Counter c;
        c.rounds = 20000;
        std::vector<pthread_t> ids(threads);
        // The vector has its full size before the first create, so the pthread_t slots never move.
        // The threads also point at c on this stack frame, which must outlive the joins below.
        for (auto& id : ids) ASSERT_EQ(pthread_create(&id, nullptr, count, &c), 0);
        for (auto& id : ids) {
            void* result = nullptr;
            ASSERT_EQ(pthread_join(id, &result), 0);
            EXPECT_EQ(reinterpret_cast<intptr_t>(result), c.rounds);
        }
        // With 4 threads of 20000 rounds the value must be exactly 80000: one lost update is
        // enough to fail.
        EXPECT_EQ(c.value, static_cast<long>(threads) * c.rounds) << threads << " threads";
    }
}

TEST(Linux24Threads, RecursiveAndErrorCheckingMutexes) {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    ASSERT_EQ(pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE), 0);
    pthread_mutex_t m;
    pthread_mutex_init(&m, &attr);
    EXPECT_EQ(pthread_mutex_lock(&m), 0);
    // The owner's second lock only raises the depth to 2, so the mutex stays held until two
    // unlocks have brought it back to 0.
    EXPECT_EQ(pthread_mutex_lock(&m), 0);
    EXPECT_EQ(pthread_mutex_unlock(&m), 0);
    EXPECT_EQ(pthread_mutex_destroy(&m), EBUSY);  // still held once
    EXPECT_EQ(pthread_mutex_unlock(&m), 0);
    // One unlock too many finds the lock word already 0 and is refused before the depth is
    // touched, so the mutex is still free for the destroy.
    EXPECT_EQ(pthread_mutex_unlock(&m), EPERM);
    EXPECT_EQ(pthread_mutex_destroy(&m), 0);

    // The attribute object can be reused because pthread_mutex_init copies the type: the change
    // counts only for mutexes initialised after it.
    ASSERT_EQ(pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK), 0);
    pthread_mutex_init(&m, &attr);
    EXPECT_EQ(pthread_mutex_lock(&m), 0);
    // pthread_mutex_lock retries trylock for as long as it gets EBUSY. The different answer for
    // the owner is what lets an error-checking lock return instead of spinning on itself.
    EXPECT_EQ(pthread_mutex_trylock(&m), EDEADLK);
    EXPECT_EQ(pthread_mutex_unlock(&m), 0);

    pthread_mutex_t plain = PTHREAD_MUTEX_INITIALIZER;
    EXPECT_EQ(pthread_mutex_trylock(&plain), 0);
    // A normal mutex does not look at its owner, so even the holder gets EBUSY. A second
    // pthread_mutex_lock here would spin forever, hence trylock.
    EXPECT_EQ(pthread_mutex_trylock(&plain), EBUSY);
    EXPECT_EQ(pthread_mutex_unlock(&plain), 0);
}

// The mutex guards items, done and sum. Consumers wait until items has something in it or done is
// set, and each change to either is announced through changed.
struct Queue {
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
    std::vector<int> items;
    bool done = false;
    long sum = 0;
};

// Holds the mutex throughout except inside the wait, which gives it up while asleep and takes it
// again before returning. The wait sits in a loop because another consumer may have emptied the
// vector before this one got the mutex back.
void* consume(void* arg) {
    auto* q = static_cast<Queue*>(arg);
    pthread_mutex_lock(&q->mutex);
    for (;;) {
        while (q->items.empty() && !q->done) pthread_cond_wait(&q->changed, &q->mutex);
        // An empty vector after the wait loop means done is set. Items still queued when done is
        // set are therefore taken before a consumer leaves.
        if (q->items.empty()) break;
        q->sum += q->items.back();
        q->items.pop_back();
    }
    pthread_mutex_unlock(&q->mutex);
    return nullptr;
}

TEST(Linux24Threads, ConditionVariableHandsOverEveryItem) {
    Queue q;
    pthread_t consumers[3];
    for (auto& c : consumers) ASSERT_EQ(pthread_create(&c, nullptr, consume, &q), 0);
    long expected = 0;
    for (int i = 1; i <= 500; ++i) {
        pthread_mutex_lock(&q.mutex);
        q.items.push_back(i);
        // A signal with no waiter is simply dropped. No item is lost by that, since a consumer
        // looks at the vector under the mutex before it decides to wait.
        pthread_cond_signal(&q.changed);
        pthread_mutex_unlock(&q.mutex);
        expected += i;
    }
    pthread_mutex_lock(&q.mutex);
    q.done = true;
    // All three consumers may be asleep and each must see done. A signal would wake just one and
    // leave the joins below hanging.
    pthread_cond_broadcast(&q.changed);
    pthread_mutex_unlock(&q.mutex);
    for (auto& c : consumers) ASSERT_EQ(pthread_join(c, nullptr), 0);
    // 1 + 2 + ... + 500 is 125250. An item taken twice or never would change the sum.
    EXPECT_EQ(q.sum, expected);
    EXPECT_EQ(pthread_cond_destroy(&q.changed), 0);
}

TEST(Linux24Threads, TimedWaitTimesOutWhenNobodySignals) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t c = PTHREAD_COND_INITIALIZER;
    struct timeval now;
    gettimeofday(&now, nullptr);
    // The deadline is an absolute time of day, 100 ms ahead. At tv_usec 950000 the nanoseconds
    // come to 1050000000, which the carry below turns into one more second and 50000000. Even the
    // largest sum, 1099999000, fits a 32-bit long.
    struct timespec deadline = {now.tv_sec, (now.tv_usec + 100000) * 1000L};
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(&m);
    EXPECT_EQ(pthread_cond_timedwait(&c, &m, &deadline), ETIMEDOUT);
    struct timeval after;
    gettimeofday(&after, nullptr);
    long long waited = (after.tv_sec - now.tv_sec) * 1000000LL + (after.tv_usec - now.tv_usec);
    // The layer polls in whole milliseconds and drops the fractions of both times, so a wait can
    // end slightly before its 100 ms. The 5 ms of slack allow for that.
    EXPECT_GE(waited, 95000);
    EXPECT_EQ(pthread_mutex_trylock(&m), EBUSY);  // held again on return
    pthread_mutex_unlock(&m);
    EXPECT_EQ(pthread_cond_destroy(&c), 0);  // no waiter left behind
}

// Reads errno twice, once right after the failing close and once after a yield, so that a value
// overwritten by another thread in between would show. A null result means that close did not
// fail.
void* fail_open(void* arg) {
    errno = 0;
    if (close(-1) != -1) return nullptr;
    *static_cast<int*>(arg) = errno;
    sched_yield();
    return reinterpret_cast<void*>(static_cast<intptr_t>(errno));
}

TEST(Linux24Threads, ErrnoIsPerThread) {
    // Cleared before the thread starts, so that an EBADF leaking from the other thread would be
    // seen in the last check of errno.
    errno = 0;
    int seen = 0;
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, nullptr, fail_open, &seen), 0);
    void* result;
    ASSERT_EQ(pthread_join(t, &result), 0);
    EXPECT_EQ(seen, EBADF);
    EXPECT_EQ(reinterpret_cast<intptr_t>(result), EBADF);
    EXPECT_EQ(errno, 0);  // the main thread's errno is untouched
    EXPECT_NE(pthread_self(), t);
    EXPECT_TRUE(pthread_equal(pthread_self(), pthread_self()));
}

// Three widths, 64, 32 and 16 bits, each shared by all the adding threads. The test sets their
// starting values before it creates any thread.
std::atomic<long long> wide{0};
std::atomic<unsigned> narrow{0};
std::atomic<unsigned short> half{0};

void* add_atomically(void*) {
    for (int i = 0; i < 10000; ++i) {
        wide.fetch_add(3);
        narrow.fetch_add(1);
        half.fetch_add(1);
        if (i % 128 == 0) sched_yield();
    }
    return nullptr;
}

TEST(Linux24Threads, LibraryAtomicsAreAtomic) {
    // The start value 1 << 40 lies wholly in the upper 32-bit word, so an addition that handled
    // only the lower word properly, or tore the two apart, would spoil the result.
    wide = 1LL << 40;
    narrow = 0;
    half = 0;
    pthread_t a, b;
    ASSERT_EQ(pthread_create(&a, nullptr, add_atomically, nullptr), 0);
    ASSERT_EQ(pthread_create(&b, nullptr, add_atomically, nullptr), 0);
    // The main thread joins in as the third adder: 3 threads of 10000 rounds give 30000 additions
    // to each variable, and 90000 on wide. 30000 also stays below the 16-bit limit of 65535, so
    // half does not wrap.
    add_atomically(nullptr);
    pthread_join(a, nullptr);
    pthread_join(b, nullptr);
    EXPECT_EQ(wide.load(), (1LL << 40) + 3 * 30000);
    EXPECT_EQ(narrow.load(), 30000u);
    EXPECT_EQ(half.load(), 30000u);
    long long expected = 5;
    // A failed exchange stores the value it found in expected. That is why the same call succeeds
    // the second time without expected being set again.
    EXPECT_FALSE(wide.compare_exchange_strong(expected, 6));
    EXPECT_EQ(expected, (1LL << 40) + 90000);
    EXPECT_TRUE(wide.compare_exchange_strong(expected, 6));
    EXPECT_EQ(wide.exchange(7), 6);
}

// The process keeps the write end open too, so the read sees neither data nor end of file and
// stays blocked.
void* block_forever(void* arg) {
    int* fds = static_cast<int*>(arg);
    char byte;
    read(fds[0], &byte, 1);  // nobody writes
    return nullptr;
}

// The kernel has no exit_group: exit ends the other threads itself, and the status
// reaches the parent.
TEST(Linux24Threads, ExitEndsTheOtherThreads) {
    // The exit under test happens in a child, so the test program itself survives to collect the
    // status.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        static int fds[2];
        // The codes 90 and 91 tell a failed setup from the expected 7, and _exit leaves without
        // the cleanup that exit performs.
        if (pipe(fds) < 0) _exit(90);
        pthread_t t[3];
        for (auto& id : t)
            if (pthread_create(&id, nullptr, block_forever, fds) != 0) _exit(91);
        exit(7);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

}  // namespace

namespace {

// 0 means that no signal has arrived yet, which works because a thread id is never 0. It is
// volatile because the thread spins on it while the handler writes it.
volatile int signalled_in = 0;
void note_thread(int) {
    signalled_in = static_cast<int>(gettid());
}

void* exit_early(void* arg) {
    auto* seen_tid = static_cast<volatile int*>(arg);
    *seen_tid = static_cast<int>(gettid());
    while (!signalled_in) sched_yield();  // wait for pthread_kill to reach this thread
    pthread_exit(reinterpret_cast<void*>(55));
}

TEST(Linux24Threads, KillReachesTheThreadAndExitGivesItsResult) {
    // The handler must be in place before the signal is sent: the default action of SIGUSR1 would
    // end the whole process.
    ASSERT_NE(signal(SIGUSR1, note_thread), SIG_ERR);
    volatile int tid = 0;
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, nullptr, exit_early, const_cast<int*>(&tid)), 0);
    while (!tid) sched_yield();
    // The loop above has waited for the thread to publish its id, so the signal goes to a thread
    // that is already running exit_early.
    ASSERT_EQ(pthread_kill(t, SIGUSR1), 0);
    void* result = nullptr;
    ASSERT_EQ(pthread_join(t, &result), 0);
    EXPECT_EQ(signalled_in, tid);  // the handler ran on that thread
    // The main thread's id equals the process id, so this rules out delivery to the main thread.
    EXPECT_NE(signalled_in, static_cast<int>(getpid()));
    EXPECT_EQ(reinterpret_cast<intptr_t>(result), 55);
    signal(SIGUSR1, SIG_DFL);

    pthread_attr_t attr;
    pthread_attr_init(&attr);
    EXPECT_EQ(pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED), 0);
    EXPECT_EQ(pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_JOINABLE), 0);
    EXPECT_EQ(pthread_attr_setdetachstate(&attr, 7), EINVAL);
}

}  // namespace

namespace {

// Returns the byte it read, or null when the read fails or meets end of file, so the joiner can
// tell a real 'x' from a thread that was disturbed.
void* wait_for_byte(void* arg) {
    int* fds = static_cast<int*>(arg);
    char byte = 0;
    if (read(fds[0], &byte, 1) != 1) return nullptr;
    return reinterpret_cast<void*>(static_cast<intptr_t>(byte));
}

// A forked child holds only the thread that forked: its exit must not end the parent's
// threads (their ids are the parent's).
TEST(Linux24Threads, ChildExitLeavesTheParentsThreads) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pthread_t t;
    // Created before the fork, so the child's copy of the thread table still describes this thread
    // although it does not run there.
    ASSERT_EQ(pthread_create(&t, nullptr, wait_for_byte, fds), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) exit(3);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 3);
    // Written only after the child has been reaped: the thread has to be alive after the child's
    // exit to receive it.
    ASSERT_EQ(write(fds[1], "x", 1), 1);
    void* result = nullptr;
    ASSERT_EQ(pthread_join(t, &result), 0);
    EXPECT_EQ(reinterpret_cast<intptr_t>(result), 'x');
    close(fds[0]);
    close(fds[1]);
}

}  // namespace

namespace {

thread_local int tls_counter = 7;  // initialised data: each thread starts from 7
thread_local long tls_zero[64];    // zeroes: each thread starts from nothing

void* use_thread_storage(void* arg) {
    const int add = static_cast<int>(reinterpret_cast<intptr_t>(arg));
    // Taken before the first write, so it shows what the new thread was given, not what it made of
    // it.
    bool fresh = tls_counter == 7;
    for (long v : tls_zero) fresh = fresh && v == 0;
    for (int i = 0; i < 1000; ++i) {
        tls_counter += add;
        tls_zero[i % 64] += add;
        if (i % 100 == 0) sched_yield();  // the others run meanwhile
    }
    // Index 0 is hit for i = 0, 64, ..., 960, which is 16 times. With add = 3 the thread must end
    // with tls_counter at 3007 and tls_zero[0] at 48.
    const bool kept = tls_counter == 7 + 1000 * add && tls_zero[0] == 16 * add;
    return reinterpret_cast<void*>(static_cast<intptr_t>(fresh && kept));
}

void* end_at_once(void* arg) {
    return arg;
}

}  // namespace

// thread_local variables: ARMv4T has no thread register, the layer answers
// __aeabi_read_tp with a copy of the program's TLS image per thread.
TEST(Linux24Threads, ThreadLocalVariablesBelongToEachThread) {
    // Set before the threads exist: they must still start from the initial 7, not from a copy of
    // the main thread's current value.
    tls_counter = 100;
    pthread_t threads[4];
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(pthread_create(&threads[i], nullptr, use_thread_storage,
                                 reinterpret_cast<void*>(static_cast<intptr_t>(i + 1))),
                  0);
    for (pthread_t t : threads) {
        void* result = nullptr;
        ASSERT_EQ(pthread_join(t, &result), 0);
        EXPECT_EQ(result, reinterpret_cast<void*>(1));
    }
    EXPECT_EQ(tls_counter, 100);  // the main thread's own, untouched by the others
}

// A detached thread's slot is freed once it has ended: far more of them than the table
// holds (32) can be made one after another.
TEST(Linux24Threads, DetachedThreadsGiveTheirSlotsBack) {
    // Slot 0 is the main thread's, which leaves 31 for others. If slots were not given back, the
    // create at i = 31 would fail with EAGAIN at the latest.
    for (int i = 0; i < 100; ++i) {
        pthread_t t;
        ASSERT_EQ(pthread_create(&t, nullptr, end_at_once, nullptr), 0) << "thread " << i;
        ASSERT_EQ(pthread_detach(t), 0);
        usleep(2000);  // time to end, so that the next create can take its slot
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The second round takes the other route: pthread_create detaches the thread itself, so the
    // caller must not join or detach it again.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    for (int i = 0; i < 100; ++i) {
        pthread_t t;
        ASSERT_EQ(pthread_create(&t, &attr, end_at_once, nullptr), 0) << "thread " << i;
        usleep(2000);
    }
    pthread_attr_destroy(&attr);
}

// Conditions accept both clocks: 2.4 has no monotonic one, and the layer's CLOCK_MONOTONIC
// is the time of day, which the timed wait measures by.
TEST(Linux24Threads, ConditionClockIsChosenAndTimedWaitUsesIt) {
    pthread_condattr_t attr;
    ASSERT_EQ(pthread_condattr_init(&attr), 0);
    EXPECT_EQ(pthread_condattr_setclock(&attr, static_cast<clockid_t>(2)), EINVAL);  // CPU time
    ASSERT_EQ(pthread_condattr_setclock(&attr, CLOCK_MONOTONIC), 0);
    pthread_cond_t cond;
    ASSERT_EQ(pthread_cond_init(&cond, &attr), 0);
    pthread_condattr_destroy(&attr);
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    struct timespec start, until, end;
    ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &start), 0);
    until = start;
    // 50 ms ahead, with the same carry: 970000000 becomes 1020000000 and then 20000000 in the next
    // second.
    until.tv_nsec += 50 * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_nsec -= 1000000000L;
        until.tv_sec += 1;
    }
    pthread_mutex_lock(&mutex);
    EXPECT_EQ(pthread_cond_timedwait(&cond, &mutex, &until), ETIMEDOUT);
    pthread_mutex_unlock(&mutex);
    ASSERT_EQ(clock_gettime(CLOCK_MONOTONIC, &end), 0);
    // The nanosecond part may be negative when a second boundary was crossed: from 0.98 s to 1.03
    // s gives 1000 - 950 = 50 ms.
    const long long waited_ms =
        (end.tv_sec - start.tv_sec) * 1000LL + (end.tv_nsec - start.tv_nsec) / 1000000;
    EXPECT_GE(waited_ms, 45);
    // The upper bound would catch a deadline measured against a clock with another starting point,
    // which could lie far in the future.
    EXPECT_LT(waited_ms, 5000);
    pthread_cond_destroy(&cond);
}
