// getifaddrs on the 2.4 kernel: the interfaces that have an IPv4 address, from the
// SIOCGIFCONF request on a socket, with their flags and netmasks asked one by one.
#include <errno.h>
#include <ifaddrs.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>

namespace {

// The kernel's struct ifreq: a name, then a union of 16 bytes.
struct InterfaceRequest {
    char name[16];
    union {
        struct sockaddr address;
        short flags;
        char bytes[16];
    };
};
static_assert(sizeof(InterfaceRequest) == 32, "struct ifreq of the 32-bit kernel");

struct InterfaceList {
    int length;
    InterfaceRequest* requests;
};

constexpr unsigned long kGetConfiguration = 0x8912, kGetFlags = 0x8913, kGetNetmask = 0x891b;
constexpr int kMaxInterfaces = 32;

// One entry and everything it points to, freed as one block.
struct Entry {
    struct ifaddrs entry;
    struct sockaddr address;
    struct sockaddr netmask;
    char name[17];
};

}  // namespace

extern "C" {

int getifaddrs(struct ifaddrs** list) {
    *list = nullptr;
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    InterfaceRequest requests[kMaxInterfaces];
    InterfaceList configuration{static_cast<int>(sizeof requests), requests};
    if (ioctl(fd, kGetConfiguration, &configuration) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    struct ifaddrs** tail = list;
    const int count = configuration.length / static_cast<int>(sizeof(InterfaceRequest));
    for (int i = 0; i < count; ++i) {
        auto* e = static_cast<Entry*>(calloc(1, sizeof(Entry)));
        if (e == nullptr) {
            freeifaddrs(*list);
            *list = nullptr;
            close(fd);
            errno = ENOMEM;
            return -1;
        }
        memcpy(e->name, requests[i].name, sizeof requests[i].name);
        e->address = requests[i].address;
        InterfaceRequest asked;
        memcpy(asked.name, requests[i].name, sizeof asked.name);
        if (ioctl(fd, kGetFlags, &asked) == 0)
            e->entry.ifa_flags = static_cast<unsigned short>(asked.flags);
        memcpy(asked.name, requests[i].name, sizeof asked.name);
        if (ioctl(fd, kGetNetmask, &asked) == 0) {
            e->netmask = asked.address;
            e->entry.ifa_netmask = &e->netmask;
        }
        e->entry.ifa_name = e->name;
        e->entry.ifa_addr = &e->address;
        *tail = &e->entry;
        tail = &e->entry.ifa_next;
    }
    close(fd);
    return 0;
}

void freeifaddrs(struct ifaddrs* list) {
    while (list != nullptr) {
        struct ifaddrs* next = list->ifa_next;
        free(list);  // the entry begins its block
        list = next;
    }
}

}  // extern "C"
