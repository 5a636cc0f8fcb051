// Processes and signals through the kernel under qemu-arm. qemu-arm cannot start another
// ARM program (no binfmt in a container); exec is shown with the build machine's own
// /bin/sh, which the emulator hands to the host kernel.
#include <errno.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Shared by the signal handler and the tests. sig_atomic_t is written in one piece, and volatile
// makes the test read it again after raise or kill. No signal has number 0, so 0 stands for none
// received.
volatile sig_atomic_t last_signal = 0;
void remember(int sig) {
    last_signal = sig;
}

TEST(Linux24Process, SystemRunsTheShellAndReportsItsStatus) {
    // 127 is what a shell reports for a command it cannot find, so that row tells a missing
    // program from a shell that failed to start.
    struct {
        const char* command;
        int exit_status;
    } const cases[] = {{"exit 0", 0},
                       {"exit 3", 3},
                       {"test -d /", 0},
                       {"false", 1},
                       {"no-such-program-here 2>/dev/null", 127}};
    for (const auto& c : cases) {
        int status = system(c.command);
        // system returns a wait status, not the exit code itself. WEXITSTATUS means something only
        // when the shell ended by itself, so this is asserted first.
        ASSERT_TRUE(WIFEXITED(status)) << c.command << ": " << status;
        EXPECT_EQ(WEXITSTATUS(status), c.exit_status) << c.command;
    }
    EXPECT_NE(system(nullptr), 0);  // a shell is there
}

TEST(Linux24Process, ShellKilledBySignalReportsTheLibrarysNumber) {
    // The kernel's SIGUSR1 (10) and SIGTERM (15) must come back as newlib's numbers.
    struct {
        // $$ is the shell's own process number: it kills itself, and the status that system
        // returns carries the signal.
        const char* command;
        int sig;
    } const cases[] = {
        {"kill -USR1 $$", SIGUSR1}, {"kill -TERM $$", SIGTERM}, {"kill -USR2 $$", SIGUSR2}};
    for (const auto& c : cases) {
        int status = system(c.command);
        ASSERT_TRUE(WIFSIGNALED(status)) << c.command << ": " << status;
        EXPECT_EQ(WTERMSIG(status), c.sig) << c.command;
    }
}

TEST(Linux24Process, ForkedChildExitStatusReachesWaitpid) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // _exit leaves at once, so the child neither goes on with the remaining tests nor flushes
    // output buffers copied from the parent.
    if (child == 0) _exit(42);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 42);
    // The first waitpid collected the one child, so there is nothing left to wait for and the call
    // must fail, not block.
    EXPECT_EQ(waitpid(child, &status, 0), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(Linux24Process, ExecveReplacesTheProcess) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char sh[] = "/bin/sh", c[] = "-c", script[] = "exit 9";
        char* argv[] = {sh, c, script, nullptr};
        execve("/bin/sh", argv, nullptr);
        // Reached if execve failed, since a successful call does not return. 100 differs from the
        // script's 9, so the parent can tell the two apart.
        _exit(100);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_EQ(WEXITSTATUS(status), 9);
    char none[] = "/no/such/program";
    char* argv[] = {none, nullptr};
    // This runs in the test process itself: a failed execve leaves the caller running, with the
    // reason in errno.
    EXPECT_EQ(execve(none, argv, nullptr), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST(Linux24Process, SigactionDeliversTheSignalItWasSetFor) {
    // Most of these end the process by default, so each is raised only while the handler is in
    // place. The handler must receive the same number that was raised, though the kernel may
    // number the signal differently.
    const int signals[] = {SIGUSR1, SIGUSR2, SIGALRM, SIGCHLD, SIGPIPE};
    for (int sig : signals) {
        struct sigaction action = {}, old = {};
        action.sa_handler = remember;
        ASSERT_EQ(sigaction(sig, &action, &old), 0) << sig;
        last_signal = 0;
        ASSERT_EQ(raise(sig), 0);
        EXPECT_EQ(last_signal, sig);
        struct sigaction now = {};
        // One call puts the earlier action back and reads the current one, which must be the
        // handler set above.
        ASSERT_EQ(sigaction(sig, &old, &now), 0);
        EXPECT_EQ(now.sa_handler, remember);
    }
    EXPECT_EQ(sigaction(SIGEMT, nullptr, nullptr), -1);  // the kernel has no such signal
    EXPECT_EQ(errno, EINVAL);
}

TEST(Linux24Process, BlockedSignalWaitsUntilUnblocked) {
    ASSERT_NE(signal(SIGUSR2, remember), SIG_ERR);
    // sigset_t is a plain integer here, so 0 is the empty set.
    sigset_t set = 0, old = 0, now = 0;
    sigaddset(&set, SIGUSR2);
    ASSERT_EQ(sigprocmask(SIG_BLOCK, &set, &old), 0);
    // With a null set the call changes nothing and reports the mask in force; the first argument
    // is then ignored.
    ASSERT_EQ(sigprocmask(SIG_BLOCK, nullptr, &now), 0);
    EXPECT_TRUE(sigismember(&now, SIGUSR2));
    EXPECT_FALSE(sigismember(&now, SIGUSR1));
    last_signal = 0;
    // The blocked signal stays pending. A pending signal that becomes unblocked is delivered
    // before sigprocmask returns, so last_signal can be read straight after the old mask is
    // restored, with no wait.
    ASSERT_EQ(kill(getpid(), SIGUSR2), 0);
    EXPECT_EQ(last_signal, 0);
    ASSERT_EQ(sigprocmask(SIG_SETMASK, &old, nullptr), 0);
    EXPECT_EQ(last_signal, SIGUSR2);
    signal(SIGUSR2, SIG_DFL);
}

TEST(Linux24Process, IgnoredSignalIsIgnored) {
    ASSERT_NE(signal(SIGUSR1, SIG_IGN), SIG_ERR);
    EXPECT_EQ(raise(SIGUSR1), 0);  // would end the test program if not ignored
    // signal returns the action it replaces, which shows that SIG_IGN was stored; the default is
    // in force again for later tests.
    EXPECT_EQ(signal(SIGUSR1, SIG_DFL), SIG_IGN);
}

}  // namespace

// SA_RESETHAND gives the default action back once the handler has run; the flags asked
// for are the flags reported.
TEST(Linux24Process, SigactionFlagsReachTheKernel) {
    struct Case {
        int flags;
        bool reset;
    };
    // SA_NODEFER on its own must not reset the handler, and together with SA_RESETHAND it must not
    // prevent the reset.
    const Case cases[] = {
        {0, false}, {SA_RESETHAND, true}, {SA_NODEFER, false}, {SA_RESETHAND | SA_NODEFER, true}};
    for (const Case& c : cases) {
        struct sigaction action = {}, old = {}, now = {};
        action.sa_handler = remember;
        action.sa_flags = c.flags;
        ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);
        ASSERT_EQ(sigaction(SIGUSR1, nullptr, &now), 0);
        // The mask picks out the two flags under test, since the layer also reports others, such
        // as SA_RESTART.
        EXPECT_EQ(now.sa_flags & (SA_RESETHAND | SA_NODEFER), c.flags) << c.flags;
        EXPECT_NE(now.sa_flags & SA_RESTART, 0) << c.flags;  // calls always restart here
        last_signal = 0;
        // Raised once per case: after a reset the default action is in force, and a second SIGUSR1
        // would end the test program.
        ASSERT_EQ(raise(SIGUSR1), 0);
        EXPECT_EQ(last_signal, SIGUSR1) << c.flags;
        ASSERT_EQ(sigaction(SIGUSR1, nullptr, &now), 0);
        EXPECT_EQ(now.sa_handler, c.reset ? SIG_DFL : remember) << c.flags;
        ASSERT_EQ(sigaction(SIGUSR1, &old, nullptr), 0);
    }
}
