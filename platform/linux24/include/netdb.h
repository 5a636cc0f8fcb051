// Names to IPv4 addresses on the console: dotted numbers and the names of /etc/hosts
// (the console runs no resolver of names on the network).
#pragma once

#include <sys/socket.h>

struct addrinfo {
    int ai_flags;
    int ai_family;
    int ai_socktype;
    int ai_protocol;
    socklen_t ai_addrlen;
    struct sockaddr* ai_addr;
    char* ai_canonname;
    struct addrinfo* ai_next;
};

#define AI_PASSIVE 0x0001
#define AI_NUMERICHOST 0x0004

#define EAI_BADFLAGS -1
#define EAI_NONAME -2
#define EAI_FAMILY -6
#define EAI_SERVICE -8
#define EAI_MEMORY -10
#define EAI_SYSTEM -11

#ifdef __cplusplus
extern "C" {
#endif
int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints,
                struct addrinfo** result);
void freeaddrinfo(struct addrinfo* list);
const char* gai_strerror(int error);
#ifdef __cplusplus
}
#endif
