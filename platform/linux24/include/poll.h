// poll(2) on the console's kernel.
#pragma once

#define POLLIN 0x001
#define POLLPRI 0x002
#define POLLOUT 0x004
// This and the next two are reported in revents even when events does not ask for them.
#define POLLERR 0x008
#define POLLHUP 0x010
#define POLLNVAL 0x020

struct pollfd {
    int fd;
    short events;
    short revents;
};
typedef unsigned int nfds_t;

#ifdef __cplusplus
extern "C" {
#endif
// A negative timeout waits without limit; 0 returns at once.
int poll(struct pollfd* fds, nfds_t count, int timeout_ms);
#ifdef __cplusplus
}
#endif
