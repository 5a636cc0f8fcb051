// Processes: exit, signals to processes, fork and exec, waiting, and system().
#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/linux24/kernel_call.h"
#include "platform/linux24/threads.h"
#include "platform/linux24/translate.h"

using namespace linux24;

// Each call here goes to the kernel through kernel_call, and what differs is translated on the
// way: signal numbers going in, the wait status coming out, failures through to_result. The
// underscore names hold the code and several plain names are aliases of them. system builds on
// these calls, except in its child, which runs in the parent's memory and so makes its last steps
// with raw kernel calls.
extern char** environ;

namespace {
long arg(const void* p) {
    return reinterpret_cast<long>(p);
}
}  // namespace

extern "C" {

// The console's kernel has no exit_group: the process's other threads are ended first.
void _exit(int status) {
    end_other_threads();
    for (;;) kernel_call<kExit>(status);
}

pid_t _getpid() {
    return static_cast<pid_t>(kernel_call<kGetpid>());
}
pid_t getpid() __attribute__((alias("_getpid")));
pid_t getppid() {
    return static_cast<pid_t>(kernel_call<kGetppid>());
}

int _kill(pid_t pid, int sig) {
    // Signal 0 sends nothing and only asks whether the process can be signalled, so it skips the
    // translation.
    int kernel_signal = sig == 0 ? 0 : signal_to_kernel(sig);
    if (kernel_signal < 0) {
        errno = EINVAL;
        return -1;
    }
    return static_cast<int>(to_result(kernel_call<kKill>(pid, kernel_signal)));
}
int kill(pid_t pid, int sig) __attribute__((alias("_kill")));

pid_t _fork() {
    auto pid = static_cast<pid_t>(to_result(kernel_call<kFork>()));
    // Only the calling thread exists in the child, so the records of the others must go before
    // anything there relies on them.
    if (pid == 0) forget_other_threads();
    return pid;
}
pid_t fork() __attribute__((alias("_fork")));

int _execve(const char* path, char* const argv[], char* const envp[]) {
    return static_cast<int>(to_result(kernel_call<kExecve>(arg(path), arg(argv), arg(envp))));
}
int execve(const char* path, char* const argv[], char* const envp[])
    __attribute__((alias("_execve")));

int execv(const char* path, char* const argv[]) {
    return execve(path, argv, environ);
}

pid_t waitpid(pid_t pid, int* status, int options) {
    int kernel_status = 0;
    long r = to_result(kernel_call<kWait4>(pid, arg(&kernel_status), options, 0));
    // With WNOHANG a result of 0 means no child has changed state; the caller's status is then
    // left alone, as on failure.
    if (r > 0 && status) *status = wait_status_from_kernel(kernel_status);
    return static_cast<pid_t>(r);
}
pid_t _wait(int* status) {
    return waitpid(-1, status, 0);
}
pid_t wait(int* status) __attribute__((alias("_wait")));

// The shell runs in a vfork child: no copy of the program's memory, which on the console
// may be most of its 64 MB.
int system(const char* command) {
    if (!command) return access("/bin/sh", X_OK) == 0;
    struct sigaction ignore = {}, old_int = {}, old_quit = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignore, &old_int);
    sigaction(SIGQUIT, &ignore, &old_quit);
    sigset_t child = 0, old_mask = 0;
    // SIGCHLD is held back so that a handler of the program cannot reap the shell before the
    // waitpid below does.
    sigaddset(&child, SIGCHLD);
    sigprocmask(SIG_BLOCK, &child, &old_mask);

    char sh[] = "sh", c[] = "-c";
    char* argv[] = {sh, c, const_cast<char*>(command), nullptr};
    int status = -1;
    pid_t pid = vfork();
    if (pid == 0) {
        // Ignored signals and the blocked mask survive exec, so the shell would inherit them
        // unless they are put back first.
        sigaction(SIGINT, &old_int, nullptr);
        sigaction(SIGQUIT, &old_quit, nullptr);
        sigprocmask(SIG_SETMASK, &old_mask, nullptr);
        kernel_call<kExecve>(arg("/bin/sh"), arg(argv), arg(environ));
        // Reached only if the exec failed: the parent then sees exit status 127. Calling _exit
        // here would run end_other_threads in the parent's memory.
        for (;;) kernel_call<kExit>(127);
    }
    if (pid > 0) {
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    sigaction(SIGINT, &old_int, nullptr);
    sigaction(SIGQUIT, &old_quit, nullptr);
    sigprocmask(SIG_SETMASK, &old_mask, nullptr);
    return status;
}

}  // extern "C"
