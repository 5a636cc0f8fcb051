// The machine's network interfaces and their IPv4 addresses (2.4 has no netlink listing:
// the layer asks the kernel with SIOCGIFCONF).
#pragma once

#include <sys/socket.h>

struct ifaddrs {
    struct ifaddrs* ifa_next;
    char* ifa_name;
    unsigned int ifa_flags;
    struct sockaddr* ifa_addr;
    struct sockaddr* ifa_netmask;
    struct sockaddr* ifa_broadaddr;
    void* ifa_data;
};
#define ifa_dstaddr ifa_broadaddr

#ifdef __cplusplus
extern "C" {
#endif
int getifaddrs(struct ifaddrs** list);
void freeifaddrs(struct ifaddrs* list);
#ifdef __cplusplus
}
#endif
