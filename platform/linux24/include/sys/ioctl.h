// ioctl on the console's kernel: requests pass through with the kernel's numbers.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
int ioctl(int fd, unsigned long request, ...);
#ifdef __cplusplus
}
#endif
