// Signals: sigaction and sigprocmask on the kernel's rt_ calls, with signal numbers, sets
// and flags translated; signal() and raise() made from them.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include "platform/linux24/kernel_call.h"
#include "platform/linux24/translate.h"

using namespace linux24;

namespace {

struct KernelSigaction {
    _sig_func_ptr handler;
    unsigned long flags;
    void (*restorer)();
    unsigned long mask[2];
};

constexpr unsigned long kRestart = 0x10000000, kNoDefer = 0x40000000, kResetHand = 0x80000000,
                        kRestorer = 0x04000000, kNoChildStop = 1;

// The kernel's set: bit n-1 for signal n. newlib's: bit n for signal n.
void set_to_kernel(sigset_t libc, unsigned long kernel[2]) {
    kernel[0] = kernel[1] = 0;
    for (int s = 1; s < NSIG; ++s) {
        if (!(libc & (1UL << s))) continue;
        int k = signal_to_kernel(s);
        if (k > 0) kernel[0] |= 1UL << (k - 1);
    }
}

sigset_t set_from_kernel(const unsigned long kernel[2]) {
    sigset_t libc = 0;
    for (int k = 1; k <= 32; ++k) {
        if (!(kernel[0] & (1UL << (k - 1)))) continue;
        int s = signal_from_kernel(k);
        if (s > 0) libc |= 1UL << s;
    }
    return libc;
}

// The kernel calls handlers with its own signal number: every handler of the program is
// entered through dispatch, which passes the C library's number on.
volatile _sig_func_ptr handlers[NSIG];

void dispatch(int kernel_signal) {
    int sig = signal_from_kernel(kernel_signal);
    if (sig > 0 && handlers[sig]) handlers[sig](sig);
}

bool is_function(_sig_func_ptr handler) {
    return handler != SIG_DFL && handler != SIG_IGN;
}

int kernel_signal_or_fail(int sig) {
    int k = signal_to_kernel(sig);
    if (k < 0) errno = EINVAL;
    return k;
}

}  // namespace

extern "C" {

void linux24_signal_return();

int sigaction(int sig, const struct sigaction* action, struct sigaction* old) {
    int k = kernel_signal_or_fail(sig);
    if (k < 0) return -1;
    KernelSigaction in{}, out{};
    _sig_func_ptr previous = handlers[sig];
    if (action) {
        in.handler = is_function(action->sa_handler) ? dispatch : action->sa_handler;
        // Set before the kernel can call dispatch with it.
        if (is_function(action->sa_handler)) handlers[sig] = action->sa_handler;
        // Interrupted calls always restart: the layer's own waits and newlib's stdio
        // take no EINTR, with or without SA_RESTART.
        in.flags = kRestorer | kRestart;
        if (action->sa_flags & SA_NOCLDSTOP) in.flags |= kNoChildStop;
        if (action->sa_flags & SA_NODEFER) in.flags |= kNoDefer;
        if (action->sa_flags & SA_RESETHAND) in.flags |= kResetHand;
        in.restorer = linux24_signal_return;
        set_to_kernel(action->sa_mask, in.mask);
    }
    long r = kernel_call<kRtSigaction>(k, action ? reinterpret_cast<long>(&in) : 0,
                                       reinterpret_cast<long>(&out), 8);
    if (to_result(r) < 0) {
        handlers[sig] = previous;
        return -1;
    }
    if (old) {
        old->sa_handler = out.handler == dispatch ? previous : out.handler;
        old->sa_mask = set_from_kernel(out.mask);
        old->sa_flags = ((out.flags & kNoChildStop) ? SA_NOCLDSTOP : 0) |
                        ((out.flags & kRestart) ? SA_RESTART : 0) |
                        ((out.flags & kNoDefer) ? SA_NODEFER : 0) |
                        ((out.flags & kResetHand) ? SA_RESETHAND : 0);
    }
    return 0;
}

int sigprocmask(int how, const sigset_t* set, sigset_t* old) {
    // SIG_BLOCK, SIG_UNBLOCK, SIG_SETMASK are 0, 1, 2 in the kernel.
    int kernel_how = how == SIG_BLOCK ? 0 : how == SIG_UNBLOCK ? 1 : how == SIG_SETMASK ? 2 : -1;
    if (kernel_how < 0) {
        errno = EINVAL;
        return -1;
    }
    unsigned long in[2] = {0, 0}, out[2] = {0, 0};
    if (set) set_to_kernel(*set, in);
    long r = kernel_call<kRtSigprocmask>(kernel_how, set ? reinterpret_cast<long>(in) : 0,
                                         reinterpret_cast<long>(out), 8);
    if (to_result(r) < 0) return -1;
    if (old) *old = set_from_kernel(out);
    return 0;
}

_sig_func_ptr signal(int sig, _sig_func_ptr handler) {
    struct sigaction action = {}, old = {};
    action.sa_handler = handler;
    if (sigaction(sig, &action, &old) < 0) return SIG_ERR;
    return old.sa_handler;
}

int raise(int sig) {
    return kill(getpid(), sig);
}

}  // extern "C"
